# End-to-end supervisor behaviour on the simulated board under a terminal (pexpect): code files, tracebacks,
# reloads, heap exhaustion, safe mode. Relies on korvane-sim, pexpect and mtools.
if(KV_SANITIZED_BUILD)
    return()
endif()
set(KV_SUPERVISOR_PTY_TEST ${CMAKE_CURRENT_SOURCE_DIR}/supervisor/supervisor_pty_test.py)
foreach(check code_files traceback reload memory safe_mode autoreload sticky)
    add_test(NAME supervisor.pty.${check}
             COMMAND /usr/bin/python3 ${KV_SUPERVISOR_PTY_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(supervisor.pty.${check} PROPERTIES TIMEOUT 300)
endforeach()
# The drive: failed and waiting copies from the computer, a damaged volume, resets while files are written.
set(KV_DRIVE_TEST ${CMAKE_CURRENT_SOURCE_DIR}/supervisor/drive_test.py)
foreach(check host_copy_failures host_copy_waits damaged_volume resets_while_writing resets_while_truncating)
    add_test(NAME supervisor.drive.${check} COMMAND /usr/bin/python3 ${KV_DRIVE_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(supervisor.drive.${check} PROPERTIES TIMEOUT 300)
endforeach()
