// Semihosting on the simulated board: the simulator's one-shot run behind the host-service face.
#include "platform/semihost.h"
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include "sim/host_run.h"

// Serves the files and console of a one-shot run: callers find files by index and read them by
// offset, and no file stays open between calls.
bool semihost_active(void) { return sim_run_active(); }

size_t semihost_file_count(void) { return sim_run_file_count(); }

bool semihost_file_info(size_t i, const char **drive_path, bool *is_dir) {
    const sim_run_file_t *f = sim_run_file(i);
    if (f == nullptr) {
        return false;
    }
    *drive_path = f->drive_path;
    *is_dir = f->is_dir;
    return true;
}

// Opens the host file anew for each chunk, so reads may come in any order. The result can be
// shorter than len and is 0 at the end of the file; folders and unknown indexes give -1.
int32_t semihost_file_read(size_t i, uint32_t offset, void *buf, uint32_t len) {
    const sim_run_file_t *f = sim_run_file(i);
    if (f == nullptr || f->is_dir) {
        return -1;
    }
    int fd = open(f->host_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    ssize_t n = pread(fd, buf, len, offset);
    close(fd);
    return n < 0 ? -1 : (int32_t)n;
}

// A route other than output or error selects the drop route.
void semihost_console_route(semihost_console_t route) {
    sim_run_set_route(route == SEMIHOST_CONSOLE_OUTPUT  ? SIM_RUN_ROUTE_STDOUT
                      : route == SEMIHOST_CONSOLE_ERROR ? SIM_RUN_ROUTE_STDERR
                                                        : SIM_RUN_ROUTE_DROP);
}

void semihost_report(const char *text) {
    dprintf(STDERR_FILENO, "korvane-sim: %s\n", text);
}

void semihost_exit(int status) { sim_run_exit(status); }
