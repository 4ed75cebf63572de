// The world file's reader over toml++ (header-only, no exceptions): every refusal names the line of the
// value at fault. Pure: it only fills the description, so that it can be fuzzed.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include "sim/world_file.h"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string_view>
// The library's internal assertions are off in every build: one of them (parse_key's, on a table header
// such as "[[[") fires on input that its own error path reports properly, and as an optimiser assumption it
// would be undefined behaviour. The library's macros are fixed once its preprocessor header has run.
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT(expr) static_assert(true)
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>
#include "genhdr/board_dt.h"
#include "sim/gpio.h"

namespace {
struct reader {
    const char *path;
    char *error;
    size_t error_len;

    bool fail(const toml::node *at, const char *fmt, ...) __attribute__((format(printf, 3, 4))) {
        unsigned line = at != nullptr ? (unsigned)at->source().begin.line : 0;
        int n = snprintf(error, error_len, "%s:%u: ", path, line);
        if (n >= 0 && (size_t)n < error_len) {
            va_list ap;
            va_start(ap, fmt);
            vsnprintf(error + n, error_len - (size_t)n, fmt, ap);
            va_end(ap);
        }
        return false;
    }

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
        for (size_t i = 0; s != nullptr && i < n; i++) {
            if (s->get() == choices[i]) {
                *out = i;
                return true;
            }
        }
        char words[96] = "";
        for (size_t i = 0; i < n; i++) {
            snprintf(words + strlen(words), sizeof words - strlen(words), "%s\"%s\"", i ? " or " : "", choices[i]);
        }
        return fail(node, "'%s' must be %s", key, words);
    }

    bool pin(const toml::table &t, sim_world_pin_t *out) {
        char name[SIM_WORLD_NAME_MAX];
        if (!text(t, "pin", name, sizeof name, true)) {
            return false;
        }
        if (!sim_world_find_pin(name, out)) {
            return fail(t.get("pin"), "no pin named '%s' on this board", name);
        }
        return true;
    }

    bool only_keys(const toml::table &t, std::initializer_list<std::string_view> keys) {
        for (const auto &[k, v] : t) {
            bool known = false;
            for (std::string_view key : keys) {
                known = known || k.str() == key;
            }
            if (!known) {
                return fail(&v, "unknown key '%.*s'", (int)k.str().size(), k.str().data());
            }
        }
        return true;
    }

    bool name_unique(const sim_world_t *w, const toml::table &t, const char *name) {
        for (size_t i = 0; i < w->n_leds; i++) {
            if (strcmp(w->leds[i].name, name) == 0) {
                return fail(t.get("name"), "a part named '%s' exists already", name);
            }
        }
        for (size_t i = 0; i < w->n_buttons; i++) {
            if (strcmp(w->buttons[i].name, name) == 0) {
                return fail(t.get("name"), "a part named '%s' exists already", name);
            }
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
        if (!only_keys(t, {"name", "pin", "lit"}) || !text(t, "name", led.name, sizeof led.name, true) ||
            !name_unique(w, t, led.name) || !pin(t, &led.pin) || !choice(t, "lit", lit, 2, &which)) {
            return false;
        }
        led.lit_when_high = which == 0;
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
        b.pull = (uint8_t)(pull == 1 ? SIM_PULL_UP : pull == 2 ? SIM_PULL_DOWN : SIM_PULL_NONE);
        if (const toml::node *presses = t.get("presses")) {
            const toml::array *list = presses->as_array();
            if (list == nullptr) {
                return fail(presses, "'presses' must be a list of [at_ms, hold_ms] pairs");
            }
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

    bool named_pin(const toml::table &t, const char *key, sim_world_pin_t *out, bool required, bool *present) {
        char name[SIM_WORLD_NAME_MAX];
        if (!text(t, key, name, sizeof name, required)) {
            return false;
        }
        *present = name[0] != '\0';
        if (*present && !sim_world_find_pin(name, out)) {
            return fail(t.get(key), "no pin named '%s' on this board", name);
        }
        return true;
    }

    bool display(const toml::table &t, sim_world_t *w) {
        static const char *const models[] = {"tft240x240", "tft320x240", "oled128x128", "oled128x64"};
        sim_world_display_t d = {};
        size_t model;
        if (!only_keys(t, {"name", "model", "clock", "mosi", "cs", "dc", "reset", "sda", "scl", "address"}) ||
            !text(t, "name", d.name, sizeof d.name, true) || !name_unique(w, t, d.name) ||
            !choice(t, "model", models, 4, &model)) {
            return false;
        }
        d.model = (sim_display_model_t)model;
        bool present;
        if (d.model == SIM_DISPLAY_OLED128X64) {
            const toml::node *address = t.get("address");
            const auto *a = address != nullptr ? address->as_integer() : nullptr;
            if (address != nullptr && (a == nullptr || a->get() < 0x08 || a->get() > 0x77)) {
                return fail(address, "'address' must be a 7-bit address, 0x08 to 0x77");
            }
            d.address = a != nullptr ? (uint8_t)a->get() : 0x3C;
            if (!named_pin(t, "sda", &d.sda, true, &present) || !named_pin(t, "scl", &d.scl, true, &present)) {
                return false;
            }
        } else if (!named_pin(t, "clock", &d.clock, true, &present) || !named_pin(t, "mosi", &d.mosi, true, &present) ||
                   !named_pin(t, "cs", &d.cs, true, &present) || !named_pin(t, "dc", &d.dc, true, &present) ||
                   !named_pin(t, "reset", &d.reset, false, &d.has_reset)) {
            return false;
        }
        if (w->n_displays == SIM_WORLD_MAX_DISPLAYS) {
            return fail(&t, "at most %d displays", SIM_WORLD_MAX_DISPLAYS);
        }
        w->displays[w->n_displays++] = d;
        return true;
    }

    // Each [[kind]] array is read by its kind's reader.
    bool parts(const toml::table &root, const char *kind, bool (reader::*read)(const toml::table &, sim_world_t *),
               sim_world_t *w, size_t *count) {
        const toml::node *node = root.get(kind);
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
    if (!parsed) {
        const toml::parse_error &e = parsed.error();
        snprintf(error, error_len, "%s:%u: %.*s", path, (unsigned)e.source().begin.line,
                 (int)e.description().size(), e.description().data());
        return false;
    }
    const toml::table &root = parsed.table();
    if (!r.only_keys(root, {"record", "control", "led", "button", "display"}) ||
        !r.text(root, "record", world->record_path, sizeof world->record_path, false) ||
        !r.text(root, "control", world->control_path, sizeof world->control_path, false) ||
        !r.parts(root, "led", &reader::led, world, &world->n_leds) ||
        !r.parts(root, "button", &reader::button, world, &world->n_buttons) ||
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
    sim_world_find_pin("GP14", &world->buttons[0].pin);
}
