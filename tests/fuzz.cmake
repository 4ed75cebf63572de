# Fuzzing of the parsers that take outside input: the BMP header reader, the lexer, the parser, the compiler,
# the settings reader, the regular-expression compiler and matcher, the JSON decoder, the native-argument
# parser, the .qnb loader and verifier, the address texts of the network stack and ipaddress, mount and walk of our FAT library, the
# internal drive's journal at start-up, the USB port's parsing on both sides, and the simulator's command-line
# parser and world file.
# RUNS bounds each test's replay to a few seconds; `make fuzz` fuzzes without that bound.
include(${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_target.cmake)
set(KV_FUZZ ${CMAKE_SOURCE_DIR}/tests/fuzz)

kv_add_fuzzer(NAME lexer_fuzz RUNS 40000 MAX_LEN 4096 DICT ${KV_FUZZ}/lexer.dict CORPUS ${KV_FUZZ}/lexer_corpus
              SOURCES ${KV_FUZZ}/lexer_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/reader.h)

kv_add_fuzzer(NAME parse_fuzz RUNS 40000 MAX_LEN 4096 DICT ${KV_FUZZ}/parser.dict
              CORPUS ${KV_FUZZ}/parser_corpus ${KV_FUZZ}/lexer_corpus
              SOURCES ${KV_FUZZ}/parse_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
                      ${CMAKE_SOURCE_DIR}/py/parse.cpp ${CMAKE_SOURCE_DIR}/py/parsenum.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/lexer.h ${CMAKE_SOURCE_DIR}/py/parse.h ${CMAKE_SOURCE_DIR}/py/grammar.h
                      ${CMAKE_SOURCE_DIR}/py/parsenum.h)

kv_add_fuzzer(NAME compile_fuzz RUNS 20000 MAX_LEN 4096 DICT ${KV_FUZZ}/lexer.dict
              CORPUS ${CMAKE_SOURCE_DIR}/tests/compile_corpus/valid ${CMAKE_SOURCE_DIR}/tests/compile_corpus/invalid
              SOURCES ${KV_FUZZ}/compile_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/lexer.cpp ${CMAKE_SOURCE_DIR}/py/reader.cpp
                      ${CMAKE_SOURCE_DIR}/py/parse.cpp ${CMAKE_SOURCE_DIR}/py/compile.cpp
                      ${CMAKE_SOURCE_DIR}/py/compile_expr.cpp ${CMAKE_SOURCE_DIR}/py/scope_analysis.cpp
                      ${CMAKE_SOURCE_DIR}/py/scope.cpp ${CMAKE_SOURCE_DIR}/py/emitbc.cpp
                      ${CMAKE_SOURCE_DIR}/py/emitcommon.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/compile_state.h ${CMAKE_SOURCE_DIR}/py/parse.h ${CMAKE_SOURCE_DIR}/py/emit.h)

kv_add_fuzzer(NAME settings_fuzz RUNS 5000 MAX_LEN 2048 DICT ${KV_FUZZ}/settings.dict
              CORPUS ${KV_FUZZ}/settings_corpus
              SOURCES ${KV_FUZZ}/settings_fuzz.cpp ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.cpp
                      ${CMAKE_SOURCE_DIR}/shared-module/os/getenv.cpp ${CMAKE_SOURCE_DIR}/py/parsenum.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/supervisor/shared/settings.h
                      ${CMAKE_SOURCE_DIR}/supervisor/shared/settings_source.h
                      ${CMAKE_SOURCE_DIR}/tests/support/settings_text.h)

kv_add_fuzzer(NAME re_fuzz RUNS 20000 MAX_LEN 1024 CORPUS ${KV_FUZZ}/re_corpus
              SOURCES ${KV_FUZZ}/re_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/re_compile.cpp ${CMAKE_SOURCE_DIR}/extmod/re_exec.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/extmod/re_prog.h)

kv_add_fuzzer(NAME json_fuzz RUNS 100000 MAX_LEN 4096 DICT ${KV_FUZZ}/json.dict CORPUS ${KV_FUZZ}/json_corpus
              SOURCES ${KV_FUZZ}/json_fuzz.cpp ${CMAKE_SOURCE_DIR}/extmod/modjson.cpp ${CMAKE_SOURCE_DIR}/py/argcheck.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/argcheck.h)

kv_add_fuzzer(NAME args_fuzz RUNS 100000 MAX_LEN 16 CORPUS ${KV_FUZZ}/args_corpus
              SOURCES ${KV_FUZZ}/args_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/argcheck.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/argcheck.h)

# Address texts: the stack's dotted-quad parser and ipaddress's dotted form.
kv_add_fuzzer(NAME address_fuzz RUNS 50000 MAX_LEN 64 CORPUS ${KV_FUZZ}/address_corpus
              SOURCES ${KV_FUZZ}/address_fuzz.cpp ${CMAKE_SOURCE_DIR}/platform/net/net_addr.cpp
                      ${CMAKE_SOURCE_DIR}/shared-module/ipaddress/IPv4Address.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/platform/net/socket.h
                      ${CMAKE_SOURCE_DIR}/shared-bindings/ipaddress/IPv4Address.h)

# The FAT library alone (it does not use the firmware library): the input overlays a sector of a valid volume.
file(GLOB KV_FATFS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/fatfs/*.cpp)
kv_add_fuzzer(NAME fat_mount_fuzz STANDALONE RUNS 20000 MAX_LEN 8192 CORPUS ${KV_FUZZ}/fat_corpus
              SOURCES ${KV_FUZZ}/fat_mount_fuzz.cpp ${KV_FATFS_SOURCES}
              DEPENDS ${KV_FUZZ}/fat_walk.h ${CMAKE_SOURCE_DIR}/platform/fatfs/ff.h
                      ${CMAKE_SOURCE_DIR}/platform/fatfs/ff_internal.h ${CMAKE_SOURCE_DIR}/platform/fatfs/diskio.h)

# displayio.OnDiskBitmap's BMP header reader (files from the drive), seeded with the display tests' BMP files.
kv_add_fuzzer(NAME bmp_fuzz STANDALONE RUNS 50000 MAX_LEN 2048 CORPUS ${KV_FUZZ}/bmp_corpus
              SOURCES ${KV_FUZZ}/bmp_fuzz.cpp ${CMAKE_SOURCE_DIR}/shared-module/displayio/bmp_header.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/shared-module/displayio/bmp_header.h)

# The simulator's command line (outside input from the shell).
kv_add_fuzzer(NAME command_line_fuzz RUNS 100000 MAX_LEN 256 DICT ${KV_FUZZ}/command_line.dict
              CORPUS ${KV_FUZZ}/command_line_corpus
              SOURCES ${KV_FUZZ}/command_line_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/host/command_line.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/host/command_line.h)

# The simulator's world-file reader (the TOML library it uses comes along in its source). The system's TOML
# library reaches one of its own unreachable points on some inputs (unicode_autogenerated.h): that check is off
# here until the reader stops relying on it.
kv_add_fuzzer(NAME world_fuzz RUNS 20000 MAX_LEN 2048 DICT ${KV_FUZZ}/world.dict CORPUS ${KV_FUZZ}/world_corpus
              FLAGS -fno-sanitize=unreachable
              SOURCES ${KV_FUZZ}/world_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/world_file.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/world_file.h)

# The .qnb loader and verifier, seeded with the project's test scripts as qnb-cross writes them.
set(KV_QNB_SEEDS ${CMAKE_BINARY_DIR}/qnb_seed_corpus)
if(KV_CLANGXX AND NOT KV_SANITIZED_BUILD)
    file(GLOB_RECURSE KV_QNB_SEED_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/py/*.py)
    add_custom_command(OUTPUT ${KV_QNB_SEEDS}/.written
                       COMMAND /usr/bin/python3 ${KV_FUZZ}/make_qnb_corpus.py $<TARGET_FILE:qnb-cross>
                               ${CMAKE_CURRENT_SOURCE_DIR}/py ${KV_QNB_SEEDS}
                       COMMAND ${CMAKE_COMMAND} -E touch ${KV_QNB_SEEDS}/.written
                       DEPENDS qnb-cross ${KV_FUZZ}/make_qnb_corpus.py ${KV_QNB_SEED_SOURCES}
                       COMMENT "Writing the .qnb fuzzer's seed corpus")
    add_custom_target(qnb_seed_corpus ALL DEPENDS ${KV_QNB_SEEDS}/.written)
endif()
kv_add_fuzzer(NAME qnb_fuzz RUNS 20000 MAX_LEN 8192 CORPUS ${KV_QNB_SEEDS}
              SOURCES ${KV_FUZZ}/qnb_fuzz.cpp ${CMAKE_SOURCE_DIR}/py/persistentcode.cpp
                      ${CMAKE_SOURCE_DIR}/py/qnb_verify.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/py/persistentcode.h ${CMAKE_SOURCE_DIR}/py/qnb_verify.h
                      ${CMAKE_SOURCE_DIR}/py/qnb_format.h)

# The internal drive's start-up: the journal record reader and the replay of an interrupted page rewrite, over
# journal and scratch pages from the fuzzer.
kv_add_fuzzer(NAME flash_journal_fuzz RUNS 5000 MAX_LEN 8193 CORPUS ${KV_FUZZ}/flash_journal_corpus
              SOURCES ${KV_FUZZ}/flash_journal_fuzz.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/ports/zephyr-kv/supervisor/internal_flash.cpp ${CMAKE_SOURCE_DIR}/sim/flash.h)

# The USB port's parsing: USB/IP messages, the device stack's requests, the bulk-only transport and the SCSI
# commands, the HID class's requests and reports (outside input from whatever computer the board is plugged into).
kv_add_fuzzer(NAME usb_fuzz RUNS 20000 MAX_LEN 2048 CORPUS ${KV_FUZZ}/usb_corpus
              SOURCES ${KV_FUZZ}/usb_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/usbip_session.cpp
                      ${CMAKE_SOURCE_DIR}/platform/usb/usb_device.cpp ${CMAKE_SOURCE_DIR}/platform/usb/usb_msc.cpp
                      ${CMAKE_SOURCE_DIR}/platform/usb/usb_scsi.cpp ${CMAKE_SOURCE_DIR}/platform/usb/usb_cdc_acm.cpp
                      ${CMAKE_SOURCE_DIR}/platform/usb/usb_hid.cpp ${CMAKE_SOURCE_DIR}/platform/disk_access.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/usbip_session.h ${CMAKE_SOURCE_DIR}/platform/usb/usb_class.h
                      ${CMAKE_SOURCE_DIR}/platform/usb/usb_scsi.h ${CMAKE_SOURCE_DIR}/platform/usb_device.h)

# The web workflow's request heads as they arrive from the network.
kv_add_fuzzer(NAME web_request_fuzz RUNS 40000 MAX_LEN 4096 DICT ${KV_FUZZ}/web_request.dict
              CORPUS ${KV_FUZZ}/web_request_corpus
              SOURCES ${KV_FUZZ}/web_request_fuzz.cpp ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/request.cpp
                      ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/web_path.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/request.h
                      ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/web_path.h)

# The serial WebSocket's frames as a client sends them.
kv_add_fuzzer(NAME websocket_fuzz RUNS 40000 MAX_LEN 1024 CORPUS ${KV_FUZZ}/websocket_corpus
              SOURCES ${KV_FUZZ}/websocket_fuzz.cpp ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/websocket_frame.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/supervisor/shared/web_workflow/websocket_frame.h)

# The computer's side of the USB port (--drive, --pty): a configuration descriptor walked for endpoints.
kv_add_fuzzer(NAME usb_host_fuzz RUNS 20000 MAX_LEN 1024 CORPUS ${KV_FUZZ}/usb_host_corpus
              SOURCES ${KV_FUZZ}/usb_host_fuzz.cpp ${CMAKE_SOURCE_DIR}/sim/host/usb_host.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/sim/host/usb_host.h)

# The certificate bundle's index and its verification callback (blobs, and peer certificates against the
# built-in bundle).
kv_add_fuzzer(NAME crt_bundle_fuzz RUNS 20000 MAX_LEN 2048 CORPUS ${KV_FUZZ}/crt_bundle_corpus
              SOURCES ${KV_FUZZ}/crt_bundle_fuzz.cpp ${CMAKE_SOURCE_DIR}/shared-module/ssl/crt_bundle.cpp
              DEPENDS ${CMAKE_SOURCE_DIR}/shared-module/ssl/crt_bundle.h)
