// The world file's reader over toml++ (header-only, no exceptions): every refusal names the line of the
// value at fault. Pure: it only fills the description, so that it can be fuzzed.
#define TOML_HEADER_ONLY 1
// Turns TOML text into a sim_world_t. sim_world_parse clears the description, parses the text,
// checks the root's keys and passes each array of tables to reader::parts, which calls the member
// function for that kind once per table. Such a function fills a local part through the shared
// helpers, compares it with what was read before and appends it only when it is acceptable. The
// first refusal writes its message through fail, and the false it returns ends the reading through
// the || chains.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include "sim/world_file.h"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <string_view>
// The library's internal assertions are off in every build: one of them (parse_key's, on a table header
// such as "[[[") fires on input that its own error path reports properly, and as an optimiser assumption it
// would be undefined behaviour. The library's macros are fixed once its preprocessor header has run.
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT
#undef TOML_ASSERT_ASSUME
// static_assert(true) takes the semicolon after each use and never evaluates expr.
#define TOML_ASSERT(expr) static_assert(true)
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>
#include "genhdr/board_dt.h"
#include "sim/gpio.h"

namespace {
// Carries the destination of the error message through all the readers; path is used only as the
// message's prefix.
struct reader {
    const char *path;
    char *error;
    size_t error_len;

    // The format and its arguments count as 3 and 4 because the implicit this is argument 1. The
    // result is false in every case, so that callers can write "return fail(...)".
    bool fail(const toml::node *at, const char *fmt, ...) __attribute__((format(printf, 3, 4))) {
        unsigned line = at != nullptr ? (unsigned)at->source().begin.line : 0;
        int n = snprintf(error, error_len, "%s:%u: ", path, line);
        // snprintf returns the length it wanted, so a prefix that did not fit leaves no room for
        // the reason and it is left out.
        if (n >= 0 && (size_t)n < error_len) {
            va_list ap;
            va_start(ap, fmt);
            vsnprintf(error + n, error_len - (size_t)n, fmt, ap);
            va_end(ap);
        }
        return false;
    }

    // size includes the terminating NUL. An optional key that is absent gives an empty string.
    bool text(const toml::table &t, const char *key, char *out, size_t size, bool required) {
        const toml::node *node = t.get(key);
        if (node == nullptr) {
            if (required) {
                return fail(&t, "'%s' is missing", key);
            }
            out[0] = '\0';
            return true;
        }
        const auto *s = node->as_string();
        if (s == nullptr) {
            return fail(node, "'%s' must be a string", key);
        }
        const std::string &v = s->get();
        // An empty value is refused even for an optional key, so an empty result can only mean
        // that the key is absent; uart_pin and the path checks rely on this. A NUL inside is
        // refused because the result is used as a C string and would end there.
        if (v.empty() || v.size() >= size || memchr(v.data(), '\0', v.size()) != nullptr) {
            return fail(node, "'%s' must be 1 to %u characters", key, (unsigned)size - 1);
        }
        memcpy(out, v.c_str(), v.size() + 1);
        return true;
    }

    // One of the words in choices (index out), or the default when absent.
    bool choice(const toml::table &t, const char *key, const char *const *choices, size_t n, size_t *out) {
        const toml::node *node = t.get(key);
        if (node == nullptr) {
            *out = 0;
            return true;
        }
        const auto *s = node->as_string();
        // A value that is not a string skips the loop and gets the same message as an unknown
        // word.
        for (size_t i = 0; s != nullptr && i < n; i++) {
            if (s->get() == choices[i]) {
                *out = i;
                return true;
            }
        }
        char words[96] = "";
        for (size_t i = 0; i < n; i++) {
            // Each word is appended with the room still left, so a list too long for the buffer is
            // cut and not written past its end.
            snprintf(words + strlen(words), sizeof words - strlen(words), "%s\"%s\"", i ? " or " : "", choices[i]);
        }
        return fail(node, "'%s' must be %s", key, words);
    }

    bool pin(const toml::table &t, sim_world_pin_t *out, const char *key = "pin") {
        char name[SIM_WORLD_NAME_MAX];
        if (!text(t, key, name, sizeof name, true)) {
            return false;
        }
        if (!sim_world_find_pin(name, out)) {
            return fail(t.get(key), "no pin named '%s' on this board", name);
        }
        return true;
    }

    bool only_keys(const toml::table &t, std::initializer_list<std::string_view> keys) {
        for (const auto &[k, v] : t) {
            bool known = false;
            for (std::string_view key : keys) {
                // A misspelt optional key would otherwise go unnoticed and its default would be
                // used.
                known = known || k.str() == key;
            }
            if (!known) {
                return fail(&v, "unknown key '%.*s'", (int)k.str().size(), k.str().data());
            }
        }
        return true;
    }

    // Names are unique across every kind of part: the control FIFO finds a part by its name alone.
    bool name_unique(const sim_world_t *w, const toml::table &t, const char *name) {
        // A generic lambda, as the part types differ and share only the name field and the counted
        // array.
        auto taken = [name](const auto *parts, size_t n) {
            for (size_t i = 0; i < n; i++) {
                if (strcmp(parts[i].name, name) == 0) {
                    return true;
                }
            }
            return false;
        };
        if (taken(w->leds, w->n_leds) || taken(w->buttons, w->n_buttons) || taken(w->i2c_devices, w->n_i2c_devices) ||
            taken(w->spi_devices, w->n_spi_devices) || taken(w->uarts, w->n_uarts) ||
            taken(w->encoders, w->n_encoders)) {
            return fail(t.get("name"), "a part named '%s' exists already", name);
        }
        for (size_t i = 0; i < w->n_displays; i++) {
            if (strcmp(w->displays[i].name, name) == 0) {
                return fail(t.get("name"), "a part named '%s' exists already", name);
            }
        }
        return true;
    }

    bool number(const toml::node *node, const char *what, uint32_t *out) {
        const auto *i = node->as_integer();
        // The limit is 24 hours, so the end of a press, at most 172800000 ms, still fits in 32
        // bits. node must not be null; callers check the size of the pair first.
        if (i == nullptr || i->get() < 0 || i->get() > 86400000) {
            return fail(node, "%s must be a whole number of milliseconds, 0 to 86400000", what);
        }
        *out = (uint32_t)i->get();
        return true;
    }

    bool led(const toml::table &t, sim_world_t *w) {
        static const char *const lit[] = {"high", "low"};
        sim_world_led_t led = {};
        size_t which;
        // The order matters: the checks run left to right and stop at the first failure, so
        // led.name is filled before name_unique compares it, and which is set before it is read
        // below.
        if (!only_keys(t, {"name", "pin", "lit"}) || !text(t, "name", led.name, sizeof led.name, true) ||
            !name_unique(w, t, led.name) || !pin(t, &led.pin) || !choice(t, "lit", lit, 2, &which)) {
            return false;
        }
        led.lit_when_high = which == 0;
        // There is room, as parts() compares the count with the limit before each call.
        w->leds[w->n_leds++] = led;
        return true;
    }

    bool button(const toml::table &t, sim_world_t *w) {
        static const char *const to[] = {"ground", "supply"};
        static const char *const pulls[] = {"none", "up", "down"};
        sim_world_button_t b = {};
        size_t to_which, pull;
        if (!only_keys(t, {"name", "pin", "to", "pull", "presses"}) || !text(t, "name", b.name, sizeof b.name, true) ||
            !name_unique(w, t, b.name) || !pin(t, &b.pin) || !choice(t, "to", to, 2, &to_which) ||
            !choice(t, "pull", pulls, 3, &pull)) {
            return false;
        }
        // Two buttons on one line would fight; a LED and a button may share one (a lit button).
        for (size_t i = 0; i < w->n_buttons; i++) {
            if (w->buttons[i].pin.controller == b.pin.controller && w->buttons[i].pin.line == b.pin.line) {
                return fail(t.get("pin"), "button '%s' is on the pin of button '%s'", b.name, w->buttons[i].name);
            }
        }
        b.to_supply = to_which == 1;
        // pull is an index into pulls, translated here so that the words' order need not match the
        // SIM_PULL values.
        b.pull = (uint8_t)(pull == 1 ? SIM_PULL_UP : pull == 2 ? SIM_PULL_DOWN : SIM_PULL_NONE);
        // Without this key the button has no timed presses and moves only by control lines.
        if (const toml::node *presses = t.get("presses")) {
            const toml::array *list = presses->as_array();
            if (list == nullptr) {
                return fail(presses, "'presses' must be a list of [at_ms, hold_ms] pairs");
            }
            // The end of the previous press. After [100, 50] it is 150, so a press at 150 is
            // accepted and one at 149 refused. press_thread depends on this order, as it looks
            // only at each button's next press.
            uint64_t free_from = 0;
            for (const toml::node &p : *list) {
                const toml::array *pair = p.as_array();
                if (pair == nullptr || pair->size() != 2) {
                    return fail(&p, "a press is [at_ms, hold_ms]");
                }
                if (b.n_presses == SIM_WORLD_MAX_PRESSES) {
                    return fail(&p, "at most %d presses per button", SIM_WORLD_MAX_PRESSES);
                }
                sim_world_press_t press;
                if (!number(pair->get(0), "the time of a press", &press.at_ms) ||
                    !number(pair->get(1), "the length of a press", &press.hold_ms)) {
                    return false;
                }
                if (press.at_ms < free_from) {
                    return fail(&p, "presses must be in time order and not overlap");
                }
                free_from = (uint64_t)press.at_ms + press.hold_ms;
                b.presses[b.n_presses++] = press;
            }
        }
        w->buttons[w->n_buttons++] = b;
        return true;
    }

    // ---- bus parts ----

    // An integer in [lo, hi], or the default when absent.
    bool integer(const toml::table &t, const char *key, int64_t lo, int64_t hi, int64_t dflt, int64_t *out) {
        const toml::node *node = t.get(key);
        if (node == nullptr) {
            *out = dflt;
            return true;
        }
        const auto *i = node->as_integer();
        if (i == nullptr || i->get() < lo || i->get() > hi) {
            return fail(node, "'%s' must be a whole number from %lld to %lld", key, (long long)lo, (long long)hi);
        }
        *out = i->get();
        return true;
    }

    bool real(const toml::table &t, const char *key, double lo, double hi, double dflt, double *out) {
        const toml::node *node = t.get(key);
        *out = dflt;
        if (node == nullptr) {
            return true;
        }
        // TOML keeps integers and floats apart; taking both lets a file say 25 as well as 25.0.
        if (const auto *i = node->as_integer()) {
            *out = (double)i->get();
        } else if (const auto *f = node->as_floating_point()) {
            *out = f->get();
        } else {
            return fail(node, "'%s' must be a number from %g to %g", key, lo, hi);
        }
        // Written as a negated "inside" test so that nan, which TOML allows, is refused too: each
        // comparison with it is false.
        if (!(*out >= lo && *out <= hi)) {
            return fail(node, "'%s' must be a number from %g to %g", key, lo, hi);
        }
        return true;
    }

    // A list of at most max integers in [lo, hi].
    bool integers(const toml::table &t, const char *key, size_t max, int64_t lo, int64_t hi, int64_t *out, size_t *n) {
        *n = 0;
        const toml::node *node = t.get(key);
        if (node == nullptr) {
            return true;
        }
        const toml::array *list = node->as_array();
        // The length is checked before anything is stored, so out needs room for max values and no
        // more.
        if (list == nullptr || list->size() > max) {
            return fail(node, "'%s' must be a list of at most %u numbers", key, (unsigned)max);
        }
        for (const toml::node &item : *list) {
            const auto *i = item.as_integer();
            if (i == nullptr || i->get() < lo || i->get() > hi) {
                return fail(&item, "each of '%s' must be a whole number from %lld to %lld", key, (long long)lo,
                            (long long)hi);
            }
            out[(*n)++] = i->get();
        }
        return true;
    }

    bool registers(const toml::table &t, uint16_t max, sim_world_registers_t *r) {
        // 256 entries are enough for both callers, whose max is 256 or 128.
        int64_t size, list[256];
        size_t n;
        // size comes first because it bounds how many values may follow. Registers without a value
        // keep the zero the part was initialised with.
        if (!integer(t, "size", 1, max, max, &size) || !integers(t, "registers", (size_t)size, 0, 255, list, &n)) {
            return false;
        }
        r->size = (uint16_t)size;
        for (size_t i = 0; i < n; i++) {
            r->values[i] = (uint8_t)list[i];
        }
        // Here the numbers are register indexes, so the highest allowed is size - 1.
        if (!integers(t, "read_only", (size_t)size, 0, size - 1, list, &n)) {
            return false;
        }
        for (size_t i = 0; i < n; i++) {
            // One bit per register: register 10 sets bit 2 of byte 1.
            r->read_only[list[i] / 8] |= (uint8_t)(1u << (list[i] % 8));
        }
        return true;
    }

    // A pin that is a SoC line one of `masks` (one per controller) may use; *bus is narrowed to the
    // controllers that can take it.
    bool bus_pin(const toml::table &t, const char *key, const uint32_t *masks, size_t stride, size_t n_buses,
                 uint32_t *buses, sim_world_pin_t *out) {
        if (!pin(t, out, key)) {
            return false;
        }
        // Bit b of can says that bus controller b accepts this line in this role. A pin on another
        // GPIO controller leaves it 0 and is refused below.
        uint32_t can = 0;
        for (size_t b = 0; b < n_buses; b++) {
            // masks points at one field of the first element in an array of structs; stride, the
            // size of an element, leads to the same field of the next bus.
            uint32_t mask = *(const uint32_t *)((const char *)masks + b * stride);
            if (out->controller == DT_GPIO_GPIO0 && (mask >> out->line & 1)) {
                can |= 1u << b;
            }
        }
        // If sda fits only controller 0, buses is 1 afterwards; an scl that only controller 1 can
        // take has can = 2, nothing is left in common and the pin is refused.
        if ((*buses & can) == 0) {
            return fail(t.get(key), "'%s' is not a pin the controller of the other bus pins can use as %s",
                        t.get(key)->as_string()->get().c_str(), key);
        }
        *buses &= can;
        return true;
    }

    bool i2c_device(const toml::table &t, sim_world_t *w) {
        static const char *const kinds[] = {"registers", "climate"};
        // Bus parts have a limit of their own besides the one parts() applies to every kind.
        if (w->n_i2c_devices == SIM_WORLD_MAX_BUS_PARTS) {
            return fail(&t, "at most %d parts of kind 'i2c_device'", SIM_WORLD_MAX_BUS_PARTS);
        }
        sim_world_i2c_device_t d = {};
        size_t kind;
        int64_t address, serial;
        // Every controller is a candidate at first; sda and then scl strike out those that cannot
        // take them.
        uint32_t buses = ~0u;
        const size_t stride = sizeof(dt_i2c_bus_t);
        if (!only_keys(t, {"name", "kind", "sda", "scl", "address", "size", "registers", "read_only", "temperature",
                           "humidity", "serial"}) ||
            !text(t, "name", d.name, sizeof d.name, true) || !name_unique(w, t, d.name) ||
            !choice(t, "kind", kinds, 2, &kind) ||
            !bus_pin(t, "sda", &dt_i2c_buses[0].sda_pins, stride, DT_I2C_BUS_COUNT, &buses, &d.sda) ||
            !bus_pin(t, "scl", &dt_i2c_buses[0].scl_pins, stride, DT_I2C_BUS_COUNT, &buses, &d.scl) ||
            !integer(t, "address", 0x08, 0x77, -1, &address)) {
            return false;
        }
        // -1 was passed as the default, which no accepted address can be, so it means that the key
        // is absent.
        if (address < 0) {
            return fail(&t, "'address' is missing");
        }
        d.kind = kind == 0 ? SIM_PART_REGISTERS : SIM_PART_CLIMATE;
        d.address = (uint8_t)address;
        if (d.kind == SIM_PART_REGISTERS ? !registers(t, 256, &d.registers)
                                         : (!real(t, "temperature", -45, 130, 25, &d.temperature) ||
                                            !real(t, "humidity", 0, 100, 50, &d.humidity) ||
                                            !integer(t, "serial", 0, 0xffffffffll, 0x4b56a11e, &serial))) {
            return false;
        }
        d.serial = (uint32_t)serial;
        for (size_t i = 0; i < w->n_i2c_devices; i++) {
            const sim_world_i2c_device_t &o = w->i2c_devices[i];
            // The same address is allowed on other pins. Comparing the lines is enough, since
            // bus_pin admits only GPIO0.
            if (o.address == d.address && o.sda.line == d.sda.line && o.scl.line == d.scl.line) {
                return fail(t.get("address"), "'%s' answers at that address on those pins already", o.name);
            }
        }
        w->i2c_devices[w->n_i2c_devices++] = d;
        return true;
    }

    bool spi_device(const toml::table &t, sim_world_t *w) {
        static const char *const kinds[] = {"registers", "nor_flash"};
        if (w->n_spi_devices == SIM_WORLD_MAX_BUS_PARTS) {
            return fail(&t, "at most %d parts of kind 'spi_device'", SIM_WORLD_MAX_BUS_PARTS);
        }
        sim_world_spi_device_t d = {};
        size_t kind;
        int64_t mode, max_hz, size, pp, se, ce, id[3];
        size_t n_id;
        uint32_t buses = ~0u;
        const size_t stride = sizeof(dt_spi_bus_t);
        if (!only_keys(t, {"name", "kind", "sck", "mosi", "miso", "cs", "mode", "max_hz", "size", "registers",
                           "read_only", "jedec_id", "page_program_us", "sector_erase_us", "chip_erase_us"}) ||
            !text(t, "name", d.name, sizeof d.name, true) || !name_unique(w, t, d.name) ||
            !choice(t, "kind", kinds, 2, &kind) ||
            !bus_pin(t, "sck", &dt_spi_buses[0].sck_pins, stride, DT_SPI_BUS_COUNT, &buses, &d.sck) ||
            !bus_pin(t, "mosi", &dt_spi_buses[0].mosi_pins, stride, DT_SPI_BUS_COUNT, &buses, &d.mosi) ||
            !bus_pin(t, "miso", &dt_spi_buses[0].miso_pins, stride, DT_SPI_BUS_COUNT, &buses, &d.miso) ||
            !pin(t, &d.cs, "cs") || !integer(t, "mode", 0, 3, 0, &mode) ||
            !integer(t, "max_hz", 1, 100000000, 10000000, &max_hz)) {
            return false;
        }
        for (size_t i = 0; i < w->n_spi_devices; i++) {
            // Devices may share the clock and data pins; the chip select tells them apart and so
            // must differ. It can be on any controller, so both fields are compared.
            if (w->spi_devices[i].cs.controller == d.cs.controller && w->spi_devices[i].cs.line == d.cs.line) {
                return fail(t.get("cs"), "'%s' uses that chip select already", w->spi_devices[i].name);
            }
        }
        d.kind = kind == 0 ? SIM_PART_REGISTERS : SIM_PART_NOR_FLASH;
        d.mode = (uint8_t)mode;
        d.max_hz = (uint32_t)max_hz;
        // "size" counts registers for one kind and bytes of flash for the other, so each branch
        // reads it with its own limits and default.
        if (d.kind == SIM_PART_REGISTERS) {
            if (!registers(t, 128, &d.registers)) {
                return false;
            }
        } else {
            if (!integer(t, "size", 65536, 16777216, 2097152, &size) ||
                !integers(t, "jedec_id", 3, 0, 255, id, &n_id) ||
                !integer(t, "page_program_us", 0, 10000000, 700, &pp) ||
                !integer(t, "sector_erase_us", 0, 10000000, 45000, &se) ||
                !integer(t, "chip_erase_us", 0, 100000000, 2000000, &ce)) {
                return false;
            }
            // size & (size - 1) clears the lowest set bit, which leaves 0 only for a power of two:
            // 65536 passes, while 98304 leaves 65536 and is refused.
            if ((size & (size - 1)) != 0) {
                return fail(t.get("size"), "'size' must be a power of two");
            }
            // An absent or empty list has n_id 0 and selects the defaults below; one or two
            // numbers are refused.
            if (n_id != 0 && n_id != 3) {
                return fail(t.get("jedec_id"), "'jedec_id' is [maker, type, capacity]");
            }
            d.flash_size = (uint32_t)size;
            // For a power of two the count of trailing zero bits is its exponent: the default size
            // 2097152 is 2 to the 21st, so the default capacity byte is 21 (0x15).
            uint8_t capacity = (uint8_t)__builtin_ctz((uint32_t)size);
            d.jedec_id[0] = n_id ? (uint8_t)id[0] : 0xef;
            d.jedec_id[1] = n_id ? (uint8_t)id[1] : 0x40;
            d.jedec_id[2] = n_id ? (uint8_t)id[2] : capacity;
            d.page_program_us = (uint32_t)pp;
            d.sector_erase_us = (uint32_t)se;
            d.chip_erase_us = (uint32_t)ce;
        }
        w->spi_devices[w->n_spi_devices++] = d;
        return true;
    }

    // ---- displays ----

    bool display(const toml::table &t, sim_world_t *w) {
        // The index is cast to sim_display_model_t below, so this order must match the
        // enumeration.
        static const char *const models[] = {"tft240x240", "tft320x240", "oled128x128", "oled128x64"};
        if (w->n_displays == SIM_WORLD_MAX_DISPLAYS) {
            return fail(&t, "at most %d displays", SIM_WORLD_MAX_DISPLAYS);
        }
        sim_world_display_t d = {};
        size_t model;
        if (!only_keys(t, {"name", "model", "sck", "mosi", "cs", "dc", "reset", "sda", "scl", "address"}) ||
            !text(t, "name", d.name, sizeof d.name, true) || !name_unique(w, t, d.name) ||
            !choice(t, "model", models, 4, &model)) {
            return false;
        }
        d.model = (sim_display_model_t)model;
        // The only model wired by sda and scl; the others need a clock, mosi, chip select and dc
        // pin.
        if (d.model == SIM_DISPLAY_OLED128X64) {
            int64_t address;
            if (!pin(t, &d.sda, "sda") || !pin(t, &d.scl, "scl") || !integer(t, "address", 0x08, 0x77, 0x3C, &address)) {
                return false;
            }
            d.address = (uint8_t)address;
        } else {
            // pin() treats a missing key as an error, so the presence of the optional reset pin is
            // looked up first.
            d.has_reset = t.get("reset") != nullptr;
            if (!pin(t, &d.clock, "sck") || !pin(t, &d.mosi, "mosi") || !pin(t, &d.cs, "cs") || !pin(t, &d.dc, "dc") ||
                (d.has_reset && !pin(t, &d.reset, "reset"))) {
                return false;
            }
        }
        w->displays[w->n_displays++] = d;
        return true;
    }

    // Wi-Fi access points and the resolver's hosts.
    bool ipv4(const toml::table &t, const char *key, uint8_t out[4]) {
        char text[20];
        // this-> is needed because the local array text hides the member function.
        if (!this->text(t, key, text, sizeof text, true)) {
            return false;
        }
        unsigned a[4];
        char extra;
        if (sscanf(text, "%3u.%3u.%3u.%3u%c", &a[0], &a[1], &a[2], &a[3], &extra) != 4 || a[0] != 127 ||
            a[1] > 255 || a[2] > 255 || a[3] > 255) {
            return fail(t.get(key), "'%s' must be a dotted IPv4 address on 127.0.0.0/8", key);
        }
        for (int i = 0; i < 4; i++) {
            out[i] = (uint8_t)a[i];
        }
        return true;
    }

    bool access_point(const toml::table &t, sim_world_t *w) {
        static const char *const securities[] = {"open", "wep", "wpa", "wpa2", "wpa3", "enterprise"};
        static const char *const behaviours[] = {"accepts", "rejects", "absent", "silent", "drops"};
        sim_world_access_point_t ap = {};
        size_t security, behaviour;
        int64_t channel, rssi, network, drop_at;
        // The default for network is one more than the access points read so far, so without the
        // key the first gets 1 and the second 2.
        if (!only_keys(t, {"ssid", "security", "password", "channel", "rssi", "bssid", "behaviour", "drop_at_ms",
                           "network"}) ||
            !text(t, "ssid", ap.ssid, sizeof ap.ssid, true) || !choice(t, "security", securities, 6, &security) ||
            !text(t, "password", ap.password, sizeof ap.password, false) ||
            !integer(t, "channel", 1, 14, 6, &channel) || !integer(t, "rssi", -127, 0, -50, &rssi) ||
            !integer(t, "network", 1, 254, (int64_t)w->n_access_points + 1, &network) ||
            !choice(t, "behaviour", behaviours, 5, &behaviour) ||
            !integer(t, "drop_at_ms", 0, 86400000, 0, &drop_at)) {
            return false;
        }
        size_t pw = strlen(ap.password);
        if (security == SIM_AP_OPEN && pw != 0) {
            return fail(t.get("password"), "an open access point has no password");
        }
        // wep needs at least 5 characters and the other protected kinds 8, so one of 7 is accepted
        // for wep and refused for wpa2. A missing password has length 0 and is refused here as
        // well.
        if (security != SIM_AP_OPEN && (pw < 5 || (security != SIM_AP_WEP && pw < 8))) {
            // Without the key there is no value to point at, so the message gives the line of the
            // table.
            return fail(t.get("password") ? t.get("password") : &t,
                        "'password' of %s must be 8 to 64 characters (5 to 64 for wep)", securities[security]);
        }
        // Refuses either one without the other. The key's presence is tested and not its value, so
        // drop_at_ms = 0 counts as given.
        if ((behaviour == SIM_AP_DROPS) != (t.get("drop_at_ms") != nullptr)) {
            return fail(&t, "'drop_at_ms' goes with behaviour \"drops\" and only with it");
        }
        // The default address is built from the network and the position in the file, with byte 3
        // left zero: the first access point on network 1 gets 02:4b:56:00:01:01. The position in
        // the last byte keeps two on the same network apart.
        ap.bssid[0] = 0x02;  // locally administered
        ap.bssid[1] = 0x4b;
        ap.bssid[2] = 0x56;
        ap.bssid[4] = (uint8_t)network;
        ap.bssid[5] = (uint8_t)(w->n_access_points + 1);
        if (const toml::node *b = t.get("bssid")) {
            const auto *str = b->as_string();
            unsigned m[6];
            char extra;
            if (str == nullptr || sscanf(str->get().c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &m[0], &m[1], &m[2], &m[3],
                                         &m[4], &m[5], &extra) != 6) {
                return fail(b, "'bssid' must be six hex bytes, such as \"02:4b:56:00:01:01\"");
            }
            for (int i = 0; i < 6; i++) {
                ap.bssid[i] = (uint8_t)m[i];
            }
        }
        ap.security = (uint8_t)security;
        ap.channel = (uint8_t)channel;
        // The accepted range, -127 to 0, fits in an int8_t.
        ap.rssi = (int8_t)rssi;
        ap.network = (uint8_t)network;
        ap.behaviour = (uint8_t)behaviour;
        ap.drop_at_ms = (uint32_t)drop_at;
        w->access_points[w->n_access_points++] = ap;
        return true;
    }

    bool host(const toml::table &t, sim_world_t *w) {
        sim_world_host_t h = {};
        if (!only_keys(t, {"name", "address"}) || !text(t, "name", h.name, sizeof h.name, true) ||
            !ipv4(t, "address", h.address)) {
            return false;
        }
        for (size_t i = 0; i < w->n_hosts; i++) {
            // Host names do not depend on case, so names that differ only in it count as the same
            // host.
            if (strcasecmp(w->hosts[i].name, h.name) == 0) {
                return fail(t.get("name"), "host '%s' is listed already", h.name);
            }
        }
        w->hosts[w->n_hosts++] = h;
        return true;
    }

    // A serial line's pin: on the RP2350's own GPIO controller, where the UARTs are.
    bool uart_pin(const toml::table &t, const char *key, bool *has, sim_world_pin_t *out) {
        char name[SIM_WORLD_NAME_MAX];
        if (!text(t, key, name, sizeof name, false)) {
            return false;
        }
        *has = name[0] != '\0';
        if (*has && (!sim_world_find_pin(name, out) || out->controller != DT_GPIO_GPIO0)) {
            return fail(t.get(key), "no pin named '%s' on this board's GPIO0", name);
        }
        return true;
    }

    bool uart(const toml::table &t, sim_world_t *w) {
        static const char *const peers[] = {"pty", "loopback", "echo"};
        static const char *const parities[] = {"none", "odd", "even"};
        sim_world_uart_t u = {};
        size_t peer, parity;
        int64_t baudrate, bits, stop;
        if (!only_keys(t, {"name", "tx", "rx", "peer", "path", "baudrate", "bits", "parity", "stop"}) ||
            !text(t, "name", u.name, sizeof u.name, true) || !name_unique(w, t, u.name) ||
            !uart_pin(t, "tx", &u.has_tx, &u.tx) || !uart_pin(t, "rx", &u.has_rx, &u.rx) ||
            !choice(t, "peer", peers, 3, &peer) || !text(t, "path", u.path, sizeof u.path, false) ||
            !integer(t, "baudrate", 50, 10000000, 9600, &baudrate) || !integer(t, "bits", 5, 9, 8, &bits) ||
            !choice(t, "parity", parities, 3, &parity) || !integer(t, "stop", 1, 2, 1, &stop)) {
            return false;
        }
        u.baudrate = (uint32_t)baudrate;
        // peer and parity are stored as their index in the lists above, so those orders must match
        // the meaning their users give the numbers.
        u.peer = (sim_world_uart_peer_t)peer;
        u.bits = (uint8_t)bits;
        u.parity = (uint8_t)parity;
        u.stop = (uint8_t)stop;
        if (!u.has_tx && !u.has_rx) {
            return fail(&t, "uart '%s' needs a 'tx' or an 'rx' pin", u.name);
        }
        // A loopback takes bytes from one line and returns them on the other, so one pin is not
        // enough.
        if (u.peer == SIM_WORLD_UART_LOOPBACK && !(u.has_tx && u.has_rx)) {
            return fail(&t, "a loopback needs both 'tx' and 'rx'");
        }
        if (u.peer == SIM_WORLD_UART_PTY && u.path[0] == '\0') {
            return fail(&t, "a pty peer needs a 'path'");
        }
        // A path given to another peer would have no effect, so it is refused instead of ignored.
        if (u.peer != SIM_WORLD_UART_PTY && u.path[0] != '\0') {
            return fail(t.get("path"), "'path' is only for a pty peer");
        }
        for (size_t i = 0; i < w->n_uarts; i++) {
            const sim_world_uart_t &o = w->uarts[i];
            // tx is compared with tx and rx with rx. The line number is enough, since uart_pin
            // admits only GPIO0.
            if ((u.has_tx && o.has_tx && u.tx.line == o.tx.line) || (u.has_rx && o.has_rx && u.rx.line == o.rx.line)) {
                return fail(&t, "uart '%s' shares a line with uart '%s'", u.name, o.name);
            }
        }
        w->uarts[w->n_uarts++] = u;
        return true;
    }

    bool encoder(const toml::table &t, sim_world_t *w) {
        sim_world_encoder_t e = {};
        int64_t step_us, bounce;
        if (!only_keys(t, {"name", "a", "b", "turns", "step_us", "bounce"}) ||
            !text(t, "name", e.name, sizeof e.name, true) || !name_unique(w, t, e.name) ||
            !pin(t, &e.a, "a") || !pin(t, &e.b, "b") ||
            !integer(t, "step_us", 100, 1000000, 1000, &step_us) || !integer(t, "bounce", 0, 8, 0, &bounce)) {
            return false;
        }
        e.step_us = (uint32_t)step_us;
        if (e.a.controller == e.b.controller && e.a.line == e.b.line) {
            return fail(t.get("b"), "an encoder's 'a' and 'b' are two pins");
        }
        // Its contacts drive the lines: nothing else that drives them may share one.
        auto same = [](sim_world_pin_t x, sim_world_pin_t y) { return x.controller == y.controller && x.line == y.line; };
        // Only parts already in w are seen here, so buttons must have been read before encoders.
        for (const sim_world_pin_t &p : {e.a, e.b}) {
            for (size_t i = 0; i < w->n_buttons; i++) {
                if (same(p, w->buttons[i].pin)) {
                    return fail(&t, "encoder '%s' is on the pin of button '%s'", e.name, w->buttons[i].name);
                }
            }
            for (size_t i = 0; i < w->n_encoders; i++) {
                if (same(p, w->encoders[i].a) || same(p, w->encoders[i].b)) {
                    return fail(&t, "encoder '%s' is on a pin of encoder '%s'", e.name, w->encoders[i].name);
                }
            }
        }
        e.bounce = (uint8_t)bounce;
        if (const toml::node *turns = t.get("turns")) {
            const toml::array *list = turns->as_array();
            if (list == nullptr) {
                return fail(turns, "'turns' must be a list of [at_ms, steps] pairs");
            }
            // Equal times are accepted, as each encoder's thread makes its turns one after the
            // other and a second one simply follows the first.
            uint32_t last = 0;
            for (const toml::node &p : *list) {
                const toml::array *pair = p.as_array();
                // One pointer stands for three checks: it is null when the item is no list, does
                // not have two entries, or has a second entry that is not an integer.
                const toml::value<int64_t> *steps = pair != nullptr && pair->size() == 2 ? pair->get(1)->as_integer() : nullptr;
                if (steps == nullptr || steps->get() < -100000 || steps->get() > 100000) {
                    return fail(&p, "a turn is [at_ms, steps] with steps -100000 to 100000");
                }
                if (e.n_turns == SIM_WORLD_MAX_PRESSES) {
                    return fail(&p, "at most %d turns per encoder", SIM_WORLD_MAX_PRESSES);
                }
                // The 0 is a placeholder that number() fills in next.
                sim_world_turn_t turn = {0, (int32_t)steps->get()};
                if (!number(pair->get(0), "the time of a turn", &turn.at_ms)) {
                    return false;
                }
                if (turn.at_ms < last) {
                    return fail(&p, "turns must be in time order");
                }
                last = turn.at_ms;
                e.turns[e.n_turns++] = turn;
            }
        }
        w->encoders[w->n_encoders++] = e;
        return true;
    }

    // Each [[kind]] array is read by its kind's reader.
    bool parts(const toml::table &root, const char *kind, bool (reader::*read)(const toml::table &, sim_world_t *),
               sim_world_t *w, size_t *count) {
        const toml::node *node = root.get(kind);
        // A kind the file does not mention is simply absent from the world.
        if (node == nullptr) {
            return true;
        }
        const toml::array *list = node->as_array();
        if (list == nullptr) {
            return fail(node, "'%s' must be an array of tables ([[%s]])", kind, kind);
        }
        for (const toml::node &item : *list) {
            const toml::table *t = item.as_table();
            if (t == nullptr) {
                return fail(&item, "each '%s' must be a table", kind);
            }
            // count is the counter that read increments when it appends, so this test keeps each
            // append within the array.
            if (*count == SIM_WORLD_MAX_PARTS) {
                return fail(&item, "at most %d parts of kind '%s'", SIM_WORLD_MAX_PARTS, kind);
            }
            if (!(this->*read)(*t, w)) {
                return false;
            }
        }
        return true;
    }
};
}  // namespace

bool sim_world_find_pin(const char *name, sim_world_pin_t *pin) {
    // The board's own pin names take precedence over the general form tried below.
    for (const dt_board_pin_t &p : dt_board_pins) {
        if (strcmp(p.name, name) == 0) {
            *pin = {(uint8_t)p.controller, (uint8_t)p.line};
            return true;
        }
    }
    for (unsigned c = 0; c < DT_GPIO_CONTROLLER_COUNT; c++) {
        size_t n = strlen(dt_gpio_controllers[c].label);
        unsigned line;
        char extra;
        if (name[0] == 'P' && strncmp(name + 1, dt_gpio_controllers[c].label, n) == 0 && name[1 + n] == '_' &&
            strlen(name + 2 + n) == 2 && sscanf(name + 2 + n, "%2u%c", &line, &extra) == 1 &&
            line < dt_gpio_controllers[c].ngpios) {
            *pin = {(uint8_t)c, (uint8_t)line};
            return true;
        }
    }
    return false;
}

bool sim_world_parse(const char *path, const char *text, size_t len, sim_world_t *world, char *error,
                     size_t error_len) {
    *world = {};
    reader r = {path, error, error_len};
    toml::parse_result parsed = toml::parse(std::string_view(text, len), std::string_view(path));
    // With exceptions off a syntax error comes back in the result, which must be tested before
    // table() is used.
    if (!parsed) {
        const toml::parse_error &e = parsed.error();
        snprintf(error, error_len, "%s:%u: %.*s", path, (unsigned)e.source().begin.line,
                 (int)e.description().size(), e.description().data());
        return false;
    }
    const toml::table &root = parsed.table();
    // "button" is read before "encoder" because only the encoder reader checks for pins the two
    // share. For the tables, the order here and not the order in the file decides which fault is
    // reported first.
    if (!r.only_keys(root, {"record", "control", "led", "button", "i2c_device", "spi_device", "access_point", "host",
                            "uart", "encoder", "display"}) ||
        !r.text(root, "record", world->record_path, sizeof world->record_path, false) ||
        !r.text(root, "control", world->control_path, sizeof world->control_path, false) ||
        !r.parts(root, "led", &reader::led, world, &world->n_leds) ||
        !r.parts(root, "button", &reader::button, world, &world->n_buttons) ||
        !r.parts(root, "i2c_device", &reader::i2c_device, world, &world->n_i2c_devices) ||
        !r.parts(root, "spi_device", &reader::spi_device, world, &world->n_spi_devices) ||
        !r.parts(root, "access_point", &reader::access_point, world, &world->n_access_points) ||
        !r.parts(root, "host", &reader::host, world, &world->n_hosts) ||
        !r.parts(root, "uart", &reader::uart, world, &world->n_uarts) ||
        !r.parts(root, "encoder", &reader::encoder, world, &world->n_encoders) ||
        !r.parts(root, "display", &reader::display, world, &world->n_displays)) {
        return false;
    }
    return true;
}

void sim_world_default(sim_world_t *world) {
    *world = {};
    world->n_leds = 1;
    snprintf(world->leds[0].name, SIM_WORLD_NAME_MAX, "led");
    sim_world_find_pin("GP15", &world->leds[0].pin);
    world->leds[0].lit_when_high = true;
    world->n_buttons = 1;
    snprintf(world->buttons[0].name, SIM_WORLD_NAME_MAX, "button");
    // Everything else stays zero: no record file, no control FIFO, no timed presses, and a button
    // that closes to ground.
    sim_world_find_pin("GP14", &world->buttons[0].pin);
}
