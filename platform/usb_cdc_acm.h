// The CDC ACM class's serial ports (0: the first registered, 1: the second) as the firmware uses them:
// bytes from the host wait in the port's receive queue (the host is held off while it is full), bytes to
// the host in its transmit queue.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct {
    uint32_t baud;
    uint8_t stop_bits;  // 0: 1, 1: 1.5, 2: 2
    uint8_t parity;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t data_bits;
} usb_cdc_line_coding_t;

// Called on the USB stack's thread for every byte from the host; false refuses it (it waits).
typedef bool (*usb_cdc_rx_t)(uint8_t port, uint8_t byte);

void usb_cdc_acm_set_receiver(uint8_t port, usb_cdc_rx_t rx);
// Queues bytes for the host; returns how many fitted.
size_t usb_cdc_acm_write(uint8_t port, const uint8_t *data, size_t len);
size_t usb_cdc_acm_tx_waiting(uint8_t port);
// DTR from the host's SET_CONTROL_LINE_STATE: a program has the port open.
bool usb_cdc_acm_dtr(uint8_t port);
usb_cdc_line_coding_t usb_cdc_acm_line_coding(uint8_t port);
