// The web workflow's socket channel of the console (supervisor/shared/serial_channels.h), absent until
// the web workflow is built in; a test program links its own in place of this face library.
#include "supervisor/shared/serial_channels.h"

bool websocket_connected(void) { return false; }
uint32_t websocket_available(void) { return 0; }
char websocket_read_char(void) { return (char)0xFF; }
void websocket_write(const char *text, size_t length) {}
