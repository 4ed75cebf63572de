# The board's pin, controller and flash-area tables: generated from its description
# (ports/zephyr-kv/boards/*.dts). The source is scanned for interned strings like the firmware's own files.
set(KV_BOARD_DTS ${CMAKE_SOURCE_DIR}/ports/zephyr-kv/boards/raspberrypi_rpi_pico2_w.dts)
set(KV_BOARD_H ${KV_GENHDR}/genhdr/board_dt.h)
set(KV_BOARD_CPP ${KV_GENHDR}/genhdr/board_pins.generated.cpp)
file(MAKE_DIRECTORY ${KV_GENHDR}/genhdr)
add_custom_command(
    OUTPUT ${KV_BOARD_H} ${KV_BOARD_CPP}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_board.py ${KV_BOARD_DTS} ${KV_BOARD_H} ${KV_BOARD_CPP}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/gen_board.py ${KV_BOARD_DTS}
    COMMENT "Generating the board's pin tables"
    VERBATIM)
add_custom_target(kv_board_gen DEPENDS ${KV_BOARD_H} ${KV_BOARD_CPP})
list(APPEND KV_GENERATED_SOURCES_kv_port ${KV_BOARD_CPP})
list(APPEND KV_GENERATED_HEADERS_kv_platform genhdr/board_dt.h)
list(APPEND KV_GENERATED_TARGETS kv_board_gen)
set(KV_GENERATED_SCAN ${KV_BOARD_CPP})
