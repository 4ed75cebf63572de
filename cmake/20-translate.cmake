# Compressed message texts: generated from every QN_ERROR_TEXT / QN_COMPRESSED_ROM_TEXT literal of the
# firmware sources (KV_FW_SCAN) and from the interned-string list (escapes refer to names by number).
set(KV_TR_DIR ${KV_GENHDR}/genhdr)
set(KV_TR_H ${KV_TR_DIR}/compressed_texts.h)
set(KV_TR_TABLES ${KV_TR_DIR}/compressed_tables.h)
set(KV_TR_CPP ${KV_TR_DIR}/compressed_records.cpp)
set(KV_TR_STAMP ${KV_TR_DIR}/translate.stamp)

# As with the interned strings, outputs are rewritten only when they change; the stamp records the run.
add_custom_command(
    OUTPUT ${KV_TR_STAMP}
    BYPRODUCTS ${KV_TR_H} ${KV_TR_TABLES} ${KV_TR_CPP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/maketranslationdata.py ${KV_QSTR_LIST} ${KV_TR_DIR}
            ${KV_FW_SCAN}
    COMMAND ${CMAKE_COMMAND} -E touch ${KV_TR_STAMP}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/maketranslationdata.py ${KV_QSTR_STAMP} ${KV_FW_SCAN}
    COMMENT "Generating compressed message texts"
    VERBATIM)
add_custom_target(kv_translate_gen DEPENDS ${KV_TR_STAMP})
add_dependencies(kv_translate_gen kv_qstr_gen)
list(APPEND KV_GENERATED_SOURCES_kv_core ${KV_TR_CPP})
list(APPEND KV_GENERATED_HEADERS_kv_core genhdr/compressed_texts.h genhdr/compressed_tables.h)
list(APPEND KV_GENERATED_TARGETS kv_translate_gen)
