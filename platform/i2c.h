// I2C controllers in the RTOS's driver style: the board's controllers as devices, their speed and
// transfers as lists of messages to a 7-bit address. On the simulated board they are sim/i2c_bus.h's model.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/device_init.h"
#include "platform/gpio.h"

// The board's I2C controllers in the description's table order (dt_i2c_buses).
extern const struct device i2c_devices[DT_I2C_BUS_COUNT];

#define I2C_SPEED_STANDARD 1u   // 100 kHz
#define I2C_SPEED_FAST 2u       // 400 kHz
#define I2C_SPEED_FAST_PLUS 3u  // 1 MHz
#define I2C_SPEED_SHIFT 1u
#define I2C_SPEED_SET(speed) (((speed) << I2C_SPEED_SHIFT) & I2C_SPEED_MASK)
#define I2C_SPEED_MASK (0x7u << I2C_SPEED_SHIFT)
#define I2C_SPEED_GET(cfg) (((cfg) & I2C_SPEED_MASK) >> I2C_SPEED_SHIFT)
#define I2C_ADDR_10_BITS BIT(0)
#define I2C_MODE_CONTROLLER BIT(4)

#define I2C_MSG_WRITE 0u
#define I2C_MSG_READ BIT(0)
#define I2C_MSG_STOP BIT(1)
#define I2C_MSG_RESTART BIT(2)
#define I2C_MSG_ADDR_10_BITS BIT(3)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

// 0, or -EINVAL for a speed or mode the controller does not have, -ENODEV for no controller.
int i2c_configure(const struct device *dev, uint32_t dev_config);
// Sends the messages in order, a (repeated) start and the address before the first one and wherever the
// direction changes or I2C_MSG_RESTART asks; a stop after a message with I2C_MSG_STOP. Returns when the
// bus is done: 0, -EIO (no acknowledge, of the address or of a written byte), -EINVAL (a malformed list,
// a 10-bit or reserved address), -ENODEV (no controller).
int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
