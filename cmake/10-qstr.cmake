# Built-in interned strings: generated from every QN_QSTR_<name> the firmware sources use.
set(KV_QSTR_H ${KV_GENHDR}/genhdr/qstrdefs.generated.h)
set(KV_QSTR_CPP ${KV_GENHDR}/genhdr/qstrpools.generated.cpp)
file(MAKE_DIRECTORY ${KV_GENHDR}/genhdr)
set(KV_QSTR_SCAN ${KV_FW_SOURCES})
file(GLOB_RECURSE KV_QSTR_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/py/*.h ${CMAKE_SOURCE_DIR}/extmod/*.h
     ${CMAKE_SOURCE_DIR}/shared*/*.h ${CMAKE_SOURCE_DIR}/supervisor/*.h ${CMAKE_SOURCE_DIR}/ports/*.h ${CMAKE_SOURCE_DIR}/main/*.h)
list(APPEND KV_QSTR_SCAN ${KV_QSTR_HEADERS})
add_custom_command(
    OUTPUT ${KV_QSTR_H} ${KV_QSTR_CPP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py ${KV_QSTR_H} ${KV_QSTR_CPP}
            ${CMAKE_SOURCE_DIR}/py/qstrdefs.txt ${KV_QSTR_SCAN}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/makeqstrdata.py ${CMAKE_SOURCE_DIR}/py/qstrdefs.txt ${KV_QSTR_SCAN}
    COMMENT "Generating interned strings")
add_custom_target(kv_qstr_gen DEPENDS ${KV_QSTR_H} ${KV_QSTR_CPP})
list(APPEND KV_GENERATED_SOURCES ${KV_QSTR_CPP})
list(APPEND KV_GENERATED_TARGETS kv_qstr_gen)
