// SPI controllers in the RTOS's driver style: the board's controllers as devices, a configuration record
// per peripheral (clock, mode, word size, an optional GPIO chip select) and transfers of buffer sets,
// blocking or signalled on completion. On the simulated board they are sim/spi_bus.h's model.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/device_init.h"
#include "platform/gpio.h"
#include "platform/kernel.h"

// The board's SPI controllers in the description's table order (dt_spi_buses).
extern const struct device spi_devices[DT_SPI_BUS_COUNT];

typedef uint16_t spi_operation_t;
#define SPI_OP_MODE_MASTER 0u
#define SPI_OP_MODE_SLAVE BIT(0)
#define SPI_MODE_CPOL BIT(1)
#define SPI_MODE_CPHA BIT(2)
#define SPI_MODE_LOOP BIT(3)
#define SPI_TRANSFER_MSB 0u
#define SPI_TRANSFER_LSB BIT(4)
#define SPI_WORD_SIZE_SHIFT 5u
#define SPI_WORD_SIZE_MASK (0x3fu << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SET(bits) ((spi_operation_t)((bits) << SPI_WORD_SIZE_SHIFT))
#define SPI_WORD_SIZE_GET(op) (((op) & SPI_WORD_SIZE_MASK) >> SPI_WORD_SIZE_SHIFT)
#define SPI_HOLD_ON_CS BIT(12)
#define SPI_CS_ACTIVE_HIGH BIT(14)

struct gpio_dt_spec {
    const struct device *port;  // null: no line
    gpio_pin_t pin;
    gpio_flags_t dt_flags;
};
// A chip select the driver drives around each transfer; no port: the caller selects the peripheral.
struct spi_cs_control {
    struct gpio_dt_spec gpio;
    uint32_t delay;  // microseconds between selecting and the first clock
};
struct spi_config {
    uint32_t frequency;
    spi_operation_t operation;
    uint16_t slave;
    struct spi_cs_control cs;
    uint16_t word_delay;
};

struct spi_buf {
    void *buf;  // null in a transmit set: send zero words; in a receive set: discard
    size_t len;
};
struct spi_buf_set {
    const struct spi_buf *buffers;
    size_t count;
};

// One word per frame of the configured size (1 byte for 4-8 bits, 2 bytes for 9-16), as many frames as
// the longer set holds. 0, or -EINVAL (a configuration the controller cannot make, sets whose buffers
// are not whole words), -EBUSY (a signalled transfer is still running), -ENODEV.
int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs);
// Starts the same transfer and returns: the controller reads and writes the buffers until it raises sig
// with the result, so they must stay until then or until spi_cancel() returns.
int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig);
// Stops a signalled transfer: once it returns the controller touches none of its buffers and will not
// raise its signal. 0, or -EALREADY when none was running.
int spi_cancel(const struct device *dev);
int spi_release(const struct device *dev, const struct spi_config *config);
