// The pin broker's UART controllers: a controller is chosen by the pins asked for (the function-select tables
// of the board description), its pins are claimed like GPIO lines and routed to it, and released with it.
#include "platform/errno_codes.h"
#include "platform/uart.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"

namespace {
struct uart_claim {
    bool in_use;
    package_pin_t pins[4];  // tx, rx, rts, cts
};
uart_claim uart_claims[DT_UART_BUS_COUNT];

// The GPIO0 line of a package pin (-1 for a disconnected pin, -2 for a pin off GPIO0).
int gpio0_line(package_pin_t pin) {
    if (pin == IOBROKER_PIN_DISCONNECTED) {
        return -1;
    }
    const struct device *port;
    gpio_pin_t line;
    if (iobroker_gpio_split(pin, &port, &line) != 0 || port != &gpio_devices[DT_GPIO_GPIO0]) {
        return -2;
    }
    return line;
}

bool serves(const dt_uart_bus_t &c, const int lines[4]) {
    const uint32_t masks[4] = {c.tx_pins, c.rx_pins, c.rts_pins, c.cts_pins};
    for (int i = 0; i < 4; i++) {
        if (lines[i] == -2 || (lines[i] >= 0 && !((masks[i] >> lines[i]) & 1u))) {
            return false;
        }
    }
    return true;
}

void release_pins(const package_pin_t *pins, int n) {
    for (int i = 0; i < n; i++) {
        const struct device *port;
        gpio_pin_t line;
        if (pins[i] != IOBROKER_PIN_DISCONNECTED && iobroker_gpio_split(pins[i], &port, &line) == 0) {
            iobroker_gpio_release(port, line);
        }
    }
}
}  // namespace

int iobroker_uart_allocate(package_pin_t tx, package_pin_t rx, package_pin_t rts, package_pin_t cts,
                           const struct device **dev) {
    const package_pin_t pins[4] = {tx, rx, rts, cts};
    const int lines[4] = {gpio0_line(tx), gpio0_line(rx), gpio0_line(rts), gpio0_line(cts)};
    bool taken = false;
    for (unsigned u = 0; u < DT_UART_BUS_COUNT; u++) {
        if (!serves(dt_uart_buses[u], lines)) {
            continue;
        }
        if (uart_claims[u].in_use) {
            taken = true;
            continue;
        }
        for (int i = 0; i < 4; i++) {
            const struct device *port;
            gpio_pin_t line;
            if (pins[i] != IOBROKER_PIN_DISCONNECTED && iobroker_gpio_allocate(pins[i], &port, &line) != 0) {
                release_pins(pins, i);
                return -EBUSY;
            }
        }
        if (uart_pinctrl_apply(&uart_devices[u], lines[0], lines[1], lines[3], lines[2]) != 0) {
            release_pins(pins, 4);
            return -EINVAL;
        }
        uart_claims[u] = {true, {tx, rx, rts, cts}};
        *dev = &uart_devices[u];
        return 0;
    }
    return taken ? -ENODEV : -EINVAL;
}

bool iobroker_uart_release(const struct device *dev) {
    for (unsigned u = 0; u < DT_UART_BUS_COUNT; u++) {
        if (dev == &uart_devices[u] && uart_claims[u].in_use) {
            uart_pinctrl_apply(dev, -1, -1, -1, -1);
            release_pins(uart_claims[u].pins, 4);
            uart_claims[u].in_use = false;
            return true;
        }
    }
    return false;
}
