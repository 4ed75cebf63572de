# The libFuzzer target over mount and walk of our FAT library, built with clang when it is installed,
# and run by CTest for a bounded time. It does not use the firmware library, so one build's run is enough.
find_program(KV_CLANGXX NAMES clang++ clang++-14)
if(KV_CLANGXX AND NOT KV_SANITIZE AND NOT KV_GC_STRESS)
    file(GLOB KV_FATFS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/fatfs/*.cpp)
    set(KV_FUZZ_FAT ${CMAKE_BINARY_DIR}/fuzz_fat_mount)
    set(KV_FUZZ_FAT_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fat_mount_fuzz.cpp)
    add_custom_command(
        OUTPUT ${KV_FUZZ_FAT}
        COMMAND ${KV_CLANGXX} -m32 -std=c++20 -g -O1 -fno-exceptions -fno-rtti -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} -I${CMAKE_CURRENT_SOURCE_DIR} ${KV_FUZZ_FAT_MAIN} ${KV_FATFS_SOURCES}
                -o ${KV_FUZZ_FAT}
        DEPENDS ${KV_FUZZ_FAT_MAIN} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fat_walk.h ${KV_FATFS_SOURCES}
                ${CMAKE_SOURCE_DIR}/platform/fatfs/ff.h ${CMAKE_SOURCE_DIR}/platform/fatfs/ff_internal.h
                ${CMAKE_SOURCE_DIR}/platform/fatfs/diskio.h
        COMMENT "Building the FAT mount fuzzer")
    add_custom_target(fuzz_fat_mount ALL DEPENDS ${KV_FUZZ_FAT})
    set(KV_FUZZ_FAT_CORPUS ${CMAKE_BINARY_DIR}/fuzz_fat_mount_corpus)
    file(MAKE_DIRECTORY ${KV_FUZZ_FAT_CORPUS})
    add_test(NAME fuzz_fat_mount
             COMMAND ${KV_FUZZ_FAT} -max_total_time=20 -max_len=8192 -timeout=10 -rss_limit_mb=1024
                     -print_final_stats=1 ${KV_FUZZ_FAT_CORPUS})
    set_tests_properties(fuzz_fat_mount PROPERTIES TIMEOUT 90)
else()
    message(STATUS "clang++ not found: the FAT fuzz target is not built")
endif()
