// Simulated processor reset: the process re-executes itself with the same arguments, keeping noinit RAM.
#pragma once

// Remembers the command line to restart with, records this start's reset cause for hwinfo (a software
// reset when SRAM survived, else power-on) and makes sys_reboot restart the board, calling
// before_restart (may be NULL) first. Call once at start, before the firmware runs.
void sim_reboot_init(int argc, char **argv, void (*before_restart)(void));
// Restarts the simulated processor; does not return. Stdio buffers are flushed first.
[[noreturn]] void sim_reboot_restart(void);
