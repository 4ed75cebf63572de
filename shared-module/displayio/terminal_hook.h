// Where the supervisor's terminal meets the display: started for a display's size, stopped on release,
// and its root group shown whenever no program shows one. The terminal itself comes with its own module;
// until then the terminal has no group and these do nothing.
#pragma once
#include <stdint.h>
#include "shared-module/displayio/Group.h"

void displayio_terminal_start(uint16_t width, uint16_t height);
void displayio_terminal_stop(void);
// The terminal's root group (outside the Python heap), or null while there is none.
displayio_group_t *displayio_terminal_root_group(void);
