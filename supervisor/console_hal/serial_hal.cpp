// The interpreter's console primitives (py/qnhal.h) over the supervisor's console, and the capture of
// boot.py's output: the console face on the board; a host program (qnrun) links its own primitives in
// place of this folder. Relies on supervisor/shared/serial.h and the port's sleep.
#include <string.h>
#include "py/qnhal.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/translate/translate.h"

// Longest wait for input between checks, in raw ticks (1/1024 s): only a safety net, since a typed byte,
// a pending exception and queued background work each wake the main thread; rare, so a board waiting
// for a key stays idle.
#define RX_POLL_RAW_TICKS (100)
// What a read gives once the console's input has ended: the line editor's end of input.
#define CTRL_D (4)

vstr_t *boot_output;

// Appends to boot_output; at the cap, what fits goes in, then the notice, and capturing ends.
static void capture_boot_output(const char *str, size_t len) {
    vstr_t *out = boot_output;
    char notice[QN_ROM_TEXT_MAX_BUF];
    decompress(QN_ERROR_TEXT("[truncated due to length]"), notice);
    size_t notice_len = strlen(notice) + 1;  // with its \n
    size_t limit = SERIAL_BOOT_OUTPUT_MAX - notice_len;
    size_t room = out->len < limit ? limit - out->len : 0;
    if (len <= room) {
        vstr_add_strn(out, str, len);
        return;
    }
    boot_output = nullptr;
    vstr_add_strn(out, str, room);
    vstr_add_strn(out, notice, notice_len - 1);
    vstr_add_byte(out, '\n');
}

void qn_hal_stdout_tx_strn(const char *str, size_t len) {
    if (boot_output != nullptr) {
        capture_boot_output(str, len);
    }
    serial_write_substring(str, (uint32_t)len);
}

void qn_hal_stdout_tx_str(const char *str) {
    qn_hal_stdout_tx_strn(str, strlen(str));
}

void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    const char *run = str;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            qn_hal_stdout_tx_strn(run, (size_t)(str + i - run));
            qn_hal_stdout_tx_strn("\r", 1);
            run = str + i;
        }
    }
    qn_hal_stdout_tx_strn(run, (size_t)(str + len - run));
}

int qn_hal_stdin_rx_byte_or_end(void) {
    while (serial_bytes_available() == 0) {
        background_callback_run_all();
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        if (serial_bytes_available() != 0) {
            break;
        }
        if (serial_input_ended()) {
            return -1;
        }
        // Every arrival posts the wake-up, so a byte landing before this sleep ends it at once.
        port_interrupt_after_ticks(RX_POLL_RAW_TICKS);
        port_idle_until_interrupt();
    }
    return (uint8_t)serial_read();
}

// At the end of input an unfinished line is ended first (Enter), so the line editor hands it over.
int qn_hal_stdin_rx_chr(void) {
    static int last = '\r';
    int c = qn_hal_stdin_rx_byte_or_end();
    if (c < 0) {
        c = last == '\r' || last == '\n' || last == CTRL_D ? CTRL_D : '\r';
    }
    last = c;
    return c;
}

uintptr_t qn_hal_stdio_poll(uintptr_t poll_flags) {
    if (serial_input_ended()) {
        return QN_STREAM_POLL_HUP;
    }
    return (poll_flags & QN_STREAM_POLL_RD) && serial_bytes_available() != 0 ? QN_STREAM_POLL_RD : 0;
}
