# The simulator's one-shot mode end to end (korvane-sim run): plain Python, no terminal needed.
if(KV_SANITIZED_BUILD)
    return()
endif()
set(KV_RUN_TEST ${CMAKE_CURRENT_SOURCE_DIR}/run/run_test.py)
foreach(check project image refused interrupt help_text runtime next_code settings reset)
    add_test(NAME run.${check} COMMAND /usr/bin/python3 ${KV_RUN_TEST} $<TARGET_FILE:korvane-sim> ${check})
    set_tests_properties(run.${check} PROPERTIES TIMEOUT 300)
endforeach()
