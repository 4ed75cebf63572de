// The function select of the SoC lines, read by the bus models from any thread.
#include "sim/pinmux.h"
#include "platform/pinctrl.h"

static uint8_t functions[32];  // 0: never routed since power-on

void sim_pinmux_set(unsigned line, uint8_t function) {
    if (line < 32) {
        __atomic_store_n(&functions[line], function, __ATOMIC_RELEASE);
    }
}

uint8_t sim_pinmux_get(unsigned line) {
    uint8_t f = line < 32 ? __atomic_load_n(&functions[line], __ATOMIC_ACQUIRE) : 0;
    return f != 0 ? f : (uint8_t)RP2_PINCTRL_FUNC_NULL;
}

int sim_pinmux_routed(uint32_t candidates, uint8_t function) {
    for (unsigned line = 0; line < 32; line++) {
        if ((candidates >> line & 1) && sim_pinmux_get(line) == function) {
            return (int)line;
        }
    }
    return -1;
}
