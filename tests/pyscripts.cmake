# Python scripts under tests/py/<topic>/ run with qnrun (tools/qnrun) and with CPython; their outputs must
# match. A script with a <name>.exp beside it is compared with that file instead (deliberate differences).
file(GLOB KV_QNRUN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/qnrun/*.cpp)
add_executable(qnrun ${KV_QNRUN_SOURCES})
# qnrun brings its own console and collection observer (tools/qnrun/console.cpp, heap_stats.cpp).
kv_link_board(qnrun WITHOUT kv_console_hal kv_face_collection_observer)

file(GLOB_RECURSE KV_PY_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/py/*.py)
# The sanitized build that collects on every allocation runs scripts many times slower.
if(KV_GC_STRESS AND KV_SANITIZE)
    set(KV_SCRIPT_TIMEOUT 400)
else()
    set(KV_SCRIPT_TIMEOUT 50)
endif()
math(EXPR KV_SCRIPT_TEST_TIMEOUT "${KV_SCRIPT_TIMEOUT} + 10")
foreach(script ${KV_PY_SCRIPTS})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR}/py ${script})
    string(REPLACE "/" "_" name ${rel})
    string(REPLACE ".py" "" name ${name})
    add_test(NAME py_${name}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/py_compare.py $<TARGET_FILE:qnrun> ${script})
    set_tests_properties(py_${name} PROPERTIES TIMEOUT ${KV_SCRIPT_TEST_TIMEOUT}
                         ENVIRONMENT KV_SCRIPT_TIMEOUT=${KV_SCRIPT_TIMEOUT})
endforeach()

# The runner itself: exit status, output and the traceback format of uncaught exceptions (plain build only).
file(GLOB KV_QNRUN_CASES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qnrun/*.py)
foreach(script ${KV_QNRUN_CASES})
    if(KV_SANITIZED_BUILD)
        break()
    endif()
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME qnrun_${name}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/qnrun_check.py $<TARGET_FILE:qnrun> tests/qnrun/${name}.py
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(qnrun_${name} PROPERTIES TIMEOUT 60)
endforeach()
