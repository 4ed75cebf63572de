// korvane-sim --drive DIR: the board's drive as a folder on this computer, as a PC mounts it over USB.
#pragma once
#include "sim/host/usb_host.h"

// In the computer's process: mounts DIR with FUSE over the board's USB (connected through socket_path as
// needed) and serves it until SIGTERM or until DIR is unmounted. Returns the exit status.
int sim_drive_mount_main(usb_host_t *usb, const char *dir, const char *socket_path);
