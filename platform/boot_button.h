// The board's boot button as the firmware sees it. Relies on the board's input (the simulator's button).
#pragma once
#include <stdbool.h>

// A press since the last call (each press is reported once).
bool boot_button_pressed(void);
