// The console's WebSocket channel (supervisor/shared/serial_channels.h) over the web workflow's serial
// connection; a test program links its own in place of this face library.
#include "supervisor/shared/serial_channels.h"
#include "supervisor/shared/web_workflow/web_serial.h"

bool websocket_connected(void) {
    return web_serial_connected();
}

uint32_t websocket_available(void) {
    return web_serial_available();
}

char websocket_read_char(void) {
    return (char)web_serial_read_char();  // -1 is 0xFF, the channel's "nothing"
}

void websocket_write(const char *text, size_t length) {
    web_serial_write(text, length);
}
