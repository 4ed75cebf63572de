# The simulated board runs Python with the host stand-in builtins until the builtins module exists, and
# the end-to-end test of the run loop over its pseudo-terminal console. Relies on korvane-sim, pexpect, mtools.
target_sources(korvane-sim PRIVATE ${CMAKE_SOURCE_DIR}/tools/qnrun/stand_in_builtins.cpp)
add_test(NAME runloop.pty
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/runloop/runloop_pty_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(runloop.pty PROPERTIES TIMEOUT 300)
