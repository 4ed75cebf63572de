// The USB serial channel of the console (supervisor/shared/serial_channels.h), absent until the USB
// stack is built in; a test program links its own in place of this face library.
#include "supervisor/shared/serial_channels.h"

bool usb_console_enabled(void) { return false; }
bool usb_console_connected(void) { return false; }
uint32_t usb_console_bytes_available(void) { return 0; }
char usb_console_read_char(void) { return (char)0xFF; }
void usb_console_write(const char *text, size_t length) {}
