# kv_add_fuzzer: a libFuzzer target, a deterministic replay of its committed corpus as a test, and an open-ended
# run (target fuzz-NAME, gathered by the `fuzz` target) that grows a corpus kept under build/fuzz/NAME/.
# The named sources are compiled again by clang so that the fuzzer sees their branches; unless STANDALONE, the
# rest comes from the firmware library, whose own copies of those objects are then never pulled in. Built with
# clang++ when it is installed, and only in the plain build: the sanitizer build's g++ runtime clashes with
# clang's, and the collector's stress build would only fuzz more slowly.
#   kv_add_fuzzer(NAME n SOURCES files... DEPENDS headers... RUNS n MAX_LEN n [DICT file] CORPUS dirs...
#                 [STANDALONE] [FLAGS compiler options...])
find_program(KV_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
# Comparisons of addresses steer libFuzzer's mutations, so the replay runs with address randomisation off.
find_program(KV_SETARCH setarch)
set(KV_NO_ASLR)
if(KV_SETARCH)
    execute_process(COMMAND ${KV_SETARCH} -R true RESULT_VARIABLE no_aslr_status OUTPUT_QUIET ERROR_QUIET)
    if(no_aslr_status EQUAL 0)
        set(KV_NO_ASLR ${KV_SETARCH} -R)
    endif()
endif()
# How long `make fuzz` runs each fuzzer.
set(KV_FUZZ_SECONDS 60 CACHE STRING "Seconds of open-ended fuzzing per fuzzer (the fuzz target)")

if(KV_CLANGXX AND NOT KV_SANITIZED_BUILD)
    add_custom_target(fuzz)
else()
    message(STATUS "Fuzzers are built only in the plain build, with clang++")
endif()

function(kv_add_fuzzer)
    cmake_parse_arguments(FZ "STANDALONE" "NAME;RUNS;MAX_LEN;DICT" "SOURCES;DEPENDS;CORPUS;FLAGS" ${ARGN})
    if(NOT KV_CLANGXX OR KV_SANITIZED_BUILD)
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/fuzz/${FZ_NAME})
    set(binary ${dir}/${FZ_NAME})
    set(firmware ${KV_BOARD_LINK} -lpthread -lm)
    set(firmware_dep ${KV_BOARD_LAYERS})
    if(FZ_STANDALONE)
        set(firmware)
        set(firmware_dep)
    endif()
    add_custom_command(
        OUTPUT ${binary}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${KV_CLANGXX} -m32 -msse2 -mfpmath=sse -std=c++20 -g -O1 -fno-exceptions -fno-rtti
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -no-pie ${FZ_FLAGS}
                -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/tests -I${KV_GENHDR} ${FZ_SOURCES} ${firmware} -o ${binary}
        DEPENDS ${FZ_SOURCES} ${FZ_DEPENDS} ${firmware_dep}
        COMMENT "Building the ${FZ_NAME} fuzzer")
    add_custom_target(${FZ_NAME} ALL DEPENDS ${binary})

    set(options -max_len=${FZ_MAX_LEN} -timeout=10 -rss_limit_mb=1024 -print_final_stats=1
                -artifact_prefix=${dir}/)
    if(FZ_DICT)
        list(APPEND options -dict=${FZ_DICT})
    endif()
    # The replay: the committed corpus plus a fixed number of mutations from a fixed seed. New inputs go to a
    # scratch folder emptied first (and not read again: -reload=0), so every run does the same work.
    set(scratch ${dir}/replay)
    add_test(NAME ${FZ_NAME}
             COMMAND /bin/sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && exec \"$@\"" ${scratch}
                     ${KV_NO_ASLR} ${binary} -seed=1 -runs=${FZ_RUNS} -reload=0 ${options} ${scratch} ${FZ_CORPUS})
    set_tests_properties(${FZ_NAME} PROPERTIES TIMEOUT 300)

    # Open-ended fuzzing: what it finds stays in build/fuzz/NAME/corpus for the next run.
    add_custom_target(fuzz-${FZ_NAME}
                      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/corpus
                      COMMAND ${binary} -max_total_time=${KV_FUZZ_SECONDS} ${options} ${dir}/corpus ${FZ_CORPUS}
                      DEPENDS ${FZ_NAME}
                      USES_TERMINAL)
    add_dependencies(fuzz fuzz-${FZ_NAME})
endfunction()
