# .qnb files: the unit tests use qnb-cross's writer and read the project's Python test scripts.
target_sources(unit_qnb PRIVATE ${CMAKE_SOURCE_DIR}/tools/qnb_cross/qnb_writer.cpp)
target_compile_definitions(unit_qnb PRIVATE KV_PY_SCRIPTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/py")
