# .qnb files: the unit tests use qnb-cross's writer and read the project's Python test scripts; the board
# imports the same scripts from .qnb files.
target_sources(unit_qnb PRIVATE ${CMAKE_SOURCE_DIR}/tools/qnb_cross/qnb_writer.cpp)
target_compile_definitions(unit_qnb PRIVATE KV_PY_SCRIPTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/py")

# The project's test scripts imported on the simulated board from source and from .qnb: the same output.
# Not in the build that collects on every allocation (three minutes there); the loader's own tests run in it.
if(NOT KV_GC_STRESS)
    add_test(NAME qnb_board_roundtrip
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/qnb/board_roundtrip.py $<TARGET_FILE:korvane-sim>
                     $<TARGET_FILE:qnb-cross> ${CMAKE_CURRENT_SOURCE_DIR}/py)
    set_tests_properties(qnb_board_roundtrip PROPERTIES TIMEOUT 300)
endif()

# The tool as a user runs it: the plain build only.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME qnb_cross_cli COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/qnb/cross_cli.py $<TARGET_FILE:qnb-cross>)
