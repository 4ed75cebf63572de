# Hostile programs on the simulated board (deep nesting, self-holding containers, failing printers): each
# must end with status 0 or 1 and a clean traceback. One test per group of cases.
if(KV_GC_STRESS)
    set(KV_HOSTILE_GC_STRESS 1)
else()
    set(KV_HOSTILE_GC_STRESS 0)
endif()
foreach(group compare hash iterate print reentry self traceback)
    add_test(NAME hostile.${group}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/hostile/hostile_test.py $<TARGET_FILE:korvane-sim> ${group})
    set_tests_properties(hostile.${group} PROPERTIES TIMEOUT 1500 ENVIRONMENT KV_GC_STRESS=${KV_HOSTILE_GC_STRESS})
endforeach()
