// The electrical model of the GPIO lines: per line the firmware's mode and output latch, the world's drive
// and pull, and the resolved level; level changes go to the firmware as edge interrupts and to observers.
#include "sim/gpio.h"
#include <pthread.h>
#include <stdint.h>
#include "genhdr/board_dt.h"
#include "platform/sim_irq.h"

namespace {
// Works out each line's level from what the firmware and the outside world do to it, and reports
// changes. The functions that alter an input go through change_line(), which makes the change
// under the lock and calls update(); that resolves the level and, if it differs, tells the
// observers and raises the edge interrupt. Reads return the stored level. Observers run with the
// lock held, so they must not call functions here that take it.
constexpr unsigned MAX_OBSERVERS = 4;

// mode, latch, external and external_pull are the inputs of resolve(), and level is its last
// result. Observers fill the array from index 0 without gaps.
struct line_state {
    sim_gpio_mode_t mode;
    bool latch;
    sim_drive_t external;
    sim_pull_t external_pull;
    bool level;
    bool irq_rising, irq_falling;
    sim_gpio_observer_t observers[MAX_OBSERVERS];
    void *observer_ctx[MAX_OBSERVERS];
};
line_state lines[DT_GPIO_CONTROLLER_COUNT][32];
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
sim_gpio_edge_isr_t edge_isr;
unsigned contentions;
}  // namespace

bool sim_gpio_line_exists(unsigned controller, unsigned line) {
    return controller < DT_GPIO_CONTROLLER_COUNT && line < dt_gpio_controllers[controller].ngpios;
}

static sim_drive_t firmware_drive(const line_state &s) {
    if (!s.mode.connected || !s.mode.output) {
        return SIM_DRIVE_NONE;
    }
    // An open-drain output latched high lets go of the line, so the outside drive or a pull
    // decides its level.
    if (s.latch) {
        return s.mode.open_drain ? SIM_DRIVE_NONE : SIM_DRIVE_HIGH;
    }
    return SIM_DRIVE_LOW;
}

// Drives that oppose each other read low and count as contention. Otherwise a drive from either
// side beats the pulls. An open-drain line latched high with an external low reads low without
// contention, as the firmware is not driving it.
static bool resolve(line_state &s, bool *contended) {
    sim_drive_t ours = firmware_drive(s);
    *contended = ours != SIM_DRIVE_NONE && s.external != SIM_DRIVE_NONE && ours != s.external;
    if (*contended) {
        return false;
    }
    sim_drive_t strong = ours != SIM_DRIVE_NONE ? ours : s.external;
    if (strong != SIM_DRIVE_NONE) {
        return strong == SIM_DRIVE_HIGH;
    }
    // The firmware's pull counts only while the pin is connected, and then replaces the external
    // one. With no pull at all the line reads low.
    sim_pull_t pull = s.mode.connected && s.mode.pull != SIM_PULL_NONE ? s.mode.pull : s.external_pull;
    return pull == SIM_PULL_UP;
}

static void edge_trampoline(void *arg) {
    uintptr_t packed = (uintptr_t)arg;
    if (edge_isr) {
        edge_isr((unsigned)(packed >> 8) & 0xff, (unsigned)(packed >> 1) & 0x7f, packed & 1);
    }
}

// Called with the lock held after any change of the line's inputs.
static void update(unsigned controller, unsigned line) {
    line_state &s = lines[controller][line];
    bool contended;
    bool level = resolve(s, &contended);
    if (contended) {
        // Counted before the level is compared, so each further change made during a conflict adds
        // one, even when the level stays low.
        contentions++;
    }
    if (level == s.level) {
        return;
    }
    // Stored before anyone is told. Changes that leave the level as it was end above, without
    // observers or an interrupt.
    s.level = level;
    for (unsigned i = 0; i < MAX_OBSERVERS && s.observers[i]; i++) {
        s.observers[i](s.observer_ctx[i], controller, line, level);
    }
    if (edge_isr && (level ? s.irq_rising : s.irq_falling)) {
        sim_irq_raise(edge_trampoline, (void *)(uintptr_t)((controller << 8) | (line << 1) | (level ? 1 : 0)));
    }
}

// Applies one change to a line's inputs under the lock and resolves its level again.
template <typename Change>
static void change_line(unsigned controller, unsigned line, Change change) {
    // Requests for lines the board does not have are ignored, which also keeps the table index in
    // range.
    if (!sim_gpio_line_exists(controller, line)) {
        return;
    }
    pthread_mutex_lock(&lock);
    change(lines[controller][line]);
    update(controller, line);
    pthread_mutex_unlock(&lock);
}

void sim_gpio_configure(unsigned controller, unsigned line, sim_gpio_mode_t mode) {
    change_line(controller, line, [&](line_state &s) { s.mode = mode; });
}

// The latch is kept even while the line is not an output, and takes effect once
// sim_gpio_configure() makes it one.
void sim_gpio_write(unsigned controller, unsigned line, bool high) {
    change_line(controller, line, [&](line_state &s) { s.latch = high; });
}

void sim_gpio_external_drive(unsigned controller, unsigned line, sim_drive_t drive) {
    change_line(controller, line, [&](line_state &s) { s.external = drive; });
}

void sim_gpio_external_pull(unsigned controller, unsigned line, sim_pull_t pull) {
    change_line(controller, line, [&](line_state &s) { s.external_pull = pull; });
}

bool sim_gpio_read(unsigned controller, unsigned line) {
    if (!sim_gpio_line_exists(controller, line)) {
        return false;
    }
    pthread_mutex_lock(&lock);
    bool level = lines[controller][line].level;
    pthread_mutex_unlock(&lock);
    return level;
}

void sim_gpio_set_edge_isr(sim_gpio_edge_isr_t isr) { edge_isr = isr; }

// Applies to later changes only; the level the line already has raises nothing.
void sim_gpio_set_edge_interest(unsigned controller, unsigned line, bool rising, bool falling) {
    if (!sim_gpio_line_exists(controller, line)) {
        return;
    }
    pthread_mutex_lock(&lock);
    lines[controller][line].irq_rising = rising;
    lines[controller][line].irq_falling = falling;
    pthread_mutex_unlock(&lock);
}

void sim_gpio_observe(unsigned controller, unsigned line, sim_gpio_observer_t fn, void *ctx) {
    if (!sim_gpio_line_exists(controller, line)) {
        return;
    }
    pthread_mutex_lock(&lock);
    line_state &s = lines[controller][line];
    // Takes the first free slot, which lets update() stop at the first empty one. With all four
    // taken, the new observer is not registered.
    for (unsigned i = 0; i < MAX_OBSERVERS; i++) {
        if (!s.observers[i]) {
            s.observers[i] = fn;
            s.observer_ctx[i] = ctx;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
}

// The total over all lines.
unsigned sim_gpio_contentions(void) {
    pthread_mutex_lock(&lock);
    unsigned n = contentions;
    pthread_mutex_unlock(&lock);
    return n;
}
