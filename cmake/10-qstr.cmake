# Built-in interned strings: generated from every QN_QSTR_<name> the firmware sources use.
# KV_FW_SCAN (every .cpp and .h of the layers) is also what the message-text encoder scans.
set(KV_QSTR_H ${KV_GENHDR}/genhdr/qstrdefs.generated.h)
set(KV_QSTR_CPP ${KV_GENHDR}/genhdr/qstrpools.generated.cpp)
set(KV_QSTR_LIST ${KV_GENHDR}/genhdr/qstrlist.json)
set(KV_QSTR_STAMP ${KV_GENHDR}/genhdr/qstr.stamp)
file(MAKE_DIRECTORY ${KV_GENHDR}/genhdr)

set(KV_FW_SCAN ${KV_FW_SOURCES} ${KV_FW_HEADERS} ${KV_GENERATED_SCAN})

# The generator rewrites an output only when its content changes, so the stamp (not the outputs) is
# what tells make that the step has run; sources that include the header recompile only on new names.
add_custom_command(
    OUTPUT ${KV_QSTR_STAMP}
    BYPRODUCTS ${KV_QSTR_H} ${KV_QSTR_CPP} ${KV_QSTR_LIST}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py ${KV_QSTR_H} ${KV_QSTR_CPP}
            ${KV_QSTR_LIST} ${CMAKE_SOURCE_DIR}/py/qstrdefs.txt ${KV_FW_SCAN}
    COMMAND ${CMAKE_COMMAND} -E touch ${KV_QSTR_STAMP}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py ${CMAKE_SOURCE_DIR}/py/qstrdefs.txt ${KV_FW_SCAN}
    COMMENT "Generating interned strings"
    VERBATIM)
add_custom_target(kv_qstr_gen DEPENDS ${KV_QSTR_STAMP})
list(APPEND KV_GENERATED_SOURCES_kv_core ${KV_QSTR_CPP})
list(APPEND KV_GENERATED_HEADERS_kv_core genhdr/qstrdefs.generated.h)
list(APPEND KV_GENERATED_TARGETS kv_qstr_gen)
