// The simulator program: parses the command line, brings up the simulated board (SRAM, log, reset
// cause, reboot hook, console) and runs the firmware's main on the board's main thread, whose stack is in SRAM.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "platform/kernel.h"
#include "sim/console.h"
#include "sim/flash.h"
#include "sim/reboot.h"
#include "sim/sim_options.h"
#include "sim/sram.h"

extern int zephyr_app_main(void);

static const char usage[] =
    "Usage: korvane-sim [--image PATH] [--log FILE] [--pty]\n"
    "Runs the Halvern Korvane firmware on a simulated Raspberry Pi Pico 2 W; the console is this terminal.\n"
    "Ctrl-] or end of input quits the simulator; Ctrl-C and every other key go to the board.\n"
    "\n"
    "  --image PATH  flash image file, created when missing (default: " SIM_DEFAULT_IMAGE_PATH ")\n"
    "  --log FILE    write the RTOS log to FILE (default: the log is kept in memory only)\n"
    "  --pty         put the console on a new pseudo-terminal, whose path is printed, for a serial\n"
    "                terminal program (picocom, screen, pyserial); Ctrl-C here quits\n"
    "  --help        show this text\n";

static bool console_on_pty;

// 0 to run, 1 when help was asked for, 2 on a bad command line (after saying why).
static int parse_command_line(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(usage, stdout);
            return 1;
        }
        if (strcmp(arg, "--pty") == 0) {
            console_on_pty = true;
            continue;
        }
        const char **value = strcmp(arg, "--image") == 0 ? &sim_options.image_path
                             : strcmp(arg, "--log") == 0 ? &sim_options.log_path
                                                         : nullptr;
        if (!value) {
            fprintf(stderr, "korvane-sim: unknown argument '%s' (see --help)\n", arg);
            return 2;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            fprintf(stderr, "korvane-sim: %s needs a value (see --help)\n", arg);
            return 2;
        }
        *value = argv[++i];
    }
    return 0;
}

// At power-on the log file starts empty; after a simulated reset it continues.
static bool open_log(void) {
    const char *path = sim_options.log_path;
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
        fprintf(stderr, "korvane-sim: cannot open log file '%s': %s\n", path, strerror(errno));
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
    int parsed = parse_command_line(argc, argv);
    if (parsed != 0) {
        return parsed == 1 ? 0 : 2;
    }
    sim_sram_init();
    if (!open_log()) {
        return 1;
    }
    // The restarted program must find the terminal as the user left it.
    sim_reboot_init(argc, argv, sim_console_restore);
    if (console_on_pty && !sim_console_use_pty()) {
        return 1;
    }
    sim_console_init();
    // The flash chip is part of the board; a missing image is created, all erased.
    int err = sim_flash_board_open();
    if (err != 0) {
        fprintf(stderr, "korvane-sim: cannot open the flash image '%s': error %d\n", sim_options.image_path, err);
        sim_console_restore();
        return 1;
    }
    if (!start_board_main_thread()) {
        sim_console_restore();
        return 1;
    }
    int status = sim_console_wait_for_quit();
    sim_console_restore();
    fflush(NULL);
    // Board threads still run: leave without static destructors pulling memory from under them.
    _exit(status);
}
