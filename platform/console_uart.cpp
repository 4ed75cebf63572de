// The serial console device on the simulated board: the terminal the simulator runs in.
#include "platform/console_uart.h"
#include "sim/console.h"

void console_uart_write(const char *data, size_t len) {
    sim_console_write(data, len);
}

bool console_uart_connected(void) {
    return sim_console_connected();
}

void console_uart_start_rx(console_uart_rx_t rx) {
    if (rx != nullptr) {
        sim_console_set_receiver(rx);
    }
    sim_console_start_input();
}
