// busio.SPI over the SPI driver: controllers allocated by their pins through the broker (or wrapped from
// the board description), two configuration records (so a changed setting never edits the one a driver
// may still hold), the lock, and transfers that poll for completion while background work runs; a
// pending Ctrl-C cancels the transfer before its buffers can be let go.
#include "shared-bindings/busio/SPI.h"
#include <string.h>
#include "platform/spi.h"
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

// Runs SPI transfers for a program on a controller taken from the broker or wrapped. configure
// selects the clock and mode in one of the two records; write, read and transfer then describe
// their buffers on the stack and pass them to run_transfer, which starts the driver and waits on
// the object's signal. That one signal is shared by all transfers of the object, so they must not
// overlap. The caller is expected to hold the lock, as the transfers don't check it. A null
// spi_device makes configuring, locking and transferring return false.
struct busio_spi_obj_t {
    qn_obj_base_t base;
    const struct device *spi_device;  // null once deinitialised
    struct k_mutex mutex;
    struct spi_config config[2];
    uint8_t active_config;
    struct k_poll_signal signal;
    const mcu_pin_obj_t *clock;
    const mcu_pin_obj_t *mosi;
    const mcu_pin_obj_t *miso;
    bool dynamic;
    bool has_lock;
};

size_t common_hal_busio_spi_size(void) { return sizeof(busio_spi_obj_t); }

void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *spi_device) {
    self->spi_device = spi_device;
    k_mutex_init(&self->mutex);
    k_poll_signal_init(&self->signal);
    // Both records start the same, at 100 kHz, 8-bit words and clock mode 0. Clearing the whole
    // record first leaves the fields not set here at zero.
    for (struct spi_config &c : self->config) {
        c = {};
        c.frequency = 100000;
        c.operation = SPI_WORD_SET(8);
    }
    self->active_config = 0;
    self->clock = self->mosi = self->miso = nullptr;
    self->dynamic = false;
    self->has_lock = false;
}

// Data pins may be left out, and a null one becomes the broker's marker for an unconnected pin.
// The clock is dereferenced directly, so it must be given.
static package_pin_t number_of(const mcu_pin_obj_t *pin) {
    return pin != nullptr ? pin->package_pin : IOBROKER_PIN_DISCONNECTED;
}

void common_hal_busio_spi_construct(busio_spi_obj_t *self, const mcu_pin_obj_t *clock, const mcu_pin_obj_t *mosi,
                                    const mcu_pin_obj_t *miso, bool half_duplex) {
    // Cleared before anything can raise, so a half-made object counts as deinitialised.
    self->spi_device = nullptr;
    if (half_duplex) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("%q"), QN_QSTR_half_duplex);
    }
    const struct device *dev;
    int err = iobroker_spi_allocate(clock->package_pin, number_of(mosi), number_of(miso), &dev);
    if (err == -ENODEV) {
        qn_raise_ValueError(QN_ERROR_TEXT("All SPI peripherals are in use"));
    } else if (err == -EBUSY) {
        qn_raise_ValueError(QN_ERROR_TEXT("Internal resource(s) in use"));
    } else if (err != 0) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("Use device tree to define %q devices"), QN_QSTR_SPI);
    }
    // The shared constructor resets the pins and dynamic, so they are filled in after it. deinit
    // needs dynamic to be true to release the controller if device_init fails.
    common_hal_busio_spi_construct_from_device(self, dev);
    self->clock = clock;
    self->mosi = mosi;
    self->miso = miso;
    self->dynamic = true;
    err = device_init(dev);
    if (err < 0 && err != -EALREADY) {
        common_hal_busio_spi_deinit(self);
        raise_zephyr_error(err);
    }
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *self) { return self->spi_device == nullptr; }

// Does nothing for a wrapped controller or on a second call, so a broker allocation is given back
// once.
void common_hal_busio_spi_deinit(busio_spi_obj_t *self) {
    if (!self->dynamic || self->spi_device == nullptr) {
        return;
    }
    iobroker_release(self->spi_device);
    self->clock = self->mosi = self->miso = nullptr;
    self->spi_device = nullptr;
}

// Leaves the broker's allocation as it is and just makes the object read as deinitialised.
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *self) {
    if (self->dynamic) {
        self->spi_device = nullptr;
    }
}

bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    if (self->spi_device == nullptr) {
        return false;
    }
    // Any nonzero polarity or phase sets its bit: 8 bits, polarity 1, phase 0 gives
    // SPI_WORD_SET(8) | SPI_MODE_CPOL.
    spi_operation_t operation = (spi_operation_t)(SPI_WORD_SET(bits) | (polarity ? SPI_MODE_CPOL : 0) |
                                                  (phase ? SPI_MODE_CPHA : 0));
    struct spi_config *active = &self->config[self->active_config];
    // Zephyr drivers may recognise a configuration by its address and skip setting it up again, so
    // new values need the other record. From record 0 at 100000, asking for 1000000 fills record 1
    // (0 ^ 1) and the next change returns to record 0. Unchanged settings keep the current record.
    if (active->frequency != baudrate || active->operation != operation) {
        self->active_config ^= 1;
        active = &self->config[self->active_config];
        active->frequency = baudrate;
        active->operation = operation;
    }
    return true;
}

// A second try_lock fails even for the holder: a program that locks twice is told the bus is taken.
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    if (self->spi_device == nullptr || self->has_lock) {
        return false;
    }
    // K_NO_WAIT makes this fail at once when another thread owns the mutex; waiting is done by
    // wait_for_lock, which keeps background work going.
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    if (self->has_lock) {
        self->has_lock = false;
        k_mutex_unlock(&self->mutex);
    }
}

// Looks at the pending exception without raising it, so the caller can clean up first.
static bool interrupt_pending(void) { return qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL; }

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    // 64-bit milliseconds, so the sum doesn't wrap in practice. At tick 5000 with a timeout of 20,
    // the first failed try at 5020 or later gives up. A timeout of 0 still makes one try.
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    while (!common_hal_busio_spi_try_lock(self)) {
        // On an interrupt this returns false and leaves the exception pending for the caller's
        // side to raise.
        if (supervisor_ticks_ms64() >= deadline || interrupt_pending()) {
            return false;
        }
        background_callback_run_all();
    }
    return true;
}

// Starts the transfer and waits for its signal, running background work. On a pending exception the
// transfer is cancelled first, then the filler (if any) freed and the exception raised.
static bool run_transfer(busio_spi_obj_t *self, const struct spi_buf_set *tx, const struct spi_buf_set *rx,
                         void *filler, bool filler_on_port_heap) {
    // A signal left raised by the previous transfer would make the first check below report this
    // one as done.
    k_poll_signal_reset(&self->signal);
    // The driver works on buffer sets that live on the caller's stack, so this function must not
    // return or raise while the transfer runs. If the start fails, err is nonzero and the loop is
    // skipped.
    int err = spi_transceive_signal(self->spi_device, &self->config[self->active_config], tx, rx, &self->signal);
    unsigned signaled = 0;
    int result = err;
    while (err == 0) {
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) {
            break;
        }
        if (interrupt_pending()) {
            spi_cancel(self->spi_device);
            // Checked again because the transfer may have signalled around the cancel. If it has,
            // its result is returned and the exception stays pending; if not, signaled stays 0 and
            // the exception is handled below.
            k_poll_signal_check(&self->signal, &signaled, &result);
            break;
        }
        background_callback_run_all();
        // Sleep until the transfer signals, looking again each tick for Ctrl-C and background work.
        struct k_poll_event done = K_POLL_EVENT_INITIALIZER(K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &self->signal);
        // The return value isn't needed: after a timeout or a signal alike, the top of the loop
        // checks the signal.
        k_poll(&done, 1, K_TICKS(1));
    }
    // Freed after the transfer has ended, since the driver reads from it, and before pending work
    // is handled, since raising would skip the free. It must go back to the heap it came from.
    if (filler != nullptr) {
        filler_on_port_heap ? port_free(filler) : m_free(filler);
    }
    if (err == 0 && !signaled) {
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        // Reached when handling the pending work returns without raising; the cancelled transfer
        // still counts as failed.
        return false;
    }
    // err tells whether the transfer started, result how it ended; both must be 0.
    return err == 0 && result == 0;
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    if (self->spi_device == nullptr) {
        return false;
    }
    if (len == 0) {
        return true;
    }
    // The cast is for the buffer type shared with receiving; this buffer goes in the transmit set
    // and is just read.
    struct spi_buf buf = {(void *)data, len};
    struct spi_buf_set tx = {&buf, 1};
    return run_transfer(self, &tx, nullptr, nullptr, false);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    if (self->spi_device == nullptr) {
        return false;
    }
    if (len == 0) {
        return true;
    }
    struct spi_buf rx_buf = {data, len};
    struct spi_buf_set rx = {&rx_buf, 1};
    // With 0 no transmit set is passed, which saves a filler as long as the read. Other values
    // need a real buffer: reading 4 bytes with 0xff sends four 0xff bytes.
    if (write_value == 0) {
        return run_transfer(self, nullptr, &rx, nullptr, false);
    }
    bool on_port_heap = false;
    // This variant returns null instead of raising, which lets the port heap be tried next.
    // on_port_heap records which heap served, for the free in run_transfer.
    void *filler = m_malloc_maybe(len);
    if (filler == nullptr) {
        filler = port_malloc(len, false);
        on_port_heap = true;
        if (filler == nullptr) {
            return false;
        }
    }
    memset(filler, write_value, len);
    struct spi_buf tx_buf = {filler, len};
    struct spi_buf_set tx = {&tx_buf, 1};
    return run_transfer(self, &tx, &rx, filler, on_port_heap);
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    if (self->spi_device == nullptr) {
        return false;
    }
    if (len == 0) {
        return true;
    }
    struct spi_buf tx_buf = {(void *)data_out, len};
    struct spi_buf rx_buf = {data_in, len};
    struct spi_buf_set tx = {&tx_buf, 1};
    struct spi_buf_set rx = {&rx_buf, 1};
    return run_transfer(self, &tx, &rx, nullptr, false);
}

// The rate asked for in the last configure, or 100000 before one; the clock the hardware reached
// isn't read back.
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    return self->config[self->active_config].frequency;
}
// Phase and polarity are unpacked from the operation word, so they read back as 0 or 1 whatever
// nonzero value was configured.
uint8_t common_hal_busio_spi_get_phase(busio_spi_obj_t *self) {
    return (self->config[self->active_config].operation & SPI_MODE_CPHA) ? 1 : 0;
}
uint8_t common_hal_busio_spi_get_polarity(busio_spi_obj_t *self) {
    return (self->config[self->active_config].operation & SPI_MODE_CPOL) ? 1 : 0;
}
