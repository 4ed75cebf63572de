// The pin broker: package pin numbers (controller index x 32 + line) to GPIO controllers and lines, and the
// registry of claimed lines that makes each pin have one user at a time. Interpreter thread only.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "platform/gpio.h"

typedef uint16_t package_pin_t;
#define IOBROKER_PIN_DISCONNECTED ((package_pin_t)0xffff)
#define IOBROKER_MAX_CLAIMS 32

// The board's controllers (generated from its description), in table order.
extern const size_t iobroker_gpio_port_count;
extern const struct device *const iobroker_gpio_port_devices[];
extern const uint8_t iobroker_gpio_port_indexes[];

// 0, or -EINVAL when no controller owns the number.
int iobroker_gpio_split(package_pin_t number, const struct device **port, gpio_pin_t *line);
bool iobroker_pin_in_use(package_pin_t pin);
// Claims the pin: 0, -EINVAL (disconnected or no controller), -EBUSY (claimed) or -ENOMEM (registry full).
int iobroker_gpio_allocate(package_pin_t pin, const struct device **port, gpio_pin_t *line);
// Releases a claimed line and leaves it disconnected (or an input); false if it was not claimed.
bool iobroker_gpio_release(const struct device *port, gpio_pin_t line);
// Bus controllers by their pins (iobroker_buses.cpp), from the board description's function tables: the
// controller that can serve the pins, its lines claimed and routed to it. 0, or -ENODEV (the controller
// that could serve them is taken), -EBUSY (a line could not be claimed), -EINVAL (the pins form no such
// bus). A pin that is not used is IOBROKER_PIN_DISCONNECTED.
int iobroker_i2c_allocate(package_pin_t sda, package_pin_t scl, const struct device **dev);
int iobroker_spi_allocate(package_pin_t clock, package_pin_t mosi, package_pin_t miso, const struct device **dev);
int iobroker_uart_allocate(package_pin_t tx, package_pin_t rx, package_pin_t rts, package_pin_t cts,
                           const struct device **dev);
// Releases an allocated controller and its lines; false if it was not allocated.
bool iobroker_release(const struct device *dev);
// How many lines are claimed now.
size_t iobroker_claimed_count(void);
