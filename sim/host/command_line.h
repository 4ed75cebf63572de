// The simulator's command line: its three modes (the board, a one-shot run, the drive tool), their options
// in either `--opt VALUE` or `--opt=VALUE` form, and the help and version texts.
#pragma once
#include <stdbool.h>

typedef enum {
    SIM_MODE_BOARD,  // boot the board with its console on this terminal
    SIM_MODE_RUN,    // korvane-sim run: one program, as a shell command
    SIM_MODE_DRIVE,  // korvane-sim drive: the drive's files from the PC
} sim_mode_t;

typedef struct {
    sim_mode_t mode;
    const char *image;     // --image, or NULL for the mode's default
    const char *log;       // --log
    const char *host_dir;  // --host-dir (board mode)
    const char *usbip;     // --usbip [ADDR:]PORT (board mode): the USB port as a USB/IP server
    const char *drive;     // --drive DIR (board mode): the drive mounted there as the computer mounts it
    const char *files;     // --files (run mode)
    const char *world;     // --world: the parts wired to the pins, or NULL for the default world
    const char *program;   // run mode's FILE.py, or NULL
    const char *display_png;  // --display-png: the PNG of the first display's glass, or NULL
    const char *board_index;  // --board-index N: which of several boards on this PC (Wi-Fi address, ID)
    bool pty;              // --pty (board mode)
    bool display_window;   // --display-window: the first display's glass in a window
    bool format;           // --format: erase an image that is not a flash image of the right size
    bool recursive;        // -r (drive mode)
    int n_operands;        // drive mode: the command, then its paths
    char **operands;       // drive mode: malloc'ed (the caller frees it), else NULL
} sim_command_line_t;

// Exit status of the simulator when it could not run at all (bad command line, unusable file).
#define SIM_EXIT_CANNOT_RUN 2

// Fills *cl from argv. Returns 0 to go on, 1 when --help or --version was printed, or SIM_EXIT_CANNOT_RUN
// after saying on stderr what is wrong. Checks the named files and folders too, with the OS's words.
int sim_parse_command_line(int argc, char **argv, sim_command_line_t *cl);
