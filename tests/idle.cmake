# An idle board leaves the host processor alone: CPU time of the simulator in each waiting state, read from
# /proc (a fraction of elapsed time, not a speed). Relies on korvane-sim and pexpect.
add_test(NAME idle.cpu COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/idle/idle_cpu_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(idle.cpu PROPERTIES TIMEOUT 300)
