# Parser corpus: accept/reject agreement with CPython's parser (asked at test time) over a corpus of
# programs, through a parse-only driver program.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_executable(parse_driver ${CMAKE_CURRENT_SOURCE_DIR}/parser_corpus/parse_driver.cpp)
kv_link_board(parse_driver)
add_test(NAME parser_corpus
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/parser_corpus/check_corpus.py
                 $<TARGET_FILE:parse_driver> ${CMAKE_CURRENT_SOURCE_DIR}/parser_corpus/corpus.txt)
set_tests_properties(parser_corpus PROPERTIES TIMEOUT 120)
