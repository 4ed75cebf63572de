// The console: output fan-out, the receive ring with the interrupt character. Relies on the console device (platform/console_uart.h),
// the other channels (serial_channels.h), interrupt masking, the background queue and the port's sleep.
#include "supervisor/shared/serial.h"
#include <string.h>
#include "platform/console_uart.h"
#include "platform/kernel.h"
#include "py/qnhal.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial_channels.h"
#include "supervisor/shared/translate/translate.h"

static_assert((SERIAL_RX_RING_SIZE & (SERIAL_RX_RING_SIZE - 1)) == 0, "ring indices wrap by masking");

static bool _serial_console_early_inited;
static bool _serial_console_write_disabled;
static bool _serial_display_write_disabled;

static volatile int interrupt_char = -1;

// Free-running indices; head - tail bytes are waiting. Changed only with interrupts masked.
static uint8_t rx_ring[SERIAL_RX_RING_SIZE];
static uint32_t rx_head;
static uint32_t rx_tail;

bool serial_receive_byte(uint8_t byte) {
    bool taken = true;
    unsigned int key = irq_lock();
    if ((int)byte == interrupt_char) {
        rx_tail = rx_head;  // what was typed ahead belongs to the program being stopped
        qn_sched_keyboard_interrupt();
    } else if (rx_head - rx_tail < SERIAL_RX_RING_SIZE) {
        rx_ring[rx_head & (SERIAL_RX_RING_SIZE - 1)] = byte;
        rx_head++;
    } else {
        taken = false;  // the device holds it until the ring has room
    }
    irq_unlock(key);
    port_wake_main_task_from_isr();
    return taken;
}

bool serial_take_interrupt_char(uint8_t byte) {
    if ((int)byte != interrupt_char) {
        return false;
    }
    qn_sched_keyboard_interrupt();
    port_wake_main_task_from_isr();
    return true;
}

static uint32_t rx_count(void) {
    unsigned int key = irq_lock();
    uint32_t n = rx_head - rx_tail;
    irq_unlock(key);
    return n;
}

static int rx_pop(void) {
    int c = -1;
    unsigned int key = irq_lock();
    if (rx_head != rx_tail) {
        c = rx_ring[rx_tail & (SERIAL_RX_RING_SIZE - 1)];
        rx_tail++;
    }
    irq_unlock(key);
    return c;
}

void serial_early_init(void) {
    if (_serial_console_early_inited) {
        return;
    }
    _serial_console_early_inited = true;
    console_uart_start_rx(serial_receive_byte);
}

void serial_init(void) {
    // The console device serves from start-up; the USB console's choice is read at each use.
}

// The USB console counts once its port exists, whether or not a host has opened it: output is not
// held back waiting for a terminal program.
bool serial_connected(void) {
    return websocket_connected() || supervisor_terminal_started() || console_uart_connected() || usb_console_enabled();
}

uint32_t serial_bytes_available(void) {
    uint32_t n = websocket_available() + rx_count();
    if (usb_console_enabled()) {
        n += usb_console_bytes_available();
    }
    return n;
}

bool serial_input_ended(void) {
    return console_uart_input_ended() && serial_bytes_available() == 0;
}

char serial_read(void) {
    if (websocket_available() > 0) {
        return websocket_read_char();
    }
    int c = rx_pop();
    if (c >= 0) {
        return (char)c;
    }
    if (usb_console_enabled() && usb_console_bytes_available() > 0) {
        return usb_console_read_char();
    }
    return (char)0xFF;
}

uint32_t serial_write_substring(const char *text, uint32_t length) {
    if (length == 0) {
        return 0;
    }
    uint32_t taken = length;
    if (!_serial_display_write_disabled) {
        taken = (uint32_t)supervisor_terminal_write(text, length);
    }
    if (_serial_console_write_disabled) {
        return taken;
    }
    websocket_write(text, length);
    console_uart_write(text, length);
    usb_console_write(text, length);  // it knows whether the port is there (or about to be)
    return taken;
}

uint32_t serial_write(const char *text) {
    return serial_write_substring(text, (uint32_t)strlen(text));
}

bool serial_console_write_disable(bool disabled) {
    bool was = _serial_console_write_disabled;
    _serial_console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = _serial_display_write_disabled;
    _serial_display_write_disabled = disabled;
    return was;
}

void qn_hal_set_interrupt_char(int c) {
    interrupt_char = c;
    console_uart_set_wanted_char(c);
}

bool qn_hal_is_interrupted(void) {
    return qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL;
}
