# Fuzzing of the parsers that take outside input: the lexer, the parser, the compiler, the settings reader,
# the regular-expression compiler and matcher, the JSON decoder and the native-argument parser.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
set(KV_FUZZ ${CMAKE_SOURCE_DIR}/tests/fuzz)

kv_add_fuzzer(NAME lexer_fuzz SECONDS 30 MAX_LEN 4096 DICT ${KV_FUZZ}/lexer.dict CORPUS ${KV_FUZZ}/lexer_corpus
              SOURCES ${KV_FUZZ}/lexer_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/reader.h)

kv_add_fuzzer(NAME parse_fuzz SECONDS 30 MAX_LEN 4096 DICT ${KV_FUZZ}/parser.dict
              CORPUS ${KV_FUZZ}/parser_corpus ${KV_FUZZ}/lexer_corpus
              SOURCES ${KV_FUZZ}/parse_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
                      ${CMAKE_SOURCE_DIR}/py/parse.cpp ${CMAKE_SOURCE_DIR}/py/parsenum.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/parse.h ${CMAKE_SOURCE_DIR}/py/grammar.h
                      ${CMAKE_SOURCE_DIR}/py/parsenum.h)

kv_add_fuzzer(NAME compile_fuzz SECONDS 30 MAX_LEN 4096 DICT ${KV_FUZZ}/lexer.dict
              CORPUS ${CMAKE_SOURCE_DIR}/tests/compile_corpus/valid ${CMAKE_SOURCE_DIR}/tests/compile_corpus/invalid
              SOURCES ${KV_FUZZ}/compile_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
                      ${CMAKE_SOURCE_DIR}/py/parse.cpp ${CMAKE_SOURCE_DIR}/py/compile.cpp
                      ${CMAKE_SOURCE_DIR}/py/compile_expr.cpp ${CMAKE_SOURCE_DIR}/py/scope_analysis.cpp
                      ${CMAKE_SOURCE_DIR}/py/scope.cpp ${CMAKE_SOURCE_DIR}/py/emitbc.cpp
                      ${CMAKE_SOURCE_DIR}/py/emitcommon.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/compile_state.h ${CMAKE_SOURCE_DIR}/py/parse.h ${CMAKE_SOURCE_DIR}/py/emit.h)

kv_add_fuzzer(NAME settings_fuzz SECONDS 20 MAX_LEN 2048 DICT ${KV_FUZZ}/settings.dict
              CORPUS ${KV_FUZZ}/settings_corpus
              SOURCES ${KV_FUZZ}/settings_fuzz.cpp ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.cpp
                      ${CMAKE_SOURCE_DIR}/shared-module/os/getenv.cpp ${CMAKE_SOURCE_DIR}/py/parsenum.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.h
                      ${CMAKE_SOURCE_DIR}/supervisor/shared/settings_source.h
                      ${CMAKE_SOURCE_DIR}/tests/support/settings_text.h)

kv_add_fuzzer(NAME re_fuzz SECONDS 30 MAX_LEN 1024 CORPUS ${KV_FUZZ}/re_corpus
              SOURCES ${KV_FUZZ}/re_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/re_compile.cpp ${CMAKE_SOURCE_DIR}/extmod/re_exec.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/extmod/re_prog.h)

kv_add_fuzzer(NAME json_fuzz SECONDS 20 MAX_LEN 4096 DICT ${KV_FUZZ}/json.dict CORPUS ${KV_FUZZ}/json_corpus
              SOURCES ${KV_FUZZ}/json_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/modjson.cpp ${CMAKE_SOURCE_DIR}/py/argcheck.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/argcheck.h)

kv_add_fuzzer(NAME args_fuzz SECONDS 10 MAX_LEN 16 CORPUS ${KV_FUZZ}/args_corpus
              SOURCES ${KV_FUZZ}/args_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/argcheck.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/argcheck.h)
