// The SPI driver (platform/spi.h) over sim/spi_bus.h: buffer sets flattened into frames, the driver's
// own chip select, and signalled transfers that deliver the received words and raise the signal when
// the bus time is up (a timer in interrupt context), unless cancelled first.
#include "platform/spi.h"
#include <stdlib.h>
#include <string.h>
#include "platform/errno_codes.h"
#include "sim/i2c_bus.h"
#include "sim/spi_bus.h"

// Runs a transfer in three steps: run checks it, flattens the transmit set and exchanges it on the
// bus model at once; the bus time then passes; deliver copies the staged reply to the caller.
// spi_transceive waits out the time itself, while spi_transceive_signal starts a timer whose
// handler, transfer_done, delivers and raises the signal. A controller's state holds one transfer
// at a time, and running decides whether transfer_done or spi_cancel gets to finish a signalled
// one.
#define SPI_DEVICE(i) {dt_spi_buses[i].name, (uint8_t)(i), 0}
static_assert(DT_SPI_BUS_COUNT == 2, "one device entry per SPI controller of the board description");
const struct device spi_devices[DT_SPI_BUS_COUNT] = {SPI_DEVICE(0), SPI_DEVICE(1)};

namespace {
struct controller {
    bool running;  // a signalled transfer is under way (changed only with interrupts masked)
    // Received frames, held back until the bus time is up. Owned by this struct and freed by
    // deliver, by a failed exchange or by spi_cancel.
    uint8_t *staged;
    size_t staged_len;
    // Copies of the caller's buffer descriptors; the memory they point to must stay valid until
    // delivery.
    struct spi_buf rx[4];
    size_t n_rx;
    // Kept as a pointer, so the caller's config must outlive a signalled transfer.
    const struct spi_config *config;
    struct k_poll_signal *signal;
    struct k_timer timer;
    bool timer_ready;
};
controller controllers[DT_SPI_BUS_COUNT];
}  // namespace

static int index_of(const struct device *dev) {
    if (dev < &spi_devices[0] || dev >= &spi_devices[DT_SPI_BUS_COUNT]) {
        return -1;
    }
    return (int)(dev - &spi_devices[0]);
}

static size_t set_len(const struct spi_buf_set *set) {
    size_t n = 0;
    for (size_t i = 0; set != nullptr && i < set->count; i++) {
        n += set->buffers[i].len;
    }
    return n;
}

static void chip_select(const struct spi_config *config, bool active) {
    // With SPI_HOLD_ON_CS a request to release the line is ignored, so the device stays selected
    // after the transfer.
    if (config->cs.gpio.port != nullptr && (active || !(config->operation & SPI_HOLD_ON_CS))) {
        gpio_pin_set(config->cs.gpio.port, config->cs.gpio.pin, active);
    }
}

// Scatters the received frames into the receive set and frees the staging buffer.
static void deliver(controller &c) {
    size_t at = 0;
    for (size_t i = 0; i < c.n_rx; i++) {
        // A null buffer skips its bytes: with lengths 2 (null) and 4, the second buffer gets
        // staged bytes 2 to 5.
        if (c.rx[i].buf != nullptr) {
            memcpy(c.rx[i].buf, c.staged + at, c.rx[i].len);
        }
        at += c.rx[i].len;
    }
    free(c.staged);
    c.staged = nullptr;
}

// Checks the configuration and the sets, runs the frames on the bus and stages what came back.
// Returns the bus time in microseconds, or a negative errno.
static int64_t run(int bus, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs, controller &c) {
    unsigned bits = SPI_WORD_SIZE_GET(config->operation);
    // Words above 8 bits take two bytes, so 6 bytes of 12-bit words make 3 frames, and 5 bytes are
    // refused below.
    size_t frame_bytes = bits > 8 ? 2 : 1;
    if ((config->operation & (SPI_OP_MODE_SLAVE | SPI_MODE_LOOP | SPI_TRANSFER_LSB)) || bits < 4 || bits > 16 ||
        config->frequency == 0 || (rx_bufs != nullptr && rx_bufs->count > 4)) {
        return -EINVAL;
    }
    size_t tx_len = set_len(tx_bufs), rx_len = set_len(rx_bufs);
    size_t len = tx_len > rx_len ? tx_len : rx_len;
    if (len % frame_bytes != 0) {
        return -EINVAL;
    }
    // The zero fill is what goes out for null transmit buffers and for the tail when more is
    // received than sent. The extra byte keeps the allocation size above zero for an empty
    // transfer.
    uint8_t *tx = (uint8_t *)calloc(len + 1, 1);
    c.staged = (uint8_t *)calloc(len + 1, 1);
    size_t at = 0;
    for (size_t i = 0; tx_bufs != nullptr && i < tx_bufs->count; i++) {
        if (tx_bufs->buffers[i].buf != nullptr) {
            memcpy(tx + at, tx_bufs->buffers[i].buf, tx_bufs->buffers[i].len);
        }
        at += tx_bufs->buffers[i].len;
    }
    c.n_rx = rx_bufs != nullptr ? rx_bufs->count : 0;
    for (size_t i = 0; i < c.n_rx; i++) {
        c.rx[i] = rx_bufs->buffers[i];
    }
    chip_select(config, true);
    // CPOL is bit 1 and CPHA bit 0, giving the SPI modes 0 to 3.
    uint8_t mode = (uint8_t)(((config->operation & SPI_MODE_CPOL) ? 2 : 0) | ((config->operation & SPI_MODE_CPHA) ? 1 : 0));
    int64_t us = sim_spi_exchange((unsigned)bus, config->frequency, mode, bits, tx, c.staged, len / frame_bytes);
    free(tx);
    if (us < 0) {
        chip_select(config, false);
        free(c.staged);
        c.staged = nullptr;
    }
    return us;
}

// The controller's index, or -ENODEV, or -EBUSY while a signalled transfer runs on it.
static int idle_index(const struct device *dev) {
    int bus = index_of(dev);
    if (bus >= 0 && __atomic_load_n(&controllers[bus].running, __ATOMIC_ACQUIRE)) {
        return -EBUSY;
    }
    return bus < 0 ? -ENODEV : bus;
}

int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs) {
    int bus = idle_index(dev);
    if (bus < 0) {
        return bus;
    }
    controller &c = controllers[bus];
    // Taken before run, so that the time the exchange itself takes counts towards the bus time.
    uint64_t start = k_cycle_get_64();
    int64_t us = run(bus, config, tx_bufs, rx_bufs, c);
    if (us < 0) {
        return (int)us;
    }
    sim_bus_wait_until(start + (uint64_t)us);
    deliver(c);
    chip_select(config, false);
    return 0;
}

static void transfer_done(struct k_timer *timer) {
    controller &c = *(controller *)k_timer_user_data_get(timer);
    // A cancel may have come first; the staging buffer is then no longer this handler's to touch.
    if (!c.running) {
        return;
    }
    deliver(c);
    chip_select(c.config, false);
    c.running = false;
    k_poll_signal_raise(c.signal, 0);
}

int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig) {
    int bus = idle_index(dev);
    if (bus < 0) {
        return bus;
    }
    controller &c = controllers[bus];
    if (!c.timer_ready) {
        k_timer_init(&c.timer, transfer_done, nullptr);
        k_timer_user_data_set(&c.timer, &c);
        c.timer_ready = true;
    }
    int64_t us = run(bus, config, tx_bufs, rx_bufs, c);
    if (us < 0) {
        return (int)us;
    }
    c.config = config;
    c.signal = sig;
    // Masking interrupts makes setting running and starting the timer one step for the interrupt
    // handler.
    unsigned key = irq_lock();
    c.running = true;
    k_timer_start(&c.timer, K_USEC(us), K_NO_WAIT);
    irq_unlock(key);
    return 0;
}

int spi_cancel(const struct device *dev) {
    int bus = index_of(dev);
    if (bus < 0) {
        return -ENODEV;
    }
    controller &c = controllers[bus];
    unsigned key = irq_lock();
    bool was_running = c.running;
    if (was_running) {
        c.running = false;
        k_timer_stop(&c.timer);
    }
    irq_unlock(key);
    if (!was_running) {
        return -EALREADY;
    }
    // The received data is dropped and the signal is not raised.
    free(c.staged);
    c.staged = nullptr;
    chip_select(c.config, false);
    return 0;
}

int spi_release(const struct device *dev, const struct spi_config *config) {
    if (index_of(dev) < 0) {
        return -ENODEV;
    }
    chip_select(config, false);
    return 0;
}
