# End-to-end test of the simulator's pseudo-terminal console, driven with pyserial.
add_test(NAME console.pty.banner
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/console/pty_banner_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(console.pty.banner PROPERTIES TIMEOUT 60)
