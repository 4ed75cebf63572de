// Bus controllers allocated by their pins: the board description's function tables say which controller
// can drive which lines; an allocation claims the lines in the registry and routes them to it.
#include "platform/errno_codes.h"
#include "platform/i2c.h"
#include "platform/log.h"
#include "platform/pinctrl.h"
#include "platform/spi.h"
#include "platform/uart.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"

// Finds a controller whose pin masks accept the requested pins, then hands it to claim_bus, which
// claims each line through iobroker_gpio_allocate, routes them and records the claim. The record
// is what iobroker_release later uses to unroute and free exactly those lines. I2C, SPI and UART
// controllers share one claim table, told apart by device pointer.
LOG_MODULE_REGISTER(iobroker_buses);

namespace {
// pins is packed: unused lines are left out, so only the first n_pins entries count and their
// position does not tell the signal.
struct bus_claim {
    const struct device *dev;  // null: free entry
    package_pin_t pins[4];
    uint8_t n_pins;
};
// One entry per controller, and a controller holds at most one, so an unclaimed controller is sure
// to find a free entry.
bus_claim bus_claims[DT_I2C_BUS_COUNT + DT_SPI_BUS_COUNT + DT_UART_BUS_COUNT];
}  // namespace

// Bit n stands for package pin n, so mask 0x30 accepts pins 4 and 5. The range test must come
// first: shifting a 32-bit value by 32 or more is undefined. It also turns away
// IOBROKER_PIN_DISCONNECTED.
static bool on(uint32_t mask, package_pin_t pin) { return pin < 32 && (mask >> pin & 1); }

// Called with null, this finds a free entry instead.
static bus_claim *claim_of(const struct device *dev) {
    for (bus_claim &c : bus_claims) {
        if (c.dev == dev) {
            return &c;
        }
    }
    return nullptr;
}

// Claims the lines of `pins` (disconnected ones skipped) for dev and routes them to `function`.
static int claim_bus(const struct device *dev, const package_pin_t *pins, uint8_t n, uint8_t function) {
    if (claim_of(dev) != nullptr) {
        return -ENODEV;
    }
    bus_claim *slot = claim_of(nullptr);
    bus_claim c = {dev, {}, 0};
    pinctrl_soc_pin_t route[4];
    for (uint8_t i = 0; i < n; i++) {
        if (pins[i] == IOBROKER_PIN_DISCONNECTED) {
            continue;
        }
        const struct device *port;
        gpio_pin_t line;
        if (iobroker_gpio_allocate(pins[i], &port, &line) != 0) {
            // Undo the claims made so far. c.pins lists just the lines this call obtained, so the
            // one that failed is left alone.
            for (uint8_t j = 0; j < c.n_pins; j++) {
                iobroker_gpio_split(c.pins[j], &port, &line);
                iobroker_gpio_release(port, line);
            }
            LOG_WRN("bus allocate: line %u could not be claimed", (unsigned)pins[i]);
            return -EBUSY;
        }
        route[c.n_pins] = {(uint8_t)pins[i], function};
        c.pins[c.n_pins++] = pins[i];
    }
    // Routing waits until every line is claimed, so a failed allocation never changes the pin
    // functions.
    pinctrl_configure_pins(route, c.n_pins);
    *slot = c;
    return 0;
}

int iobroker_i2c_allocate(package_pin_t sda, package_pin_t scl, const struct device **dev) {
    int result = -EINVAL;
    for (size_t i = 0; i < DT_I2C_BUS_COUNT; i++) {
        // Both lines are required, as a disconnected pin matches no mask.
        if (on(dt_i2c_buses[i].sda_pins, sda) && on(dt_i2c_buses[i].scl_pins, scl)) {
            const package_pin_t pins[] = {sda, scl};
            result = claim_bus(&i2c_devices[i], pins, 2, RP2_PINCTRL_FUNC_I2C);
            // A failure does not end the search, since a later controller may serve the same pins.
            // If none succeeds, the last matching controller's error is returned; -EINVAL remains
            // only when none matched.
            if (result == 0) {
                *dev = &i2c_devices[i];
                break;
            }
        }
    }
    return result;
}

int iobroker_spi_allocate(package_pin_t clock, package_pin_t mosi, package_pin_t miso, const struct device **dev) {
    int result = -EINVAL;
    for (size_t i = 0; i < DT_SPI_BUS_COUNT; i++) {
        const dt_spi_bus_t &b = dt_spi_buses[i];
        // The clock is mandatory, while either data line may be left out.
        if (on(b.sck_pins, clock) && (mosi == IOBROKER_PIN_DISCONNECTED || on(b.mosi_pins, mosi)) &&
            (miso == IOBROKER_PIN_DISCONNECTED || on(b.miso_pins, miso))) {
            const package_pin_t pins[] = {clock, mosi, miso};
            result = claim_bus(&spi_devices[i], pins, 3, RP2_PINCTRL_FUNC_SPI);
            if (result == 0) {
                *dev = &spi_devices[i];
                break;
            }
        }
    }
    return result;
}

// A UART may leave out any of its lines (the binding sees that tx or rx is given).
static bool on_or_unused(uint32_t mask, package_pin_t pin) { return pin == IOBROKER_PIN_DISCONNECTED || on(mask, pin); }

int iobroker_uart_allocate(package_pin_t tx, package_pin_t rx, package_pin_t rts, package_pin_t cts,
                           const struct device **dev) {
    int result = -EINVAL;
    for (size_t i = 0; i < DT_UART_BUS_COUNT; i++) {
        const dt_uart_bus_t &b = dt_uart_buses[i];
        if (on_or_unused(b.tx_pins, tx) && on_or_unused(b.rx_pins, rx) && on_or_unused(b.rts_pins, rts) &&
            on_or_unused(b.cts_pins, cts)) {
            // claim_bus skips the disconnected ones, so a UART with only tx and rx claims two
            // lines.
            const package_pin_t pins[] = {tx, rx, rts, cts};
            result = claim_bus(&uart_devices[i], pins, 4, RP2_PINCTRL_FUNC_UART);
            if (result == 0) {
                *dev = &uart_devices[i];
                break;
            }
        }
    }
    return result;
}

bool iobroker_release(const struct device *dev) {
    // Null has to be refused here, because claim_of would take it for a free entry and report a
    // release.
    bus_claim *c = dev != nullptr ? claim_of(dev) : nullptr;
    if (c == nullptr) {
        return false;
    }
    for (uint8_t i = 0; i < c->n_pins; i++) {
        // Each line is detached from the controller before its claim is dropped.
        const pinctrl_soc_pin_t unrouted = {(uint8_t)c->pins[i], RP2_PINCTRL_FUNC_NULL};
        pinctrl_configure_pins(&unrouted, 1);
        const struct device *port;
        gpio_pin_t line;
        if (iobroker_gpio_split(c->pins[i], &port, &line) == 0) {
            iobroker_gpio_release(port, line);
        }
    }
    *c = {};
    return true;
}
