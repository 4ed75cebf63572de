# The benchmark driver runs end to end at 1% size and every program's checksum agrees with CPython's.
# Not a timing test: the times it prints are ignored.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME bench_driver_smoke
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/run_bench.py --qnrun $<TARGET_FILE:qnrun> --scale 1)
set_tests_properties(bench_driver_smoke PROPERTIES TIMEOUT 120)
