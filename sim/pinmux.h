// The SoC lines' function select: which peripheral each line is routed to (platform/pinctrl.h's numbers).
// The bus models read it to find the lines their controllers drive.
#pragma once
#include <stdint.h>

void sim_pinmux_set(unsigned line, uint8_t function);
uint8_t sim_pinmux_get(unsigned line);  // RP2_PINCTRL_FUNC_NULL for a line never routed
// The line routed to `function` among `candidates` (one bit per line), or -1 when there is none.
int sim_pinmux_routed(uint32_t candidates, uint8_t function);
