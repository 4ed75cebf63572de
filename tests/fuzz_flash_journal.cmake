# Fuzzing of the internal drive's start-up: the journal record reader and the replay of an interrupted
# page rewrite, over journal and scratch pages from the fuzzer.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
kv_add_fuzzer(NAME flash_journal_fuzz SECONDS 20 MAX_LEN 8193
              CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/flash_journal_corpus
              SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/flash_journal_fuzz.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/ports/zephyr-kv/supervisor/internal_flash.cpp ${CMAKE_SOURCE_DIR}/sim/flash.h)
