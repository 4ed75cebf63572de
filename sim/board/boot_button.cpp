// The boot button on the simulated board: a signal to the simulator presses it (sim/buttons.h).
#include "platform/boot_button.h"
#include "sim/buttons.h"

bool boot_button_pressed(void) { return sim_boot_button_take_press(); }
