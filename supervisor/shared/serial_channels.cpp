// Absent channels: weak stand-ins for the display terminal, web socket and USB console faces of
// serial_channels.h, replaced by the real ones when those parts are built in.
#include "supervisor/shared/serial_channels.h"

__attribute__((weak)) bool supervisor_terminal_started(void) { return false; }
__attribute__((weak)) size_t supervisor_terminal_write(const char *text, size_t length) { return length; }
__attribute__((weak)) void supervisor_terminal_clear_status_bar(void) {}

__attribute__((weak)) bool websocket_connected(void) { return false; }
__attribute__((weak)) uint32_t websocket_available(void) { return 0; }
__attribute__((weak)) char websocket_read_char(void) { return (char)0xFF; }
__attribute__((weak)) void websocket_write(const char *text, size_t length) {}

__attribute__((weak)) bool usb_console_enabled(void) { return false; }
__attribute__((weak)) bool usb_console_connected(void) { return false; }
__attribute__((weak)) uint32_t usb_console_bytes_available(void) { return 0; }
__attribute__((weak)) char usb_console_read_char(void) { return (char)0xFF; }
__attribute__((weak)) void usb_console_write(const char *text, size_t length) {}
