# The build-time generators' own tests: the message encoder and the interned-string generator.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME translate_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/maketranslationdata_test.py)
add_test(NAME qstr_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/makeqstrdata_test.py)
