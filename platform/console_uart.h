// The serial console device as the firmware sees it: bytes out, and a receive callback that runs in
// interrupt context for every byte typed.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef void (*console_uart_rx_t)(uint8_t byte);

void console_uart_write(const char *data, size_t len);
// Someone is at the other end (on a pseudo-terminal: a program has it open).
bool console_uart_connected(void);
// Starts reception; rx (NULL: the device's default handling) gets every byte from then on.
void console_uart_start_rx(console_uart_rx_t rx);
