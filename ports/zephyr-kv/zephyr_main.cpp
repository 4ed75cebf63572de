// The application entry on the RTOS main thread: outer heap, the internal filesystem (mounted, or created
// on first boot), banner, then idle. Relies on the kernel, the console device and the filesystem.
#include "platform/console_uart.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/filesystem.h"

static const char banner[] = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n";

int main(void) {
    port_heap_init();
    // Without the filesystem the run loop will enter safe mode (no KORVY volume); it is not here yet.
    if (filesystem_init(true, false)) {
        // The USB host may write the drive; Python may not while it may.
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
    } else {
        printk("internal filesystem unavailable\n");
    }
    console_uart_write(banner, sizeof banner - 1);
    console_uart_start_rx(nullptr);
    for (;;) {
        k_sleep(K_SECONDS(1));
    }
}
