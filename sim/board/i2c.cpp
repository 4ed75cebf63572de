// The I2C driver (platform/i2c.h) over sim/i2c_bus.h: the configured speed per controller and the
// message list turned into the bus model's segments.
#include "platform/i2c.h"
#include "platform/errno_codes.h"
#include "sim/i2c_bus.h"

// Finds the bus number from a device's place in i2c_devices and uses it to pick the stored speed.
// i2c_configure only records that speed; i2c_transfer hands it to the bus model with the message
// list, so a change takes effect at the next transfer. Both buses start at 100 kHz without being
// configured.
#define I2C_DEVICE(i) {dt_i2c_buses[i].name, (uint8_t)(i), 0}
static_assert(DT_I2C_BUS_COUNT == 2, "one device entry per I2C controller of the board description");
const struct device i2c_devices[DT_I2C_BUS_COUNT] = {I2C_DEVICE(0), I2C_DEVICE(1)};

static uint32_t speed_hz[DT_I2C_BUS_COUNT] = {100000, 100000};

static int index_of(const struct device *dev) {
    if (dev < &i2c_devices[0] || dev >= &i2c_devices[DT_I2C_BUS_COUNT]) {
        return -1;
    }
    return (int)(dev - &i2c_devices[0]);
}

int i2c_configure(const struct device *dev, uint32_t dev_config) {
    int bus = index_of(dev);
    if (bus < 0) {
        return -ENODEV;
    }
    static const uint32_t hz[] = {0, 100000, 400000, 1000000};
    uint32_t speed = I2C_SPEED_GET(dev_config);
    // Controller mode, 7-bit addresses and speed codes 1 to 3 pass; code 2, for instance, stores
    // 400000. The table's entry for code 0 just keeps the indexes aligned.
    if (!(dev_config & I2C_MODE_CONTROLLER) || (dev_config & I2C_ADDR_10_BITS) || speed == 0 || speed > 3) {
        return -EINVAL;
    }
    speed_hz[bus] = hz[speed];
    return 0;
}

int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    int bus = index_of(dev);
    if (bus < 0) {
        return -ENODEV;
    }
    sim_i2c_segment_t segments[8];
    if (num_msgs == 0 || num_msgs > 8) {
        return -EINVAL;
    }
    // All messages are checked and converted before the bus model is called, so a bad one leaves
    // the bus untouched.
    for (uint8_t i = 0; i < num_msgs; i++) {
        if (msgs[i].flags & I2C_MSG_ADDR_10_BITS) {
            return -EINVAL;
        }
        segments[i] = {msgs[i].buf, msgs[i].len, (msgs[i].flags & I2C_MSG_READ) != 0,
                       (msgs[i].flags & I2C_MSG_RESTART) != 0, (msgs[i].flags & I2C_MSG_STOP) != 0};
    }
    return sim_i2c_transfer((unsigned)bus, speed_hz[bus], segments, num_msgs, addr);
}
