// The simulator program: parses the command line, runs the drive tool, or brings up the simulated board
// (SRAM, log, image, reset cause, reboot hook, console) and runs the firmware's main on the board's main
// thread, whose stack is in SRAM.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/kernel.h"
#include "platform/log.h"
#include "py/qnconfig.h"
#include "sim/air.h"
#include "sim/buttons.h"
#include "sim/console.h"
#include "sim/flash.h"
#include "sim/host_copy.h"
#include "sim/host/command_line.h"
#include "sim/host/computer.h"
#include "sim/host/drive_tool.h"
#include "sim/host/flash_image.h"
#include "sim/host_run.h"
#include "sim/reboot.h"
#include "sim/sim_options.h"
#include "sim/display_panel.h"
#include "sim/world.h"
#include "sim/sram.h"
#include "sim/usbip_server.h"

// The interpreter sizes its recursion budget by the stack the board gives its main thread.
static_assert(KORVY_STACK_SIZE == SIM_MAIN_STACK_SIZE, "main thread stack");

extern int zephyr_app_main(void);

// Set in the board's environment once the computer of --drive and --pty runs, so a reset (an exec) keeps it.
static const char COMPUTER_ENV[] = "KORVANE_SIM_COMPUTER";

// The board's USB socket for that computer, named by the board's process (which a reset keeps).
static void computer_socket_path(char *path, size_t size) { snprintf(path, size, "/tmp/korvane-sim-%d.usb", (int)getpid()); }

// The computer is its own process, started before any thread of the board exists.
static void start_computer(const sim_command_line_t *cl) {
    if (getenv(COMPUTER_ENV) != nullptr) {
        return;
    }
    setenv(COMPUTER_ENV, "1", 1);
    char path[64];
    computer_socket_path(path, sizeof path);
    int board = (int)getpid();
    fflush(NULL);
    if (fork() == 0) {
        _exit(sim_computer_main(cl->drive, cl->pty, path, board));
    }
}

// At power-on the log file starts empty; after a simulated reset it continues.
static bool open_log(const char *path) {
    sim_options.log_path = path;
    if (!path) {
        return true;
    }
    if (!sim_sram_survived_reset()) {
        FILE *f = fopen(path, "w");
        if (f) {
            fclose(f);
        }
    }
    if (sim_log_echo_to(path) != 0) {
        fprintf(stderr, "korvane-sim: cannot open the log file '%s': %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

// The kernel adopts this thread on its first call, at the RTOS's main-thread priority; the firmware's port
// set-up lowers that.
static void *board_main_thread(void *) {
    sim_console_guard_thread();
    k_thread_name_set(nullptr, "main");
    int status = zephyr_app_main();
    sim_console_request_quit(status);
    return nullptr;
}

// The firmware's main thread, on the stack the board reserves for it in SRAM. Created here rather than with
// k_thread_create, which gives small stacks a host-allocated one instead.
static bool start_board_main_thread(void) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_attr_setstack(&attr, sim_main_stack(), sim_main_stack_size());
    pthread_t thread;
    if (rc == 0) {
        rc = pthread_create(&thread, &attr, board_main_thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        fprintf(stderr, "korvane-sim: cannot start the main thread: %s\n", strerror(rc));
        return false;
    }
    return true;
}

int main(int argc, char **argv) {
    sim_command_line_t cl;
    int parsed = sim_parse_command_line(argc, argv, &cl);
    if (parsed != 0) {
        return parsed == 1 ? 0 : parsed;
    }
    if (cl.mode == SIM_MODE_DRIVE) {
        int status = sim_drive_main(&cl);
        free(cl.operands);
        return status;
    }
    bool one_shot = cl.mode == SIM_MODE_RUN;
    bool computer = cl.drive != nullptr || cl.pty;
    if (computer) {
        start_computer(&cl);
    }
    sim_sram_init();
    if (cl.board_index != nullptr) {
        sim_air_set_board_index((unsigned)atoi(cl.board_index));
    }
    // A world file with errors is refused before anything else is touched.
    if (!open_log(cl.log) || !sim_world_start(cl.world, !sim_sram_survived_reset())) {
        return SIM_EXIT_CANNOT_RUN;
    }
    sim_display_set_png_path(cl.display_png);
    if (cl.display_window && !sim_display_open_window()) {
        return SIM_EXIT_CANNOT_RUN;
    }
    // The image is claimed before anything is put on it; a run without --image gets a temporary one.
    unsigned image_flags = SIM_IMAGE_CREATE | (cl.format ? SIM_IMAGE_FORMAT : 0) |
                           (one_shot && cl.image == nullptr ? SIM_IMAGE_TEMPORARY : 0);
    if (sim_image_claim(cl.image != nullptr ? cl.image : SIM_DEFAULT_IMAGE_PATH, image_flags) != 0 ||
        (one_shot && !sim_run_prepare(cl.program, cl.files, sim_sram_survived_reset()))) {
        return SIM_EXIT_CANNOT_RUN;
    }
    // The restarted program must find the terminal as the user left it. A run is started as a debug
    // probe starts the board, which skips the boot-time safe-mode window.
    sim_reboot_init(argc, argv, sim_console_restore, one_shot ? RESET_DEBUG : RESET_POR);
    if (cl.pty) {
        sim_console_detach();  // the console reaches the pseudo-terminal over USB, through the computer
    }
    sim_console_init(one_shot);
    sim_buttons_init();
    if (cl.host_dir != nullptr) {
        sim_host_copy_watch(cl.host_dir);
    }
    if (cl.usbip != nullptr && !sim_usbip_start(cl.usbip)) {
        sim_console_restore();
        return SIM_EXIT_CANNOT_RUN;
    }
    char computer_socket[64];
    computer_socket_path(computer_socket, sizeof computer_socket);
    if (computer && !sim_usbip_start_unix(computer_socket)) {
        sim_console_restore();
        return SIM_EXIT_CANNOT_RUN;
    }
    // The flash chip is part of the board.
    int err = sim_flash_board_open();
    if (err != 0) {
        fprintf(stderr, "korvane-sim: cannot open the flash image '%s': %s\n", sim_options.image_path,
                strerror(-err));
        sim_console_restore();
        return SIM_EXIT_CANNOT_RUN;
    }
    if (!start_board_main_thread()) {
        sim_console_restore();
        return SIM_EXIT_CANNOT_RUN;
    }
    int status;
    while ((status = sim_console_wait_for_quit()) == SIM_CONSOLE_EVENT) {
    }
    if (status == SIM_CONSOLE_RESET) {
        sim_reboot_press_reset();
    }
    sim_console_restore();
    if (computer) {
        unlink(computer_socket);
    }
    // For the copy benchmark: what this power-on cost the flash.
    printk("Flash: %u pages erased since start-up\n", (unsigned)sim_flash_board()->stats.erases);
    fflush(NULL);
    // Board threads still run: leave without static destructors pulling memory from under them.
    _exit(status);
}
