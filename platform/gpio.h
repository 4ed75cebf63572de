// GPIO controllers in the RTOS's driver style: devices from the board description, line configuration,
// levels and edge callbacks. On the simulated board the lines are sim/gpio.h's electrical model.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "genhdr/board_dt.h"
#include "platform/util.h"

typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_pins_t;

#define GPIO_ACTIVE_LOW BIT(0)
#define GPIO_SINGLE_ENDED BIT(1)
#define GPIO_LINE_OPEN_DRAIN BIT(2)
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
#define GPIO_PULL_UP BIT(4)
#define GPIO_PULL_DOWN BIT(5)
#define GPIO_INPUT BIT(16)
#define GPIO_OUTPUT BIT(17)
#define GPIO_OUTPUT_INIT_LOW BIT(18)
#define GPIO_OUTPUT_INIT_HIGH BIT(19)
#define GPIO_DISCONNECTED 0u

#define GPIO_INT_DISABLE BIT(21)
#define GPIO_INT_EDGE_RISING (BIT(22) | BIT(24))
#define GPIO_INT_EDGE_FALLING (BIT(22) | BIT(25))
#define GPIO_INT_EDGE_BOTH (BIT(22) | BIT(24) | BIT(25))

struct device {
    const char *name;
    uint8_t controller;  // position in the board's controller table
    uint8_t ngpios;
};
// The board's GPIO controllers, in the description's table order (DT_GPIO_<label> indexes them).
extern const struct device gpio_devices[DT_GPIO_CONTROLLER_COUNT];

bool device_is_ready(const struct device *dev);

// All return 0 or a negative errno (-EINVAL for a line the controller does not have, -ENOTSUP for a
// configuration it cannot make: pulls and open drain on the Wi-Fi chip's lines).
int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
// Logical level (active-low lines inverted): 1, 0, or a negative errno.
int gpio_pin_get(const struct device *port, gpio_pin_t pin);
int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value);
int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);

struct gpio_callback;
// Runs in interrupt context with the lines of `pins` that saw their configured edge.
typedef void (*gpio_callback_handler_t)(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins);
struct gpio_callback {
    struct gpio_callback *next;
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};
static inline void gpio_init_callback(struct gpio_callback *cb, gpio_callback_handler_t handler, gpio_port_pins_t mask) {
    cb->next = nullptr;
    cb->handler = handler;
    cb->pin_mask = mask;
}
int gpio_add_callback(const struct device *port, struct gpio_callback *cb);
int gpio_remove_callback(const struct device *port, struct gpio_callback *cb);
