// usb_cdc.Serial over the CDC ACM ports: the console port reads what the console's receive ring holds
// (its bytes join the console there), the data port its own ring; both write straight to their port.
#include "shared-module/usb_cdc/Serial.h"
#include "platform/usb_cdc_acm.h"
#include "py/runtime.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/usb.h"

#define CONSOLE_PORT 0

usb_cdc_serial_obj_t usb_cdc_console_obj = {{&usb_cdc_serial_type}, 0, -1, -1};
usb_cdc_serial_obj_t usb_cdc_data_obj = {{&usb_cdc_serial_type}, 1, -1, -1};

static uint32_t available(const usb_cdc_serial_obj_t *self) {
    return self->port == CONSOLE_PORT ? serial_bytes_available() : usb_cdc_data_available();
}

static size_t take(const usb_cdc_serial_obj_t *self, uint8_t *data, size_t len) {
    if (self->port != CONSOLE_PORT) {
        return usb_cdc_data_read(data, len);
    }
    size_t n = 0;
    while (n < len && serial_bytes_available() > 0) {
        data[n++] = (uint8_t)serial_read();
    }
    return n;
}

// Waits a millisecond running background work; false once the wait since since_ms is over (or an
// exception is pending, which the interpreter raises at its next check).
static bool wait_more(qn_float_t timeout, uint64_t since_ms) {
    if (qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL ||
        (timeout >= 0 && (qn_float_t)(supervisor_ticks_ms64() - since_ms) >= timeout * 1000)) {
        return false;
    }
    qn_hal_delay_ms(1);
    return true;
}

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len) {
    size_t n = 0;
    uint64_t since = supervisor_ticks_ms64();
    while (n < len) {
        size_t got = take(self, data + n, len - n);
        n += got;
        if (got > 0) {
            since = supervisor_ticks_ms64();  // the time-out counts from the last byte, as a UART's does
        } else if (n < len && !wait_more(self->timeout, since)) {
            break;
        }
    }
    return n;
}

static bool host_reading(const usb_cdc_serial_obj_t *self) {
    return usb_connected() && usb_cdc_acm_dtr(self->port);
}

size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len) {
    size_t n = 0;
    uint64_t since = supervisor_ticks_ms64();
    while (n < len) {
        size_t put = usb_cdc_acm_write(self->port, data + n, len - n);
        n += put;
        if (put > 0) {
            since = supervisor_ticks_ms64();
        } else if (!host_reading(self)) {
            return len;  // nobody has the port open: dropped, as on a port nobody listens to
        } else if (!wait_more(self->write_timeout, since)) {
            break;
        }
    }
    return n;
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self) { return available(self); }

uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *self) { return 0; }

void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self) {
    if (self->port != CONSOLE_PORT) {
        usb_cdc_data_clear();
        return;
    }
    while (serial_bytes_available() > 0) {
        serial_read();
    }
}

bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self) {
    return self->port == CONSOLE_PORT ? usb_cdc_console_constructed() : usb_cdc_data_constructed();
}

bool common_hal_usb_cdc_serial_ready_to_tx(usb_cdc_serial_obj_t *self) {
    return usb_cdc_acm_tx_waiting(self->port) == 0;
}
