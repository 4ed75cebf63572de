# libFuzzer target for lexer + parser + compiler, built with clang++ when it is installed (not in the
# sanitizer build), and a bounded fuzzing run as a test seeded with the compile corpus.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_COMPILE_FUZZ ${CMAKE_BINARY_DIR}/compile_fuzz)
    # The front end is compiled again by clang so that the fuzzer sees its branches; the rest comes from
    # the firmware library, whose own copies of these objects are then never pulled in.
    set(KV_COMPILE_FUZZ_SOURCES
        ${CMAKE_SOURCE_DIR}/tests/fuzz/compile_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
        ${CMAKE_SOURCE_DIR}/py/parse.cpp ${CMAKE_SOURCE_DIR}/py/compile.cpp ${CMAKE_SOURCE_DIR}/py/compile_expr.cpp
        ${CMAKE_SOURCE_DIR}/py/scope_analysis.cpp ${CMAKE_SOURCE_DIR}/py/scope.cpp ${CMAKE_SOURCE_DIR}/py/emitbc.cpp
        ${CMAKE_SOURCE_DIR}/py/emitcommon.cpp)
    add_custom_command(
        OUTPUT ${KV_COMPILE_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -no-pie -I${CMAKE_SOURCE_DIR} -I${KV_GENHDR} ${KV_COMPILE_FUZZ_SOURCES}
                $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_COMPILE_FUZZ}
        DEPENDS ${KV_COMPILE_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/py/compile_state.h ${CMAKE_SOURCE_DIR}/py/parse.h
                ${CMAKE_SOURCE_DIR}/py/emit.h korvane_fw
        COMMENT "Building the compiler fuzzer")
    add_custom_target(compile_fuzz ALL DEPENDS ${KV_COMPILE_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compile_fuzz_corpus)
    add_test(NAME compile_fuzz
             COMMAND ${KV_COMPILE_FUZZ} -max_total_time=30 -max_len=4096 -timeout=10 -rss_limit_mb=1024
                     -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/lexer.dict
                     ${CMAKE_BINARY_DIR}/compile_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/compile_corpus/valid
                     ${CMAKE_SOURCE_DIR}/tests/compile_corpus/invalid)
    set_tests_properties(compile_fuzz PROPERTIES TIMEOUT 120)
endif()
