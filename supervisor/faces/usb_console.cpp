// The USB serial channel of the console (supervisor/shared/serial_channels.h): output to the CDC ACM
// console port, held back while a host that has the port open reads slowly. Its input joins the console's
// receive ring (usb_init hands the port's bytes to serial_receive_byte), so it reads nothing itself. A
// test program links its own in place of this face library.
#include "platform/kernel.h"
#include "platform/usb_cdc_acm.h"
#include "supervisor/shared/serial_channels.h"
#include "supervisor/shared/usb.h"

#define CONSOLE_PORT 0
// How long output waits for a reading host to make room before the rest is dropped.
#define STALL_MS 1000

// usb_cdc.enable(console=False) stops output at once, though the port stays until the next reset.
bool usb_console_enabled(void) { return usb_cdc_console_constructed() && usb_cdc_console_enabled(); }

bool usb_console_connected(void) { return usb_console_enabled() && usb_connected() && usb_cdc_acm_dtr(CONSOLE_PORT); }

uint32_t usb_console_bytes_available(void) { return 0; }

char usb_console_read_char(void) { return (char)0xFF; }

// Set when a host that has the port open let output wait STALL_MS: until it reads again, output that
// does not fit is dropped at once rather than slowing every write. Main thread only.
static bool host_stalled;
static size_t stalled_level;  // bytes queued when it stalled

void usb_console_write(const char *text, size_t length) {
    if (!usb_console_enabled() && !usb_cdc_console_pending()) {
        return;
    }
    if (host_stalled && usb_cdc_acm_tx_waiting(CONSOLE_PORT) < stalled_level) {
        host_stalled = false;  // the host reads again
    }
    const uint8_t *p = (const uint8_t *)text;
    int64_t stalled_since = 0;
    while (length > 0) {
        size_t n = usb_cdc_acm_write(CONSOLE_PORT, p, length);
        p += n;
        length -= n;
        if (n > 0) {
            stalled_since = 0;
            continue;
        }
        // Nobody reading: the queue keeps what it took, the rest is dropped, as on a port nobody opened.
        if (!usb_console_connected() || host_stalled) {
            return;
        }
        int64_t now = k_uptime_get();
        if (stalled_since == 0) {
            stalled_since = now;
        } else if (now - stalled_since > STALL_MS) {
            host_stalled = true;
            stalled_level = usb_cdc_acm_tx_waiting(CONSOLE_PORT);
            return;
        }
        k_msleep(1);
    }
}
