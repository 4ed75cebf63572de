// The SPI bus model: routing by function select, selection by the chip-select lines, frames handed to
// the selected targets (a mode or clock the device does not take is logged and garbles its frames).
#include "sim/spi_bus.h"
#include <pthread.h>
#include "genhdr/board_dt.h"
#include "platform/errno_codes.h"
#include "platform/pinctrl.h"
#include "sim/gpio.h"
#include "sim/i2c_bus.h"
#include "sim/pinmux.h"

namespace {
// Passes SPI frames between a controller and the simulated devices on its pins. Attaching stores a
// target in a shared table and registers an observer on its chip-select line, so edges reach it
// apart from any transfer. An exchange looks up the bus's routed lines, picks the matching targets
// once, runs the frames through them in order, and returns the computed bus time without waiting
// for it.
constexpr size_t MAX_TARGETS = 32;
sim_spi_target *targets[MAX_TARGETS];
size_t n_targets;
pthread_mutex_t bus_lock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

// Runs with the GPIO model's lock held: records the edge and tells the target, nothing more.
static void cs_changed(void *ctx, unsigned controller, unsigned line, bool level) {
    sim_spi_target *t = (sim_spi_target *)ctx;
    // A repeated level is dropped, so a target sees only real edges and, for instance, does not
    // finish a command twice.
    if (t->selected == !level) {
        return;
    }
    t->selected = !level;
    t->select(!level);
}

void sim_spi_attach(sim_spi_target *target) {
    pthread_mutex_lock(&bus_lock);
    if (n_targets < MAX_TARGETS) {
        targets[n_targets++] = target;
        // Set before observing, so that a high level then counts as no change.
        target->selected = false;
        sim_gpio_observe(target->cs_controller, target->cs_line, cs_changed, target);
        sim_gpio_external_pull(target->cs_controller, target->cs_line, SIM_PULL_UP);
    }
    pthread_mutex_unlock(&bus_lock);
}

int64_t sim_spi_exchange(unsigned bus, uint32_t hz, uint8_t mode, unsigned bits, const uint8_t *tx, uint8_t *rx,
                         size_t n_frames) {
    if (bus >= DT_SPI_BUS_COUNT) {
        return -ENODEV;
    }
    const dt_spi_bus_t &b = dt_spi_buses[bus];
    int sck = sim_pinmux_routed(b.sck_pins, RP2_PINCTRL_FUNC_SPI);
    int mosi = sim_pinmux_routed(b.mosi_pins, RP2_PINCTRL_FUNC_SPI);
    int miso = sim_pinmux_routed(b.miso_pins, RP2_PINCTRL_FUNC_SPI);
    if (sck < 0) {
        sim_bus_misuse(b.name, "transfer with no clock line routed to the controller");
        return -ENODEV;
    }
    // The bus time below divides by hz.
    if (hz == 0) {
        sim_bus_misuse(b.name, "transfer with a clock of 0 Hz");
        return -EINVAL;
    }
    size_t frame_bytes = bits > 8 ? 2 : 1;
    // Held across the whole transfer, so transfers on all buses run one at a time and a target's
    // exchange must not call back into this one.
    pthread_mutex_lock(&bus_lock);
    sim_spi_target *chosen[MAX_TARGETS];
    size_t n_chosen = 0;
    for (size_t i = 0; i < n_targets; i++) {
        sim_spi_target *t = targets[i];
        if (t->sck_line != sck || sim_gpio_read(t->cs_controller, t->cs_line)) {
            continue;
        }
        if (t->mode != mode) {
            sim_bus_misuse(t->name, "clocked in mode %u, but the device uses mode %u", mode, t->mode);
        }
        if (hz > t->max_hz) {
            sim_bus_misuse(t->name, "clocked at %u Hz, above its %u Hz", (unsigned)hz, (unsigned)t->max_hz);
        }
        if (bits != 8) {
            sim_bus_misuse(t->name, "%u-bit frames to a device of 8-bit frames", bits);
        }
        chosen[n_chosen++] = t;
    }
    if (n_chosen > 1) {
        sim_bus_misuse(b.name, "%u devices selected at once: their outputs fight", (unsigned)n_chosen);
    }
    for (size_t f = 0; f < n_frames; f++) {
        uint8_t out = tx != nullptr ? tx[f * frame_bytes] : 0;
        uint8_t in = 0xff;  // MISO idles high when nothing drives it
        for (size_t i = 0; i < n_chosen; i++) {
            sim_spi_target *t = chosen[i];
            bool garbled = t->mode != mode;
            // An unrouted MOSI is negative and matches no target, which then reads 0xff.
            uint8_t seen = t->mosi_line == mosi ? out : 0xff;
            // A wrong mode shifts the byte by one bit: 0x9f arrives as 0xcf.
            uint8_t answer = t->exchange(garbled ? (uint8_t)(seen >> 1 | 0x80) : seen);
            // Answers are ANDed, so a low bit wins: 0xf0 and 0x3c give 0x30.
            if (t->miso_line == miso) {
                in &= garbled ? (uint8_t)(answer << 1 | 1) : answer;
            }
        }
        if (rx != nullptr) {
            rx[f * frame_bytes] = in;
            if (frame_bytes == 2) {
                rx[f * frame_bytes + 1] = 0;
            }
        }
    }
    pthread_mutex_unlock(&bus_lock);
    uint64_t clocks = (uint64_t)n_frames * bits;
    // Rounds up to whole microseconds: 3 frames of 8 bits at 10 MHz take 2.4, returned as 3.
    return (int64_t)((clocks * 1000000u + hz - 1) / hz);
}
