# kv_add_fuzzer: a libFuzzer target over some firmware sources and a bounded fuzzing run as a test.
# The named sources are compiled again by clang so that the fuzzer sees their branches; the rest comes from the
# firmware library, whose own copies of those objects are then never pulled in. Built with clang++ when it is
# installed, and only in the plain build: the sanitizer build's g++ runtime clashes with clang's, and the
# collector's stress build would only fuzz more slowly.
#   kv_add_fuzzer(NAME n SOURCES files... DEPENDS headers... SECONDS s MAX_LEN n [DICT file] [CORPUS dirs...])
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)

function(kv_add_fuzzer)
    cmake_parse_arguments(FZ "" "NAME;SECONDS;MAX_LEN;DICT" "SOURCES;DEPENDS;CORPUS" ${ARGN})
    if(NOT KV_CLANGXX OR KV_SANITIZE OR KV_GC_STRESS)
        return()
    endif()
    set(binary ${CMAKE_BINARY_DIR}/${FZ_NAME})
    add_custom_command(
        OUTPUT ${binary}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address -no-pie -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/tests -I${KV_GENHDR}
                ${FZ_SOURCES} ${KV_BOARD_LINK} -lpthread -lm -o ${binary}
        DEPENDS ${FZ_SOURCES} ${FZ_DEPENDS} ${KV_BOARD_LAYERS}
        COMMENT "Building the ${FZ_NAME} fuzzer")
    add_custom_target(${FZ_NAME} ALL DEPENDS ${binary})
    set(work_corpus ${CMAKE_BINARY_DIR}/${FZ_NAME}_corpus)
    file(MAKE_DIRECTORY ${work_corpus})
    set(dict_option)
    if(FZ_DICT)
        set(dict_option -dict=${FZ_DICT})
    endif()
    add_test(NAME ${FZ_NAME}
             COMMAND ${binary} -max_total_time=${FZ_SECONDS} -max_len=${FZ_MAX_LEN} -timeout=10 -rss_limit_mb=1024
                     ${dict_option} ${work_corpus} ${FZ_CORPUS})
    math(EXPR limit "${FZ_SECONDS} * 3 + 30")
    set_tests_properties(${FZ_NAME} PROPERTIES TIMEOUT ${limit})
endfunction()
