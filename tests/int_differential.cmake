# Integer arithmetic against CPython: random expressions from a fixed seed, generated and run by both
# interpreters when the test runs (tests/int_differential/int_differential.py).
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME int_differential
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/int_differential/int_differential.py $<TARGET_FILE:qnrun>)
set_tests_properties(int_differential PROPERTIES TIMEOUT 120)
