// korvane-sim --pty: the board's console serial port, opened over USB as a computer's serial driver opens
// it, on a pseudo-terminal for picocom, screen or pyserial.
#pragma once
#include "sim/host/usb_host.h"

// In the computer's process: opens the pseudo-terminal (its path printed as the console's) and bridges it
// to the console port on threads of its own, reconnecting after the board's resets. False when no
// pseudo-terminal can be had.
bool sim_serial_bridge_start(usb_host_t *usb, const char *socket_path);
