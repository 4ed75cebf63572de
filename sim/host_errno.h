// The board's number for an error of the PC's C library (their numbers differ above 34), matched by name.
#pragma once

// The board's errno for the host's host_errno; the board's EIO for one the board does not have.
int sim_board_errno(int host_errno);
