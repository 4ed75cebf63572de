// The firmware's version banner and board ID, as the console, the prompt and boot_out.txt show them.
// Plain constants; no dependencies.
#pragma once

#define KORVANE_VERSION_BANNER "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a"
#define KORVANE_BOARD_ID "raspberrypi_rpi_pico2_w_zephyr"
