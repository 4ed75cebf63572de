// Simulated processor reset: the process re-executes itself with the same arguments, keeping noinit RAM.
#pragma once

#include <stdint.h>

// Remembers the command line to restart with, records this start's reset cause for hwinfo (power_on_cause
// at power-on; after a reset the software reset, or the cause the simulator's own reset handed over) and
// makes sys_reboot restart the board, calling before_restart (may be NULL) first. Call once at start,
// before the firmware runs.
void sim_reboot_init(int argc, char **argv, void (*before_restart)(void), uint32_t power_on_cause);
// The reset button: restarts the board with the reset cause RESET_PIN, keeping the flash and noinit RAM.
[[noreturn]] void sim_reboot_press_reset(void);
// Restarts the simulated processor; does not return. Stdio buffers are flushed first.
[[noreturn]] void sim_reboot_restart(void);
