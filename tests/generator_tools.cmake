# The build-time tools' own tests: the message encoder, the interned-string generator and the layer check.
if(KV_SANITIZED_BUILD)
    return()
endif()
add_test(NAME translate_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/maketranslationdata_test.py)
add_test(NAME qstr_tool COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/makeqstrdata_test.py)
# The layer check that fails the build on an include from a layer above (tools/check_layers.py).
add_test(NAME layer_check COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/check_layers_test.py
                                  ${KV_LAYER_MAP})
