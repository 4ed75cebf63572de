// The terminal's side of the display before the terminal exists: nothing to start, stop or show.
#include "shared-module/displayio/terminal_hook.h"

void displayio_terminal_start(uint16_t width, uint16_t height) {
    (void)width;
    (void)height;
}

void displayio_terminal_stop(void) {}

displayio_group_t *displayio_terminal_root_group(void) {
    return nullptr;
}
