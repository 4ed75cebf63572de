// The serial console device on the simulated board: the terminal the simulator runs in, or in a one-shot
// run the host's standard streams.
#include "platform/console_uart.h"
#include "sim/console.h"
#include "sim/host_run.h"

// In a one-shot run the host's stdout stands in for the terminal.
void console_uart_write(const char *data, size_t len) {
    if (sim_run_active()) {
        sim_run_console_write(data, len);
    } else {
        sim_console_write(data, len);
    }
}

bool console_uart_connected(void) {
    return sim_console_connected();
}

bool console_uart_input_ended(void) {
    return sim_console_input_ended();
}

void console_uart_start_rx(console_uart_rx_t rx) {
    if (rx != nullptr) {
        sim_console_set_receiver(rx);
    }
    sim_console_start_input();
}

void console_uart_set_wanted_char(int c) {
    sim_console_set_wanted_char(c);
}
