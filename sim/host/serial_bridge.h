// korvane-sim --pty: the board's serial ports, opened over USB as a computer's serial driver opens them, on
// pseudo-terminals for picocom, screen or pyserial: the console's, and the data port's when boot.py made one.
#pragma once
#include "sim/host/usb_host.h"

// In the computer's process: opens the console's pseudo-terminal (its path printed) and bridges it to the
// console port on threads of its own, and the data port to a second one (printed as the data port's) once
// the board shows one; both reconnect after the board's resets. False when no pseudo-terminal can be had.
bool sim_serial_bridge_start(usb_host_t *usb, const char *socket_path);
