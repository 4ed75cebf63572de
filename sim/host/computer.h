// The computer the board is plugged into (korvane-sim --drive and --pty): a process of its own, started
// before any thread of the board exists, that reaches the board only over its USB port.
#pragma once

// Serves the drive on drive_dir (or NULL) and the console port on a pseudo-terminal (pty) over the board's
// USB socket at socket_path, until the board's process (board_pid) ends. Returns the exit status.
int sim_computer_main(const char *drive_dir, bool pty, const char *socket_path, int board_pid);
