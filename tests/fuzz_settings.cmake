# The settings reader's libFuzzer target, built with clang++ as the lexer's is (not in the sanitizer
# build, whose g++ runtime would clash with clang's), and a bounded fuzzing run as a test.
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE)
    set(KV_SETTINGS_FUZZ ${CMAKE_BINARY_DIR}/settings_fuzz)
    set(KV_SETTINGS_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/tests/fuzz/settings_fuzz.cpp
                                 ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.cpp
                                 ${CMAKE_SOURCE_DIR}/shared-module/os/getenv.cpp
                                 ${CMAKE_SOURCE_DIR}/py/parsenum.cpp)
    # The reader is compiled again by clang so that the fuzzer sees its branches; the rest comes from
    # the firmware library, whose own copies of these objects are then never pulled in.
    add_custom_command(
        OUTPUT ${KV_SETTINGS_FUZZ}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -no-pie -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/tests -I${KV_GENHDR}
                ${KV_SETTINGS_FUZZ_SOURCES} $<TARGET_FILE:korvane_fw> -lpthread -lm -o ${KV_SETTINGS_FUZZ}
        DEPENDS ${KV_SETTINGS_FUZZ_SOURCES} ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.h
                ${CMAKE_SOURCE_DIR}/supervisor/shared/settings_source.h
                ${CMAKE_SOURCE_DIR}/tests/support/settings_text.h korvane_fw
        COMMENT "Building the settings fuzzer")
    add_custom_target(settings_fuzz ALL DEPENDS ${KV_SETTINGS_FUZZ})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/settings_fuzz_corpus)
    add_test(NAME settings_fuzz
             COMMAND ${KV_SETTINGS_FUZZ} -max_total_time=20 -max_len=2048 -timeout=10 -rss_limit_mb=1024
                     -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/settings.dict
                     ${CMAKE_BINARY_DIR}/settings_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/settings_corpus)
    set_tests_properties(settings_fuzz PROPERTIES TIMEOUT 90)
endif()
