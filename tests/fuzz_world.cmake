# The fuzzer over the simulator's world-file reader (the TOML library it uses comes along in its source).
kv_add_fuzzer(NAME world_fuzz SECONDS 20 MAX_LEN 2048 DICT ${CMAKE_SOURCE_DIR}/tests/fuzz/world.dict
              CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/world_corpus
              SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/world_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/world_file.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/world_file.h)
