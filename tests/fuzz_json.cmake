# libFuzzer target for json.loads (and the encoder over what it decodes), built with clang++ when it is
# installed (not in the sanitizer build), and a bounded fuzzing run as a test seeded with a small corpus.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_JSON_FUZZ ${CMAKE_BINARY_DIR}/json_fuzz)
    # The module is compiled again by clang so that the fuzzer sees its branches; the rest comes from
    # the firmware library, whose own copies of these objects are then never pulled in.
    set(KV_JSON_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/json_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/modjson.cpp
                             ${CMAKE_SOURCE_DIR}/extmod/modargs.cpp)
    add_custom_command(
        OUTPUT ${KV_JSON_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -I${CMAKE_SOURCE_DIR} -I${KV_GENHDR} ${KV_JSON_FUZZ_SOURCES}
                $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_JSON_FUZZ}
        DEPENDS ${KV_JSON_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/extmod/modargs.h korvane_fw
        COMMENT "Building the json fuzzer")
    add_custom_target(json_fuzz ALL DEPENDS ${KV_JSON_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json_fuzz_corpus)
    add_test(NAME json_fuzz
             COMMAND ${KV_JSON_FUZZ} -max_total_time=20 -max_len=4096 -timeout=10 -rss_limit_mb=1024
                     -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/json.dict
                     ${CMAKE_BINARY_DIR}/json_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/json_corpus)
    set_tests_properties(json_fuzz PROPERTIES TIMEOUT 90)
endif()
