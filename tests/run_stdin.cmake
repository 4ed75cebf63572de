# `korvane-sim run` with a standard input that ends: the program reads it, then sees end of input.
add_test(NAME run.stdin_end COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/run/stdin_end_test.py $<TARGET_FILE:korvane-sim>)
set_tests_properties(run.stdin_end PROPERTIES TIMEOUT 600)
