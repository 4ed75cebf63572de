// The console's channels other than the console device: the display terminal, the web workflow's
// serial web socket and the USB CDC console port. Each is a face library (supervisor/faces/terminal.cpp,
// websocket.cpp, usb_console.cpp) that stands for an absent channel until its owner replaces it.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Display terminal: a started terminal counts as a connected console.
bool supervisor_terminal_started(void);
// Returns the bytes taken (all of them, also when the terminal is stopped).
size_t supervisor_terminal_write(const char *text, size_t length);
// Blanks the terminal's status line (when the bar is switched off for the display).
void supervisor_terminal_clear_status_bar(void);

// Serial web socket: output is dropped while no client is connected.
bool websocket_connected(void);
uint32_t websocket_available(void);
char websocket_read_char(void);  // 0xFF when empty
void websocket_write(const char *text, size_t length);

// USB CDC console port: enabled means its object exists and is constructed for this run (boot.py may
// switch it off); connected means a host has opened it, which the console does not wait for.
bool usb_console_enabled(void);
bool usb_console_connected(void);
uint32_t usb_console_bytes_available(void);
char usb_console_read_char(void);
void usb_console_write(const char *text, size_t length);
