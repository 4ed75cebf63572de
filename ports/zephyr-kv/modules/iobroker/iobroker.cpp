// The pin broker's claim registry: 32 entries of (controller, line, in use), outliving program runs.
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "platform/errno_codes.h"
#include "platform/log.h"

// Translates package pin numbers into a controller and line, and tracks claimed lines in a fixed
// static table. Allocation refuses a pin already in the table, splits its number and fills the
// first free entry. Release looks that entry up by controller and line, frees it and takes the
// line out of use. No lock guards the table, so calls must not overlap.
LOG_MODULE_REGISTER(iobroker);

typedef struct {
    const struct device *port;
    gpio_pin_t number;
    bool in_use;
} gpio_claim_t;

static gpio_claim_t gpio_claims[IOBROKER_MAX_CLAIMS];

int iobroker_gpio_split(package_pin_t number, const struct device **port, gpio_pin_t *line) {
    for (size_t i = 0; i < iobroker_gpio_port_count; i++) {
        unsigned first = iobroker_gpio_port_indexes[i] * 32u;
        if (number >= first && number < first + 32) {
            *port = iobroker_gpio_port_devices[i];
            *line = (gpio_pin_t)(number - first);
            return 0;
        }
    }
    return -EINVAL;
}

static gpio_claim_t *find_claim(const struct device *port, gpio_pin_t line) {
    for (gpio_claim_t &claim : gpio_claims) {
        // A released entry keeps its old port and number, so in_use has to be part of the match.
        if (claim.in_use && claim.port == port && claim.number == line) {
            return &claim;
        }
    }
    return nullptr;
}

bool iobroker_pin_in_use(package_pin_t pin) {
    const struct device *port;
    gpio_pin_t line;
    if (pin == IOBROKER_PIN_DISCONNECTED || iobroker_gpio_split(pin, &port, &line) != 0) {
        return false;
    }
    return find_claim(port, line) != nullptr;
}

int iobroker_gpio_allocate(package_pin_t pin, const struct device **port, gpio_pin_t *line) {
    if (pin == IOBROKER_PIN_DISCONNECTED) {
        LOG_WRN("gpio allocate: pin is disconnected");
        return -EINVAL;
    }
    if (iobroker_pin_in_use(pin)) {
        LOG_WRN("gpio allocate: package pin %u already claimed", (unsigned)pin);
        return -EBUSY;
    }
    // Split into locals, so the caller's outputs are written only once a claim has succeeded.
    const struct device *found_port;
    gpio_pin_t found_line;
    if (iobroker_gpio_split(pin, &found_port, &found_line) != 0) {
        LOG_WRN("gpio allocate: no GPIO controller for pad %u", (unsigned)pin);
        return -EINVAL;
    }
    for (gpio_claim_t &claim : gpio_claims) {
        if (!claim.in_use) {
            claim.port = found_port;
            claim.number = found_line;
            claim.in_use = true;
            *port = found_port;
            *line = found_line;
            return 0;
        }
    }
    LOG_WRN("gpio allocate: claim registry full (%u pins)", (unsigned)IOBROKER_MAX_CLAIMS);
    return -ENOMEM;
}

bool iobroker_gpio_release(const struct device *port, gpio_pin_t line) {
    gpio_claim_t *claim = find_claim(port, line);
    if (claim == nullptr) {
        return false;
    }
    claim->in_use = false;
    // A driver that cannot disconnect a line answers -ENOTSUP; making it an input at least stops
    // it being driven. The claim is already gone, whatever the driver returns.
    if (gpio_pin_configure(port, line, GPIO_DISCONNECTED) == -ENOTSUP) {
        gpio_pin_configure(port, line, GPIO_INPUT);
    }
    return true;
}

size_t iobroker_claimed_count(void) {
    size_t n = 0;
    for (const gpio_claim_t &claim : gpio_claims) {
        n += claim.in_use;
    }
    return n;
}
