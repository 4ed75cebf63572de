// Pseudo-terminals that stand for a serial port on the PC: raw, and hung up until a program opens them.
#pragma once
#include <termios.h>

// A new master (open_flags such as O_CLOEXEC besides O_RDWR | O_NOCTTY) whose other end is raw, at the
// given speed (0: the system's default); its other end was opened and closed once, so that the master
// reports a hang-up until a program opens it. -1 with errno on failure.
int sim_pty_open_raw(int open_flags, speed_t speed);
