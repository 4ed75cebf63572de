// The application entry that the RTOS calls on its main thread: outer heap, version banner, then idle.
// Relies on the kernel for sleeping and on the console device for output.
#include "platform/kernel.h"
#include "platform/console_uart.h"
#include "supervisor/port_heap.h"

static const char banner[] = "Halvern Korvane 11.0.0-alpha.1 on 2026-09-24; Raspberry Pi Pico 2 with rp2350a\r\n";

int main(void) {
    port_heap_init();
    console_uart_write(banner, sizeof banner - 1);
    console_uart_start_rx(nullptr);
    for (;;) {
        k_sleep(K_SECONDS(1));
    }
}
