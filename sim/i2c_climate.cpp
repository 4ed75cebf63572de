// A temperature and humidity sensor on I2C. A one-byte command starts a measurement (0xfd, 0xf6, 0xe0:
// high, medium, low repeatability, taking 8.3, 4.5, 1.7 ms) or asks for the serial number (0x89); 0x94
// resets it. The answer is read as six bytes: two data bytes and their CRC-8, twice (temperature then
// humidity, or the serial number's halves). While it measures, and when it has nothing to say, it does
// not acknowledge its address. Temperature = -45 + 175 * t / 65535 degrees C, humidity = -6 + 125 * h /
// 65535 % RH.
#include <math.h>
#include "platform/kernel.h"
#include "sim/bus_parts.h"

uint8_t sim_climate_crc8(const uint8_t *data, size_t len) {
    uint8_t crc = 0xff;
    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (uint8_t)(crc & 0x80 ? (crc << 1) ^ 0x31 : crc << 1);
        }
    }
    return crc;
}

namespace {
struct i2c_climate final : sim_i2c_target {
    const sim_world_i2c_device_t *d;
    uint8_t answer[6];
    bool has_answer = false;
    uint64_t ready_us = 0;
    size_t read_at = 0;
    size_t written = 0;

    static uint16_t raw(double value, double offset, double span) {
        double r = round((value + offset) * 65535.0 / span);
        return (uint16_t)(r < 0 ? 0 : r > 65535 ? 65535 : r);
    }
    void set_answer(uint16_t a, uint16_t b) {
        answer[0] = (uint8_t)(a >> 8);
        answer[1] = (uint8_t)a;
        answer[2] = sim_climate_crc8(answer, 2);
        answer[3] = (uint8_t)(b >> 8);
        answer[4] = (uint8_t)b;
        answer[5] = sim_climate_crc8(answer + 3, 2);
        has_answer = true;
        read_at = 0;
    }

    bool start(bool read) override {
        written = 0;
        if (!read) {
            return true;
        }
        if (k_cycle_get_64() < ready_us) {
            sim_bus_misuse(name, "read while measuring: not acknowledged");
            return false;
        }
        if (!has_answer) {
            sim_bus_misuse(name, "read with no command given: not acknowledged");
            return false;
        }
        return true;
    }
    bool write(uint8_t byte) override {
        if (written++ != 0) {
            sim_bus_misuse(name, "commands are one byte: 0x%02x not acknowledged", byte);
            return false;
        }
        uint64_t now = k_cycle_get_64();
        if (now < ready_us) {
            sim_bus_misuse(name, "command 0x%02x while measuring: not acknowledged", byte);
            return false;
        }
        uint32_t duration_us = byte == 0xfd ? 8300 : byte == 0xf6 ? 4500 : byte == 0xe0 ? 1700 : 0;
        if (duration_us != 0) {
            set_answer(raw(d->temperature, 45, 175), raw(d->humidity, 6, 125));
            ready_us = now + duration_us;
        } else if (byte == 0x89) {
            set_answer((uint16_t)(d->serial >> 16), (uint16_t)d->serial);
        } else if (byte == 0x94) {
            has_answer = false;
            ready_us = now + 1000;
        } else {
            sim_bus_misuse(name, "unknown command 0x%02x: not acknowledged", byte);
            return false;
        }
        return true;
    }
    uint8_t read(bool last) override {
        if (read_at >= sizeof answer) {
            sim_bus_misuse(name, "read past the six answer bytes");
            has_answer = !last && has_answer;
            return 0xff;
        }
        uint8_t value = answer[read_at++];
        if (last) {
            has_answer = false;  // an answer is read once
        }
        return value;
    }
    void stop() override {}
};
}  // namespace

sim_i2c_target *sim_i2c_climate_new(const sim_world_i2c_device_t *d) {
    i2c_climate *t = new i2c_climate();
    sim_i2c_target_wire(t, d);
    t->d = d;
    return t;
}
