// The simulator program: parses the command line, brings up the simulated board (SRAM, log, reset
// cause, reboot hook, console) and runs the firmware's main on the board's main thread, whose stack is in SRAM.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/kernel.h"
#include "sim/buttons.h"
#include "sim/console.h"
#include "sim/flash.h"
#include "sim/host_copy.h"
#include "sim/host_run.h"
#include "sim/reboot.h"
#include "sim/sim_options.h"
#include "sim/sram.h"

extern int zephyr_app_main(void);

static const char usage[] =
    "Usage: korvane-sim [--image PATH] [--log FILE] [--pty]\n"
    "       korvane-sim run [FILE.py] [--image PATH] [--files DIR] [--log FILE]\n"
    "Runs the Halvern Korvane firmware on a simulated Raspberry Pi Pico 2 W; the console is this terminal.\n"
    "Ctrl-] or end of input quits the simulator; Ctrl-C and every other key go to the board.\n"
    "\n"
    "  --image PATH  flash image file, created when missing (default: " SIM_DEFAULT_IMAGE_PATH ")\n"
    "  --log FILE    write the RTOS log to FILE (default: the log is kept in memory only)\n"
    "  --pty         put the console on a new pseudo-terminal, whose path is printed, for a serial\n"
    "                terminal program (picocom, screen, pyserial); Ctrl-C here quits\n"
    "  --host-dir DIR\n"
    "                a computer's copies onto the drive: files and folders renamed into DIR (names\n"
    "                starting with '.' are left alone) are written onto the drive and removed from DIR,\n"
    "                which triggers auto-reload as a copy over USB does; what the drive cannot take stays\n"
    "  --help        show this text\n"
    "\n"
    "run: one program, as a shell command. FILE.py goes on the drive as code.py (on a fresh temporary\n"
    "image unless --image is given; --files DIR first copies that folder, subfolders included, onto the\n"
    "drive), the board boots and runs it, and the simulator ends when the program does. stdout carries\n"
    "only the program's output and traceback, with plain \"\\n\" line ends (the board's \"\\r\\n\"); stdin\n"
    "is the board's console input. Without FILE.py the drive's own code file runs. No boot-time\n"
    "safe-mode window: the board starts as a debug probe starts it. Exit status: 0 when the program\n"
    "finished, 1 after an uncaught exception, 130 after KeyboardInterrupt (the first SIGINT is Ctrl-C\n"
    "for the program), the value of SystemExit, 2 when it could not run (reason on stderr).\n"
    "\n"
    "Buttons: SIGUSR1 presses the reset button (the board restarts, the flash and its not-initialised\n"
    "RAM are kept; pressed within the boot window it starts in safe mode); SIGUSR2 presses the boot button.\n";

static bool console_on_pty;
static bool one_shot;
static const char *run_program;
static const char *run_files;
static bool image_given;
static const char *host_dir;

// 0 to run, 1 when help was asked for, 2 on a bad command line (after saying why).
static int parse_command_line(int argc, char **argv) {
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "run") == 0) {
        one_shot = true;
        first = 2;
        if (argc > 2 && argv[2][0] != '-') {
            run_program = argv[2];
            first = 3;
        }
    }
    for (int i = first; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(usage, stdout);
            return 1;
        }
        if (strcmp(arg, "--pty") == 0 && !one_shot) {
            console_on_pty = true;
            continue;
        }
        const char **value = strcmp(arg, "--image") == 0                ? &sim_options.image_path
                             : strcmp(arg, "--log") == 0                ? &sim_options.log_path
                             : strcmp(arg, "--files") == 0 && one_shot ? &run_files
                             : strcmp(arg, "--host-dir") == 0 && !one_shot ? &host_dir
                                                                        : nullptr;
        if (!value) {
            fprintf(stderr, "korvane-sim: unknown argument '%s' (see --help)\n", arg);
            return 2;
        }
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            fprintf(stderr, "korvane-sim: %s needs a value (see --help)\n", arg);
            return 2;
        }
        image_given = image_given || value == &sim_options.image_path;
        *value = argv[++i];
    }
    if (one_shot && run_program == nullptr && run_files == nullptr && !image_given) {
        fprintf(stderr, "korvane-sim: run needs a program, --files or --image (see --help)\n");
        return 2;
    }
    return 0;
}

// Names a run's temporary image across a simulated reset: the descriptor of the (already removed) file.
static const char RUN_IMAGE_ENV[] = "KORVANE_SIM_RUN_IMAGE_FD";

// A fresh image that disappears with the run: created, removed at once, and reached through its descriptor,
// which a simulated reset inherits.
static bool use_temporary_image(void) {
    static char path[32];
    const char *handed = getenv(RUN_IMAGE_ENV);
    int fd = -1;
    if (handed != nullptr && sim_sram_survived_reset()) {
        fd = atoi(handed);
    } else {
        const char *dir = getenv("TMPDIR");
        char name[4096];
        snprintf(name, sizeof name, "%s/korvane-run-XXXXXX", dir && *dir ? dir : "/tmp");
        fd = mkstemp(name);
        if (fd < 0) {
            fprintf(stderr, "korvane-sim: cannot create a temporary image: %s\n", strerror(errno));
            return false;
        }
        unlink(name);
        char text[16];
        snprintf(text, sizeof text, "%d", fd);
        setenv(RUN_IMAGE_ENV, text, 1);
    }
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    sim_options.image_path = path;
    return true;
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
    if (one_shot) {
        if ((!image_given && !use_temporary_image()) ||
            !sim_run_prepare(run_program, run_files, sim_sram_survived_reset())) {
            return 2;
        }
    }
    // The restarted program must find the terminal as the user left it. A run is started as a debug
    // probe starts the board, which skips the boot-time safe-mode window.
    sim_reboot_init(argc, argv, sim_console_restore, one_shot ? RESET_DEBUG : RESET_POR);
    if (console_on_pty && !sim_console_use_pty()) {
        return 1;
    }
    sim_console_init(one_shot);
    sim_buttons_init();
    if (host_dir != nullptr) {
        sim_host_copy_watch(host_dir);
    }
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
    int status;
    while ((status = sim_console_wait_for_quit()) == SIM_CONSOLE_EVENT) {
    }
    if (status == SIM_CONSOLE_RESET) {
        sim_reboot_press_reset();
    }
    sim_console_restore();
    fflush(NULL);
    // Board threads still run: leave without static destructors pulling memory from under them.
    _exit(status);
}
