# End-to-end test of getpass over the simulator's pseudo-terminal console. Relies on korvane-sim, pexpect, mtools.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME console.pty.getpass
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/getpass_pty_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(console.pty.getpass PROPERTIES TIMEOUT 120)
