# The lexer+parser libFuzzer target, built with clang++ as the lexer's is (not in the sanitizer build,
# whose g++ runtime would clash with clang's), and a bounded fuzzing run as a test.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_PARSE_FUZZ ${CMAKE_BINARY_DIR}/parse_fuzz)
    set(KV_PARSE_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/parse_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp
                              ${CMAKE_SOURCE_DIR}/py/reader.cpp ${CMAKE_SOURCE_DIR}/py/parse.cpp
                              ${CMAKE_SOURCE_DIR}/py/parsenum.cpp)
    # The lexer and the parser are compiled again by clang so that the fuzzer sees their branches; the
    # rest comes from the firmware library, whose own copies of these objects are then never pulled in.
    add_custom_command(
        OUTPUT ${KV_PARSE_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -no-pie -I${CMAKE_SOURCE_DIR} -I${KV_GENHDR} ${KV_PARSE_FUZZ_SOURCES}
                $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_PARSE_FUZZ}
        DEPENDS ${KV_PARSE_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/parse.h
                ${CMAKE_SOURCE_DIR}/py/grammar.h ${CMAKE_SOURCE_DIR}/py/parsenum.h korvane_fw
        COMMENT "Building the parser fuzzer")
    add_custom_target(parse_fuzz ALL DEPENDS ${KV_PARSE_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/parse_fuzz_corpus)
    add_test(NAME parse_fuzz
             COMMAND ${KV_PARSE_FUZZ} -max_total_time=30 -max_len=4096 -timeout=10 -rss_limit_mb=1024
                     -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/parser.dict
                     ${CMAKE_BINARY_DIR}/parse_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/parser_corpus
                     ${CMAKE_SOURCE_DIR}/tests/fuzz/lexer_corpus)
    set_tests_properties(parse_fuzz PROPERTIES TIMEOUT 120)
endif()
