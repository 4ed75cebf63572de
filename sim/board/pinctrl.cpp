// The pin-control driver (platform/pinctrl.h) over the simulated function select.
#include "platform/pinctrl.h"
#include "genhdr/board_dt.h"
#include "platform/errno_codes.h"
#include "sim/pinmux.h"

// Checks the whole pin list before applying it, so that -EINVAL leaves the functions of the
// earlier pins as they were.
int pinctrl_configure_pins(const pinctrl_soc_pin_t *pins, uint8_t pin_cnt) {
    for (uint8_t i = 0; i < pin_cnt; i++) {
        if (pins[i].pin_num >= dt_gpio_controllers[DT_GPIO_GPIO0].ngpios) {
            return -EINVAL;
        }
    }
    // Reached only when every pin number is below ngpios.
    for (uint8_t i = 0; i < pin_cnt; i++) {
        sim_pinmux_set(pins[i].pin_num, pins[i].alt_func);
    }
    return 0;
}

uint8_t pinctrl_get_function(uint8_t pin_num) { return sim_pinmux_get(pin_num); }
