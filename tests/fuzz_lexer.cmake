# The lexer's libFuzzer target, built with clang++ when it is installed (not in the sanitizer build,
# whose g++ runtime would clash with clang's), and a bounded fuzzing run as a test.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_LEXER_FUZZ ${CMAKE_BINARY_DIR}/lexer_fuzz)
    set(KV_LEXER_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/lexer_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp
                              ${CMAKE_SOURCE_DIR}/py/reader.cpp)
    # The lexer is compiled again by clang so that the fuzzer sees its branches; the rest comes from
    # the firmware library, whose own copy of these objects is then never pulled in.
    add_custom_command(
        OUTPUT ${KV_LEXER_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -no-pie -I${CMAKE_SOURCE_DIR} -I${KV_GENHDR} ${KV_LEXER_FUZZ_SOURCES}
                $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_LEXER_FUZZ}
        DEPENDS ${KV_LEXER_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/reader.h korvane_fw
        COMMENT "Building the lexer fuzzer")
    add_custom_target(lexer_fuzz ALL DEPENDS ${KV_LEXER_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lexer_fuzz_corpus)
    add_test(NAME lexer_fuzz
             COMMAND ${KV_LEXER_FUZZ} -max_total_time=30 -max_len=4096 -timeout=10 -rss_limit_mb=1024
                     -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/lexer.dict
                     ${CMAKE_BINARY_DIR}/lexer_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/lexer_corpus)
    set_tests_properties(lexer_fuzz PROPERTIES TIMEOUT 120)
endif()
