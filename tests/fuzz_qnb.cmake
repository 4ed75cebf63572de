# Fuzzing of the .qnb loader and verifier, seeded with the project's test scripts as qnb-cross writes them.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
set(KV_FUZZ ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(KV_QNB_SEEDS ${CMAKE_BINARY_DIR}/qnb_seed_corpus)
if(KV_CLANGXX AND NOT KV_SANITIZE AND NOT KV_GC_STRESS)
    file(GLOB_RECURSE KV_QNB_SEED_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/py/*.py)
    add_custom_command(OUTPUT ${KV_QNB_SEEDS}/.written
                       COMMAND /usr/bin/python3 ${KV_FUZZ}/make_qnb_corpus.py $<TARGET_FILE:qnb-cross>
                               ${CMAKE_CURRENT_SOURCE_DIR}/py ${KV_QNB_SEEDS}
                       COMMAND ${CMAKE_COMMAND} -E touch ${KV_QNB_SEEDS}/.written
                       DEPENDS qnb-cross ${KV_FUZZ}/make_qnb_corpus.py ${KV_QNB_SEED_SOURCES}
                       COMMENT "Writing the .qnb fuzzer's seed corpus")
    add_custom_target(qnb_seed_corpus ALL DEPENDS ${KV_QNB_SEEDS}/.written)
endif()
kv_add_fuzzer(NAME qnb_fuzz SECONDS 30 MAX_LEN 8192 CORPUS ${KV_QNB_SEEDS}
              SOURCES ${KV_FUZZ}/qnb_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/persistentcode.cpp
                      ${CMAKE_SOURCE_DIR}/py/qnb_verify.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/persistentcode.h ${CMAKE_SOURCE_DIR}/py/qnb_verify.h
                      ${CMAKE_SOURCE_DIR}/py/qnb_format.h)
