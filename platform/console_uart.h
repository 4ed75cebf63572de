// The serial console device as the firmware sees it: bytes out, and a receive callback that runs in
// interrupt context for every byte typed.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Takes one received byte; false when there is no room for it now, and the device then keeps it (and what
// follows) and offers it again later, as a USB port makes the host wait.
typedef bool (*console_uart_rx_t)(uint8_t byte);

void console_uart_write(const char *data, size_t len);
// Someone is at the other end (on a pseudo-terminal: a program has it open).
bool console_uart_connected(void);
// The device's input has ended for good (a one-shot run's standard input closed).
bool console_uart_input_ended(void);
// Starts reception; rx (NULL: the device's default handling) gets every byte from then on.
void console_uart_start_rx(console_uart_rx_t rx);
// A byte the receiver always takes (the armed interrupt character; -1: none): when it arrives while earlier
// bytes wait for room, it overtakes them and they are dropped, as the receiver would drop them anyway.
void console_uart_set_wanted_char(int c);
