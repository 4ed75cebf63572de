# The compile-only driver (tools/compile_only.cpp) and an accept/reject comparison with CPython's
# compiler over a corpus of programs; CPython's verdicts are computed when the test runs.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_executable(compile_only ${CMAKE_SOURCE_DIR}/tools/compile_only.cpp)
kv_link_board(compile_only)
add_test(NAME compile_corpus
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/compile_corpus/check_corpus.py
                 $<TARGET_FILE:compile_only> ${CMAKE_CURRENT_SOURCE_DIR}/compile_corpus)
set_tests_properties(compile_corpus PROPERTIES TIMEOUT 120)
