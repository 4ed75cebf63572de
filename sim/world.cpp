// Running the world: LED observers that write the record, a thread that presses the buttons at their
// times on the board's clock, a thread that takes presses and turns from the control FIFO; the serial peers
// and encoders start their own (sim/world_uart.cpp, sim/world_encoder.cpp).
#include "sim/world.h"
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/kernel.h"
#include "sim/air.h"
#include "sim/board_time.h"
#include "sim/bus_parts.h"
#include "sim/display_panel.h"
#include "sim/gpio.h"
#include "sim/world_file.h"
#include "sim/world_encoder.h"
#include "sim/world_uart.h"

// Sets the described parts going on the simulated board. sim_world_start fills the static world
// from a file or the default, opens the record and the FIFO, wires the parts to their lines and
// last starts the threads for timed presses and control lines. Those threads read world without a
// lock, which relies on it staying unchanged once they run. LED observers share the record file,
// and record_lock keeps their lines whole.
static sim_world_t world;
static FILE *record;
static pthread_mutex_t record_lock = PTHREAD_MUTEX_INITIALIZER;

static void led_changed(void *ctx, unsigned controller, unsigned line, bool level) {
    const sim_world_led_t *led = (const sim_world_led_t *)ctx;
    // Without a record path in the world there is no file and changes are dropped.
    if (record == nullptr) {
        return;
    }
    pthread_mutex_lock(&record_lock);
    // One line per change, such as "1500 led on". For a LED lit when low, level false equals
    // lit_when_high false and so reads "on".
    fprintf(record, "%llu %s %s\n", (unsigned long long)k_cycle_get_64(), led->name,
            level == led->lit_when_high ? "on" : "off");
    // Hands the line to the system at once, so it is not lost in the stdio buffer if the process
    // ends abruptly.
    fflush(record);
    pthread_mutex_unlock(&record_lock);
}

static void wire_display(const sim_world_display_t *d) {
    sim_display_panel *panel;
    // -1 for both stands for a panel without a reset line.
    int reset_controller = d->has_reset ? d->reset.controller : -1, reset_line = d->has_reset ? d->reset.line : -1;
    switch (d->model) {
        case SIM_DISPLAY_TFT240X240:
            panel = sim_display_tft_new(d->name, 240, 240, 240, 320, 0, 80, d->clock.line, d->mosi.line,
                                        d->cs.controller, d->cs.line, d->dc.controller, d->dc.line, reset_controller,
                                        reset_line);
            break;
        case SIM_DISPLAY_TFT320X240:
            panel = sim_display_tft_new(d->name, 320, 240, 320, 240, 0, 0, d->clock.line, d->mosi.line,
                                        d->cs.controller, d->cs.line, d->dc.controller, d->dc.line, reset_controller,
                                        reset_line);
            break;
        case SIM_DISPLAY_OLED128X128:
            panel = sim_display_gray_oled_new(d->name, d->clock.line, d->mosi.line, d->cs.controller, d->cs.line,
                                              d->dc.controller, d->dc.line, reset_controller, reset_line);
            break;
        default:
            // The remaining model is the one on I2C, so only here are the address, sda and scl
            // filled in.
            panel = sim_display_mono_oled_new(d->name, d->address, d->sda.line, d->scl.line);
            break;
    }
    sim_display_add(panel);
}

static void press(const sim_world_button_t *b, bool down) {
    // Letting go removes the drive instead of driving the opposite level, so the pulls decide
    // where the line rests.
    sim_gpio_external_drive(b->pin.controller, b->pin.line,
                            !down ? SIM_DRIVE_NONE : b->to_supply ? SIM_DRIVE_HIGH : SIM_DRIVE_LOW);
}

// All timed presses of all buttons, in time order: each step finds the earliest pending edge.
static void *press_thread(void *) {
    // next[i] is the first press of button i not yet finished; down[i] tells whether its start has
    // been carried out.
    size_t next[SIM_WORLD_MAX_PARTS] = {};
    bool down[SIM_WORLD_MAX_PARTS] = {};
    for (;;) {
        int best = -1;
        uint64_t best_ms = 0;
        for (size_t i = 0; i < world.n_buttons; i++) {
            const sim_world_button_t &b = world.buttons[i];
            if (next[i] == b.n_presses) {
                continue;
            }
            const sim_world_press_t &p = b.presses[next[i]];
            // A press [1000, 50] gives two edges, down at 1000 ms and up at 1050 ms.
            uint64_t at = down[i] ? (uint64_t)p.at_ms + p.hold_ms : p.at_ms;
            // Strictly earlier, so at equal times the button listed first goes first.
            if (best < 0 || at < best_ms) {
                best = (int)i;
                best_ms = at;
            }
        }
        if (best < 0) {
            return nullptr;
        }
        sim_wait_until_us(best_ms * 1000);
        down[best] = !down[best];
        press(&world.buttons[best], down[best]);
        // A press is used up only by its release; until then the same entry supplies the time of
        // the up edge.
        if (!down[best]) {
            next[best]++;
        }
    }
}

static const sim_world_button_t *button_named(const char *name) {
    for (size_t i = 0; i < world.n_buttons; i++) {
        if (strcmp(world.buttons[i].name, name) == 0) {
            return &world.buttons[i];
        }
    }
    return nullptr;
}

static void control_line(const char *line) {
    char verb[16], name[SIM_WORLD_NAME_MAX];
    const sim_world_button_t *b;
    // A turn is carried out inside this call, so later control lines wait until it is done. A turn
    // of an unknown encoder comes back false and is reported below.
    if (sim_world_encoder_control(line)) {
        return;
    }
    if (sscanf(line, "%15s %31s", verb, name) == 2 && (b = button_named(name)) != nullptr &&
        (strcmp(verb, "press") == 0 || strcmp(verb, "release") == 0)) {
        press(b, verb[0] == 'p');
    } else {
        fprintf(stderr, "korvane-sim: control: not understood: %s\n", line);
    }
}

// Lines "press NAME", "release NAME" and "turn NAME STEPS"; others are reported on stderr and ignored. Read with read(2),
// not stdio: a thread blocked inside a stdio read holds that stream's lock, which exit() would wait for.
static void *control_thread(void *) {
    int fd = open(world.control_path, O_RDWR);  // also a writer, so that the FIFO never reads as ended
    if (fd < 0) {
        fprintf(stderr, "korvane-sim: control FIFO '%s': %s\n", world.control_path, strerror(errno));
        return nullptr;
    }
    char line[128];
    size_t len = 0;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c != '\n') {
            // Characters past the 127th are dropped, and the shortened line is still carried out
            // at its newline.
            if (len < sizeof line - 1) {
                line[len++] = c;
            }
            continue;
        }
        line[len] = '\0';
        len = 0;
        control_line(line);
    }
    return nullptr;
}

static bool start_thread(void *(*fn)(void *)) {
    pthread_t t;
    if (pthread_create(&t, nullptr, fn, nullptr) != 0) {
        return false;
    }
    pthread_detach(t);
    return true;
}

static bool read_world(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        fprintf(stderr, "korvane-sim: --world '%s': %s\n", path, strerror(errno));
        return false;
    }
    // Static to keep 256 KiB off the stack, so two calls must not overlap.
    static char text[256 * 1024];
    size_t len = fread(text, 1, sizeof text, f);
    // A full buffer cannot be told from a longer file, so a file of exactly this size is refused
    // as well.
    bool too_long = len == sizeof text;
    fclose(f);
    if (too_long) {
        fprintf(stderr, "korvane-sim: --world '%s': larger than %u bytes\n", path, (unsigned)sizeof text);
        return false;
    }
    char error[512];
    if (!sim_world_parse(path, text, len, &world, error, sizeof error)) {
        fprintf(stderr, "korvane-sim: %s\n", error);
        return false;
    }
    return true;
}

bool sim_world_start(const char *path, bool fresh_start) {
    if (path == nullptr) {
        sim_world_default(&world);
    } else if (!read_world(path)) {
        return false;
    }
    if (world.record_path[0] != '\0') {
        // A reset appends, which keeps the lines written before it.
        record = fopen(world.record_path, fresh_start ? "w" : "a");
        if (record == nullptr) {
            fprintf(stderr, "korvane-sim: record file '%s': %s\n", world.record_path, strerror(errno));
            return false;
        }
    }
    // A FIFO left by an earlier run is used again. It has to exist before control_thread opens it.
    if (world.control_path[0] != '\0' && mkfifo(world.control_path, 0600) != 0 && errno != EEXIST) {
        fprintf(stderr, "korvane-sim: control FIFO '%s': %s\n", world.control_path, strerror(errno));
        return false;
    }
    sim_air_start(&world);
    for (size_t i = 0; i < world.n_leds; i++) {
        // The observer's context points into the static world and so stays valid as long as the
        // process runs.
        sim_gpio_observe(world.leds[i].pin.controller, world.leds[i].pin.line, led_changed, &world.leds[i]);
    }
    for (size_t i = 0; i < world.n_buttons; i++) {
        sim_gpio_external_pull(world.buttons[i].pin.controller, world.buttons[i].pin.line,
                               (sim_pull_t)world.buttons[i].pull);
    }
    if (!sim_world_encoders_start(world.encoders, world.n_encoders)) {
        return false;
    }
    for (size_t i = 0; i < world.n_uarts; i++) {
        if (!sim_world_uart_start(&world.uarts[i], i)) {
            return false;
        }
    }
    for (size_t i = 0; i < world.n_displays; i++) {
        wire_display(&world.displays[i]);
    }
    sim_world_wire_buses(&world);
    // The threads start after the wiring, so no press reaches a line before its observers and
    // pulls are set. Without timed presses press_thread ends at once.
    return start_thread(press_thread) && (world.control_path[0] == '\0' || start_thread(control_thread));
}
