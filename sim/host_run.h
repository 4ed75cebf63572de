// The simulator's one-shot run (`korvane-sim run`): the host files to put on the drive, the part of the
// console that reaches the host's stdout or stderr, and the exit status. Relies on POSIX files and directories.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct {
    char *host_path;
    char *drive_path;  // absolute on the drive, e.g. "/lib/helper.py"
    bool is_dir;       // directories come before what they hold
} sim_run_file_t;

// Where the board's console output goes during a run.
typedef enum {
    SIM_RUN_ROUTE_DROP = 0,  // supervisor messages, banners, status lines
    SIM_RUN_ROUTE_STDOUT = 1,  // the program's own output and traceback
    SIM_RUN_ROUTE_STDERR = 2,  // what the board says when the program could not run
} sim_run_route_t;

// Makes this process a one-shot run: the files of files_dir (may be NULL), subfolders included, then
// program (may be NULL) as /code.py. False (after saying why on stderr) when one of them cannot be read.
// After a simulated reset the drive already holds them and the list stays empty.
bool sim_run_prepare(const char *program, const char *files_dir, bool after_reset);
bool sim_run_active(void);
size_t sim_run_file_count(void);
const sim_run_file_t *sim_run_file(size_t i);

// Console output of the board: "\r\n" reaches the host as "\n"; a lone "\r" stays.
void sim_run_console_write(const char *data, size_t len);
void sim_run_set_route(sim_run_route_t route);
// Ends the run with this status once the console output has gone out; does not return.
[[noreturn]] void sim_run_exit(int status);
