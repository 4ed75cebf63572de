# qnrun's --heap-stats samples the heap around every collection (tools/qnrun/heap_stats.cpp).
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME qnrun_heap_stats
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/qnrun_heap_stats/check_heap_stats.py $<TARGET_FILE:qnrun>)
set_tests_properties(qnrun_heap_stats PROPERTIES TIMEOUT 60)
