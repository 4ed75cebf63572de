# libFuzzer target for the regular-expression compiler and matcher, built with clang++ when it is installed
# (not in the sanitizer build, whose g++ runtime would clash with clang's), and a bounded run as a test.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_RE_FUZZ ${CMAKE_BINARY_DIR}/re_fuzz)
    # The engine is compiled again by clang so that the fuzzer sees its branches; the rest comes from the
    # firmware library, whose own copies of these objects are then never pulled in.
    set(KV_RE_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/re_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/re_compile.cpp
                           ${CMAKE_SOURCE_DIR}/extmod/re_exec.cpp)
    add_custom_command(
        OUTPUT ${KV_RE_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -I${CMAKE_SOURCE_DIR} -I${KV_GENHDR} ${KV_RE_FUZZ_SOURCES}
                $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_RE_FUZZ}
        DEPENDS ${KV_RE_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/extmod/re_prog.h korvane_fw
        COMMENT "Building the regular-expression fuzzer")
    add_custom_target(re_fuzz ALL DEPENDS ${KV_RE_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/re_fuzz_corpus)
    add_test(NAME re_fuzz
             COMMAND ${KV_RE_FUZZ} -max_total_time=30 -max_len=1024 -timeout=10 -rss_limit_mb=1024
                     ${CMAKE_BINARY_DIR}/re_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/re_corpus)
    set_tests_properties(re_fuzz PROPERTIES TIMEOUT 120)
endif()
