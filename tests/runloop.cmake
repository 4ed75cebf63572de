# The end-to-end test of the run loop over its pseudo-terminal console. Relies on korvane-sim, pexpect, mtools.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME runloop.pty
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/runloop/runloop_pty_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(runloop.pty PROPERTIES TIMEOUT 300)
