// The GPIO driver (platform/gpio.h) over the simulated lines of sim/gpio.h: configuration, logical levels
// (active-low lines inverted) and edge interrupts dispatched to the registered callbacks in interrupt context.
#include "platform/gpio.h"
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "sim/gpio.h"

namespace {

// Keeps, per controller, masks with one bit per line and a linked list of callbacks. Configuring a
// pin records its polarity here, and gpio_pin_get and gpio_pin_set use it to convert between
// logical and electrical levels. gpio_pin_interrupt_configure stores the wanted edges and installs
// on_edge, which filters by those masks and runs the matching callbacks. The edge masks and the
// list are changed with interrupts locked, because on_edge reads them in interrupt context.
struct port_state {
    uint32_t active_low;
    uint32_t rising;
    uint32_t falling;
    struct gpio_callback *callbacks;
};
port_state ports[DT_GPIO_CONTROLLER_COUNT];
}  // namespace

#define GPIO_DEVICE(i) {dt_gpio_controllers[i].label, (uint8_t)(i), dt_gpio_controllers[i].ngpios}
static_assert(DT_GPIO_CONTROLLER_COUNT == 2, "one device entry per controller of the board description");
const struct device gpio_devices[DT_GPIO_CONTROLLER_COUNT] = {GPIO_DEVICE(0), GPIO_DEVICE(1)};

bool device_is_ready(const struct device *dev) { return dev != nullptr; }

static bool line_ok(const struct device *port, gpio_pin_t pin) {
    return port != nullptr && pin < port->ngpios;
}

// The Wi-Fi chip's lines are plain push-pull lines without pulls.
static bool is_wifi_chip(const struct device *port) { return port->controller == DT_GPIO_CYW43_GPIO; }

static void on_edge(unsigned controller, unsigned line, bool level) {
    if (controller >= DT_GPIO_CONTROLLER_COUNT) {
        return;
    }
    port_state &p = ports[controller];
    uint32_t bit = 1u << line;
    if (!((level ? p.rising : p.falling) & bit)) {
        return;
    }
    for (struct gpio_callback *cb = p.callbacks; cb != nullptr; cb = cb->next) {
        if (cb->pin_mask & bit) {
            cb->handler(&gpio_devices[controller], cb, bit);
        }
    }
}

int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (!line_ok(port, pin)) {
        return -EINVAL;
    }
    bool pulls = (flags & (GPIO_PULL_UP | GPIO_PULL_DOWN)) != 0;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) {
        return -EINVAL;
    }
    if (is_wifi_chip(port) && (pulls || (flags & GPIO_SINGLE_ENDED))) {
        return -ENOTSUP;
    }
    port_state &p = ports[port->controller];
    uint32_t bit = 1u << pin;
    // Written on every configure, so leaving out GPIO_ACTIVE_LOW turns a formerly inverted line
    // back to active-high.
    p.active_low = (flags & GPIO_ACTIVE_LOW) ? (p.active_low | bit) : (p.active_low & ~bit);
    sim_gpio_mode_t mode = {};
    mode.connected = (flags & (GPIO_INPUT | GPIO_OUTPUT)) != 0;
    mode.output = (flags & GPIO_OUTPUT) != 0;
    // Compared with the full mask, so a flag word holding only part of its bits does not count as
    // open drain.
    mode.open_drain = (flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN;
    mode.pull = (flags & GPIO_PULL_UP) ? SIM_PULL_UP : (flags & GPIO_PULL_DOWN) ? SIM_PULL_DOWN : SIM_PULL_NONE;
    // The level goes in before the mode, so that the line already holds it when it becomes an
    // output. It is the electrical level; active_low plays no part.
    if (flags & (GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH)) {
        sim_gpio_write(port->controller, pin, (flags & GPIO_OUTPUT_INIT_HIGH) != 0);
    }
    sim_gpio_configure(port->controller, pin, mode);
    return 0;
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    if (!line_ok(port, pin)) {
        return -EINVAL;
    }
    bool level = sim_gpio_read(port->controller, pin);
    // An active-low line that is electrically low gives 0 ^ 1 = 1, that is, active.
    return (level ^ ((ports[port->controller].active_low >> pin) & 1)) ? 1 : 0;
}

int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    if (!line_ok(port, pin)) {
        return -EINVAL;
    }
    bool physical = (value != 0) ^ ((ports[port->controller].active_low >> pin) & 1);
    sim_gpio_write(port->controller, pin, physical);
    return 0;
}

int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (!line_ok(port, pin)) {
        return -EINVAL;
    }
    sim_gpio_set_edge_isr(on_edge);
    unsigned key = irq_lock();
    port_state &p = ports[port->controller];
    uint32_t bit = 1u << pin;
    // Clearing both edges first makes the new flags replace the old ones; with GPIO_INT_DISABLE
    // both stay clear.
    p.rising &= ~bit;
    p.falling &= ~bit;
    if (!(flags & GPIO_INT_DISABLE)) {
        if ((flags & GPIO_INT_EDGE_RISING) == GPIO_INT_EDGE_RISING) {
            p.rising |= bit;
        }
        if ((flags & GPIO_INT_EDGE_FALLING) == GPIO_INT_EDGE_FALLING) {
            p.falling |= bit;
        }
    }
    irq_unlock(key);
    sim_gpio_set_edge_interest(port->controller, pin, (p.rising & bit) != 0, (p.falling & bit) != 0);
    return 0;
}

int gpio_add_callback(const struct device *port, struct gpio_callback *cb) {
    unsigned key = irq_lock();
    port_state &p = ports[port->controller];
    cb->next = p.callbacks;
    p.callbacks = cb;
    irq_unlock(key);
    return 0;
}

int gpio_remove_callback(const struct device *port, struct gpio_callback *cb) {
    unsigned key = irq_lock();
    int found = -EINVAL;
    // Walks the links rather than the nodes, so that removing the head needs no special case. A
    // callback that is not in the list gives -EINVAL.
    for (struct gpio_callback **at = &ports[port->controller].callbacks; *at != nullptr; at = &(*at)->next) {
        if (*at == cb) {
            *at = cb->next;
            found = 0;
            break;
        }
    }
    irq_unlock(key);
    return found;
}
