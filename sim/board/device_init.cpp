// device_init for the bus controllers of the simulated board: each comes up once per power-on.
#include "platform/device_init.h"
#include "platform/errno_codes.h"
#include "platform/i2c.h"
#include "platform/spi.h"
#include "platform/uart.h"

// Finds a slot for each bus controller from where the device pointer lies in the driver tables,
// and marks it on first use so that later calls get -EALREADY.
static bool up[DT_I2C_BUS_COUNT + DT_SPI_BUS_COUNT + DT_UART_BUS_COUNT];

int device_init(const struct device *dev) {
    size_t slot;
    if (dev >= &i2c_devices[0] && dev < &i2c_devices[DT_I2C_BUS_COUNT]) {
        slot = (size_t)(dev - i2c_devices);
    } else if (dev >= &spi_devices[0] && dev < &spi_devices[DT_SPI_BUS_COUNT]) {
        // I2C slots come first: with two I2C buses, SPI device 1 gets slot 2 + 1 = 3.
        slot = DT_I2C_BUS_COUNT + (size_t)(dev - spi_devices);
    } else if (dev >= &uart_devices[0] && dev < &uart_devices[DT_UART_BUS_COUNT]) {
        slot = DT_I2C_BUS_COUNT + DT_SPI_BUS_COUNT + (size_t)(dev - uart_devices);
    } else {
        return -ENODEV;
    }
    if (up[slot]) {
        return -EALREADY;
    }
    up[slot] = true;
    return 0;
}
