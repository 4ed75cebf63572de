# Fuzzing of the simulator's command-line parser (outside input from the shell).
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
kv_add_fuzzer(NAME command_line_fuzz SECONDS 10 MAX_LEN 256 DICT ${CMAKE_SOURCE_DIR}/tests/fuzz/command_line.dict
              CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/command_line_corpus
              SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/command_line_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/host/command_line.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/host/command_line.h)
