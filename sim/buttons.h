// The simulated board's buttons, pressed by signals to the simulator (SIGUSR1 is the reset button,
// SIGUSR2 the boot button) or by keys on its terminal (sim/console.h). Relies on POSIX signals and the
// console's quit request.
#pragma once
#include <stdbool.h>

// Installs the signal handlers; call once, after the console.
void sim_buttons_init(void);
// Presses the boot button (the console's key for it); safe in a signal handler.
void sim_button_press_boot(void);
// True once for every boot-button press since the last call.
bool sim_boot_button_take_press(void);
