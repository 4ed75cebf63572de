// korvane-sim --drive DIR: the board's drive as a folder on this computer, as a PC mounts it over USB.
#pragma once

// The computer's process: mounts DIR with FUSE over the board's USB socket at socket_path and serves it
// until the board (process board_pid) ends or DIR is unmounted. Returns the exit status.
int sim_drive_mount_main(const char *dir, const char *socket_path, int board_pid);
