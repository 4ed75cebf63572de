// The computer's process: one USB connection to the board shared by the drive mount and the serial
// bridge, and its end when the board's process is gone (a reset's exec keeps the board's pid, so the
// computer stays plugged in across resets).
#include "sim/host/computer.h"
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <unistd.h>
#include "sim/host/drive_mount.h"
#include "sim/host/serial_bridge.h"
#include "sim/host/usb_host.h"

static usb_host_t usb = USB_HOST_INIT;

// SIGTERM unmounts the folder (FUSE's own handler); without one the process just ends.
static void *watch_board(void *arg) {
    int board = (int)(intptr_t)arg;
    while (getppid() == board) {
        usleep(200 * 1000);
    }
    kill(getpid(), SIGTERM);
    return nullptr;
}

int sim_computer_main(const char *drive_dir, bool pty, const char *socket_path, int board_pid) {
    pthread_t watcher;
    pthread_create(&watcher, nullptr, watch_board, (void *)(intptr_t)board_pid);
    pthread_detach(watcher);
    if (pty && !sim_serial_bridge_start(&usb, socket_path)) {
        return 1;
    }
    if (drive_dir != nullptr) {
        return sim_drive_mount_main(&usb, drive_dir, socket_path);
    }
    for (;;) {
        pause();
    }
}
