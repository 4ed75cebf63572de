# The message encoder's own tests (literal parsing, build errors, unchanged outputs).
add_test(NAME translate_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/maketranslationdata_test.py)
