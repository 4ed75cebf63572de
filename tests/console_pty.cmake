# End-to-end test of the simulator's pseudo-terminal console, driven with pyserial.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME console.pty.banner
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/pty_banner_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(console.pty.banner PROPERTIES TIMEOUT 60)
# The prompt end to end: tab completion, input() and sys.stdin in code.py, typed-ahead input dropped by
# CTRL-C, raw paste with flow control on a 10 KiB program. Relies on korvane-sim, pexpect, mtools.
add_test(NAME console.pty.prompt
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/prompt_pty_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(console.pty.prompt PROPERTIES TIMEOUT 300)
