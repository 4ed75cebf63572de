// The display terminal's channel of the console (supervisor/shared/serial_channels.h), absent on this
// board until a display is built in; a test program links its own in place of this face library.
#include "supervisor/shared/serial_channels.h"

bool supervisor_terminal_started(void) { return false; }
size_t supervisor_terminal_write(const char *text, size_t length) { return length; }
void supervisor_terminal_clear_status_bar(void) {}
