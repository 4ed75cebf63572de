// Pin function selection in the RP2350's style: each SoC line is routed to one peripheral function
// (SIO for GPIO, I2C, SPI, UART) whose controller and role the line's number fixes.
#pragma once
#include <stdint.h>

#define RP2_PINCTRL_FUNC_SPI 1u
#define RP2_PINCTRL_FUNC_UART 2u
#define RP2_PINCTRL_FUNC_I2C 3u
#define RP2_PINCTRL_FUNC_SIO 5u
#define RP2_PINCTRL_FUNC_NULL 0x1fu

typedef struct {
    uint8_t pin_num;   // SoC line
    uint8_t alt_func;  // RP2_PINCTRL_FUNC_*
} pinctrl_soc_pin_t;

// 0, or -EINVAL for a line the SoC does not have.
int pinctrl_configure_pins(const pinctrl_soc_pin_t *pins, uint8_t pin_cnt);
// The function a line is routed to now (RP2_PINCTRL_FUNC_NULL after reset).
uint8_t pinctrl_get_function(uint8_t pin_num);
