// The I2C bus model: routing by function select, the conditions and bytes of a transfer handed to the
// addressed targets, the bus time it takes, and the checks of what a controller must not send.
#include "sim/i2c_bus.h"
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include "genhdr/board_dt.h"
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/pinctrl.h"
#include "platform/sim_clock.h"
#include "sim/board_time.h"
#include "sim/pinmux.h"

namespace {
constexpr size_t MAX_TARGETS = 32;
sim_i2c_target *targets[MAX_TARGETS];
size_t n_targets;
pthread_mutex_t bus_lock = PTHREAD_MUTEX_INITIALIZER;  // one transfer at a time on all buses
}  // namespace

void sim_bus_misuse(const char *who, const char *fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "korvane-sim: %s: %s\n", who, text);
}

void sim_bus_wait_until(uint64_t at_us) {
    if (!sim_clock_is_virtual()) {
        sim_wait_until_us(at_us);
    }
}

void sim_i2c_attach(sim_i2c_target *target) {
    pthread_mutex_lock(&bus_lock);
    if (n_targets < MAX_TARGETS) {
        targets[n_targets++] = target;
    }
    pthread_mutex_unlock(&bus_lock);
}

// The target answering `address` on the lines routed to the controller (wired-AND: the first that
// acknowledges is the one that drives reads; the world file refuses two at one address and pins).
static sim_i2c_target *find(int sda, int scl, uint8_t address) {
    for (size_t i = 0; i < n_targets; i++) {
        if (targets[i]->sda_line == sda && targets[i]->scl_line == scl && targets[i]->address == address) {
            return targets[i];
        }
    }
    return nullptr;
}

static const char *bus_name(unsigned bus) { return dt_i2c_buses[bus].name; }

int sim_i2c_transfer(unsigned bus, uint32_t hz, const sim_i2c_segment_t *segments, size_t n, uint16_t address) {
    if (bus >= DT_I2C_BUS_COUNT) {
        return -ENODEV;
    }
    int sda = sim_pinmux_routed(dt_i2c_buses[bus].sda_pins, RP2_PINCTRL_FUNC_I2C);
    int scl = sim_pinmux_routed(dt_i2c_buses[bus].scl_pins, RP2_PINCTRL_FUNC_I2C);
    if (sda < 0 || scl < 0) {
        sim_bus_misuse(bus_name(bus), "transfer with no SDA/SCL line routed to the controller");
        return -ENODEV;
    }
    if (n == 0 || address > 0x7f) {
        sim_bus_misuse(bus_name(bus), n == 0 ? "transfer of no messages" : "address 0x%x is not 7-bit", address);
        return -EINVAL;
    }
    if ((address & 0x78) == 0 || (address & 0x78) == 0x78) {
        sim_bus_misuse(bus_name(bus), "address 0x%02x is reserved", address);
    }
    if (hz == 0 || hz > 1000000) {
        sim_bus_misuse(bus_name(bus), "clock of %u Hz", (unsigned)hz);
        return -EINVAL;
    }
    for (size_t i = 0; i < n; i++) {
        if (segments[i].read && segments[i].len == 0) {
            sim_bus_misuse(bus_name(bus), "read of 0 bytes (a read must take at least one byte)");
            return -EINVAL;
        }
    }
    if (!segments[n - 1].stop) {
        sim_bus_misuse(bus_name(bus), "transfer ends without a stop: the bus stays held");
    }
    pthread_mutex_lock(&bus_lock);
    uint64_t start_us = k_cycle_get_64();
    uint64_t clocks = 0;
    int result = 0;
    bool in_transaction = false, last_read = false;
    sim_i2c_target *target = nullptr;
    for (size_t i = 0; i < n && result == 0; i++) {
        const sim_i2c_segment_t &seg = segments[i];
        if (!in_transaction || seg.restart || seg.read != last_read) {
            clocks += 1 + 9;  // (repeated) start, address byte and its acknowledge
            target = find(sda, scl, (uint8_t)address);
            if (target == nullptr || !target->start(seg.read)) {
                result = -EIO;
                target = nullptr;
                break;
            }
            in_transaction = true;
            last_read = seg.read;
        }
        for (uint32_t j = 0; j < seg.len; j++) {
            clocks += 9;
            if (seg.read) {
                seg.buf[j] = target->read(j + 1 == seg.len && (seg.stop || i + 1 == n));
            } else if (!target->write(seg.buf[j])) {
                result = -EIO;
                break;
            }
        }
        if (seg.stop && result == 0) {
            clocks += 1;
            target->stop();
            in_transaction = false;
        }
    }
    if (result != 0) {
        clocks += 1;  // the controller gives up with a stop
        if (target != nullptr) {
            target->stop();
        }
    }
    pthread_mutex_unlock(&bus_lock);
    sim_bus_wait_until(start_us + (clocks * 1000000u + hz - 1) / hz);
    return result;
}
