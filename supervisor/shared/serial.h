// The console: one text stream fanned out to every connected channel (display terminal, web socket,
// the console device), input gathered from them, and the capture of boot output for boot_out.txt.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "py/vstr.h"

// Bytes typed and not yet read that the receive ring holds; more are dropped until it drains.
#define SERIAL_RX_RING_SIZE (512)

// Once, first thing at start-up: starts reception from the console device.
void serial_early_init(void);
// Once, after boot.py, when the channels chosen for this run are known.
void serial_init(void);

// A channel that reaches the user exists: web socket client, display terminal or the console device.
bool serial_connected(void);
uint32_t serial_bytes_available(void);
// Nothing typed waits and none will come: the console device's input has ended for good.
bool serial_input_ended(void);
// The next byte typed, from the web socket first; 0xFF when nothing is waiting.
char serial_read(void);

// Raw output to every channel; bypasses the boot-output capture. Returns the bytes taken.
uint32_t serial_write(const char *text);
uint32_t serial_write_substring(const char *text, uint32_t length);

// Each returns the previous value. Console disabled: output reaches only the display terminal.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);

// While not null, everything printed through qn_hal_stdout_tx_strn is also appended here, up to
// SERIAL_BOOT_OUTPUT_MAX bytes (the last ones then say the text was cut); set by the run loop
// around boot.py, cleared here when the cap is reached.
#define SERIAL_BOOT_OUTPUT_MAX (512)
extern vstr_t *boot_output;

// The console device's receive handler: interrupt context (or the device's reader), one byte each.
// The interrupt character, when armed, discards queued input and schedules KeyboardInterrupt. False when
// the receive ring is full: the device keeps the byte and offers it again.
bool serial_receive_byte(uint8_t byte);
// A receiver other than the console's (the USB data port): when byte is the armed interrupt character,
// schedules KeyboardInterrupt and returns true (the byte is then not delivered).
bool serial_take_interrupt_char(uint8_t byte);
