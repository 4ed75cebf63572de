// busio.UART over the UART driver: a controller from the pin broker, the receive queue filled by the driver's
// interrupt callback, reads that wait for each byte in slices on the board's clock (running background work
// and raising a pending Ctrl-C), polled writes. The console is not a busio UART on this port, so every one
// carries data: 0x03 is a byte like any other (sigint_enabled is accepted and has nothing to do).
#include "shared-bindings/busio/UART.h"
#include <math.h>
#include "platform/device_init.h"
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "platform/uart.h"
#include "ports/zephyr-kv/common-hal/zephyr_kernel/zephyr_kernel.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "py/runtime.h"
#include "supervisor/port.h"

LOG_MODULE_REGISTER(busio_uart);

struct busio_uart_obj_t {
    qn_obj_base_t base;
    const struct device *uart_device;  // null once deinitialised
    struct k_msgq msgq;                 // the receive queue, 1-byte messages
    k_timeout_t timeout, write_timeout;
    byte *receiver_buffer;  // owned by the object, or null when the caller supplied it
    const mcu_pin_obj_t *tx, *rx, *rts, *cts;
    volatile bool rx_paused;  // the queue overflowed: bytes are dropped until a read takes some out
    bool dynamic;
};

// The longest one wait for a byte sleeps before background work runs again.
#define READ_SLICE K_MSEC(10)

size_t common_hal_busio_uart_size(void) { return sizeof(busio_uart_obj_t); }

static void uart_rx_callback(const struct device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    uart_irq_update(dev);
    if (!uart_irq_rx_ready(dev)) {
        return;
    }
    uint8_t byte;
    while (uart_fifo_read(dev, &byte, 1) == 1) {
        if (self->rx_paused) {
            continue;
        }
        if (k_msgq_put(&self->msgq, &byte, K_NO_WAIT) != 0) {
            self->rx_paused = true;
        } else {
            port_wake_main_task_from_isr();
        }
    }
}

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *uart_device,
                                                 uint16_t receiver_buffer_size, byte *receiver_buffer) {
    self->uart_device = uart_device;
    self->tx = self->rx = self->rts = self->cts = nullptr;
    self->dynamic = false;
    self->receiver_buffer = nullptr;
    self->rx_paused = false;
    k_msgq_init(&self->msgq, (char *)receiver_buffer, 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    int err = uart_irq_callback_user_data_set(uart_device, uart_rx_callback, self);
    if (err != 0) {
        LOG_ERR("Failed to set UART IRQ callback: %d", err);
    }
    uart_irq_rx_enable(uart_device);
}

static package_pin_t package_pin(const mcu_pin_obj_t *pin) {
    return pin == nullptr ? IOBROKER_PIN_DISCONNECTED : pin->package_pin;
}

void common_hal_busio_uart_construct(busio_uart_obj_t *self, const mcu_pin_obj_t *tx, const mcu_pin_obj_t *rx,
                                     const mcu_pin_obj_t *rts, const mcu_pin_obj_t *cts,
                                     const mcu_pin_obj_t *rs485_dir, bool rs485_invert, uint32_t baudrate,
                                     uint8_t bits, busio_uart_parity_t parity, uint8_t stop, qn_float_t timeout,
                                     uint16_t receiver_buffer_size, byte *receiver_buffer, bool sigint_enabled) {
    self->uart_device = nullptr;
    if (rs485_dir != nullptr) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("RS485"));
    }
    qn_arg_validate_int(bits, 8, QN_QSTR_bits);
    const struct device *dev = nullptr;
    int result = iobroker_uart_allocate(package_pin(tx), package_pin(rx), package_pin(rts), package_pin(cts), &dev);
    if (result == -ENODEV) {
        qn_raise_ValueError(QN_ERROR_TEXT("All UART peripherals are in use"));
    } else if (result == -EBUSY) {
        qn_raise_ValueError(QN_ERROR_TEXT("Internal resource(s) in use"));
    } else if (result != 0) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("Use device tree to define %q devices"), QN_QSTR_UART);
    }
    bool owned = receiver_buffer == nullptr;
    if (owned) {
        receiver_buffer = (byte *)m_malloc_maybe(receiver_buffer_size);
        if (receiver_buffer == nullptr) {
            iobroker_release(dev);
            qn_raise_msg(&qn_type_MemoryError, nullptr);
        }
    }
    common_hal_busio_uart_construct_from_device(self, dev, receiver_buffer_size, receiver_buffer);
    self->receiver_buffer = owned ? receiver_buffer : nullptr;
    self->tx = tx;
    self->rx = rx;
    self->rts = rts;
    self->cts = cts;
    self->dynamic = true;
    int err = device_init(dev);
    if (err < 0 && err != -EALREADY) {
        common_hal_busio_uart_deinit(self);
        raise_zephyr_error(err);
    }
    struct uart_config config = {};
    config.baudrate = baudrate;
    config.parity = parity == BUSIO_UART_PARITY_EVEN  ? UART_CFG_PARITY_EVEN
                    : parity == BUSIO_UART_PARITY_ODD ? UART_CFG_PARITY_ODD
                                                      : UART_CFG_PARITY_NONE;
    config.stop_bits = stop == 2 ? UART_CFG_STOP_BITS_2 : UART_CFG_STOP_BITS_1;
    config.data_bits = UART_CFG_DATA_BITS_8;
    config.flow_ctrl = rts != nullptr && cts != nullptr ? UART_CFG_FLOW_CTRL_RTS_CTS : UART_CFG_FLOW_CTRL_NONE;
    err = uart_configure(dev, &config);
    if (err != 0) {
        LOG_ERR("uart_configure failed: %d (baudrate=%u stop=%u flow=%u)", err, (unsigned)baudrate, (unsigned)stop,
                (unsigned)config.flow_ctrl);
        common_hal_busio_uart_deinit(self);
        raise_zephyr_error(err);
    }
    common_hal_busio_uart_set_timeout(self, timeout);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return self->uart_device == nullptr; }

void common_hal_busio_uart_deinit(busio_uart_obj_t *self) {
    if (!self->dynamic || self->uart_device == nullptr) {
        return;
    }
    uart_irq_rx_disable(self->uart_device);
    uart_irq_callback_user_data_set(self->uart_device, nullptr, nullptr);
    iobroker_release(self->uart_device);
    self->tx = self->rx = self->rts = self->cts = nullptr;
    if (self->receiver_buffer != nullptr) {
        m_free(self->receiver_buffer);
        self->receiver_buffer = nullptr;
    }
    self->uart_device = nullptr;
}

// One byte from the queue within the timeout, measured on the kernel clock from the first attempt. The wait
// is cut into slices so that background work runs and a pending exception (Ctrl-C on the console) is raised.
static bool take_byte(busio_uart_obj_t *self, uint8_t *byte) {
    if (k_msgq_get(&self->msgq, byte, K_NO_WAIT) == 0) {
        return true;
    }
    if (K_TIMEOUT_EQ(self->timeout, K_NO_WAIT)) {
        return false;
    }
    bool forever = K_TIMEOUT_EQ(self->timeout, K_FOREVER);
    int64_t deadline = k_uptime_ticks() + self->timeout.ticks;
    for (;;) {
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        int64_t left = forever ? READ_SLICE.ticks : deadline - k_uptime_ticks();
        if (left <= 0) {
            return k_msgq_get(&self->msgq, byte, K_NO_WAIT) == 0;
        }
        if (k_msgq_get(&self->msgq, byte, left < READ_SLICE.ticks ? K_TICKS(left) : READ_SLICE) == 0) {
            return true;
        }
    }
}

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t count = 0;
    while (count < len && take_byte(self, &data[count])) {
        count++;
    }
    if (count > 0) {
        self->rx_paused = false;
    }
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
    return len;
}

uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self) {
    struct uart_config config = {};
    uart_config_get(self->uart_device, &config);
    return config.baudrate;
}

// A rate the controller refuses raises (OSError with the driver's errno) rather than leaving the old one
// in place unannounced.
void common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate) {
    struct uart_config config;
    int err = uart_config_get(self->uart_device, &config);
    if (err == 0) {
        config.baudrate = baudrate;
        err = uart_configure(self->uart_device, &config);
    }
    raise_zephyr_error(err);
}

// Seconds to whole 100-us kernel ticks, rounded up. In the float's own precision, so that 0.2 s is 2000
// ticks and reads back as 0.2 rather than picking up the tick its last binary digit would add.
static k_timeout_t seconds_to_timeout(qn_float_t seconds) {
    qn_float_t us = seconds * (qn_float_t)1000000;
    return K_TICKS((uint64_t)ceilf(us / (qn_float_t)100));
}
static qn_float_t timeout_to_seconds(k_timeout_t timeout) {
    return (qn_float_t)timeout.ticks * (qn_float_t)100 / (qn_float_t)1000000;
}

qn_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return timeout_to_seconds(self->timeout); }
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, qn_float_t timeout) {
    self->timeout = seconds_to_timeout(timeout);
}
qn_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return timeout_to_seconds(self->write_timeout);
}
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, qn_float_t write_timeout) {
    self->write_timeout = seconds_to_timeout(write_timeout);
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(&self->msgq);
    self->rx_paused = false;
}

bool common_hal_busio_uart_ready_to_tx(busio_uart_obj_t *self) { return true; }
