// The one-shot run: walks the host folder into a list of drive paths, filters the console onto the host's
// stdout/stderr with plain line feeds, and ends the simulator with the program's status. Relies on POSIX.
#include "sim/host_run.h"
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "sim/console.h"

static bool run_active;
static sim_run_file_t *files;
static size_t n_files, cap_files;
static volatile sim_run_route_t route = SIM_RUN_ROUTE_DROP;
static bool held_cr;  // a '\r' whose successor decides whether it is half of "\r\n"

// Host memory: the list belongs to the simulator, not to the board.
static bool add_file(const char *host_path, const char *drive_path, bool is_dir) {
    if (n_files == cap_files) {
        size_t cap = cap_files ? cap_files * 2 : 16;
        sim_run_file_t *grown = (sim_run_file_t *)realloc(files, cap * sizeof *files);
        if (grown == nullptr) {
            return false;
        }
        files = grown;
        cap_files = cap;
    }
    files[n_files] = {strdup(host_path), strdup(drive_path), is_dir};
    return files[n_files++].host_path != nullptr && files[n_files - 1].drive_path != nullptr;
}

static int by_name(const struct dirent **a, const struct dirent **b) { return strcmp((*a)->d_name, (*b)->d_name); }

static int skip_entry(const struct dirent *e) { return strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0; }

// Depth-first, names sorted, so a folder is listed before its contents and runs are repeatable.
static bool add_tree(const char *host_dir, const char *drive_dir, int depth) {
    if (depth > 16) {
        fprintf(stderr, "korvane-sim: folders nested too deeply under '%s'\n", host_dir);
        return false;
    }
    struct dirent **names;
    int n = scandir(host_dir, &names, skip_entry, by_name);
    if (n < 0) {
        fprintf(stderr, "korvane-sim: cannot read the folder '%s'\n", host_dir);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < n; i++) {
        char host_path[4096], drive_path[1024];
        int hl = snprintf(host_path, sizeof host_path, "%s/%s", host_dir, names[i]->d_name);
        int dl = snprintf(drive_path, sizeof drive_path, "%s/%s", drive_dir, names[i]->d_name);
        struct stat st;
        if (!ok || hl >= (int)sizeof host_path || dl >= (int)sizeof drive_path) {
            ok = ok && (fprintf(stderr, "korvane-sim: path too long: '%s'\n", host_path), false);
        } else if (stat(host_path, &st) != 0) {
            fprintf(stderr, "korvane-sim: cannot read '%s'\n", host_path);
            ok = false;
        } else if (S_ISDIR(st.st_mode)) {
            ok = add_file(host_path, drive_path, true) && add_tree(host_path, drive_path, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            ok = add_file(host_path, drive_path, false);
        }  // devices, sockets and pipes have no place on the drive
        free(names[i]);
    }
    free(names);
    return ok;
}

bool sim_run_prepare(const char *program, const char *files_dir, bool after_reset) {
    run_active = true;
    if (after_reset) {
        return true;
    }
    if (files_dir != nullptr) {
        struct stat st;
        int err = stat(files_dir, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (err != 0) {
            fprintf(stderr, "korvane-sim: --files '%s': %s\n", files_dir, strerror(err));
            return false;
        }
        if (!add_tree(files_dir, "", 0)) {
            return false;
        }
    }
    if (program != nullptr) {
        FILE *f = fopen(program, "rb");
        struct stat st;
        int err = f == nullptr || fstat(fileno(f), &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EISDIR;
        if (err != 0) {
            fprintf(stderr, "korvane-sim: cannot read the program '%s': %s\n", program, strerror(err));
            if (f) {
                fclose(f);
            }
            return false;
        }
        fclose(f);
        return add_file(program, "/code.py", false);  // last, so it replaces a code.py of the folder
    }
    return true;
}

bool sim_run_active(void) { return run_active; }
size_t sim_run_file_count(void) { return n_files; }
const sim_run_file_t *sim_run_file(size_t i) { return i < n_files ? &files[i] : nullptr; }

static void put(int fd, const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n <= 0) {
            return;  // the reader went away; the board carries on
        }
        data += n;
        len -= (size_t)n;
    }
}

static int route_fd(void) { return route == SIM_RUN_ROUTE_STDERR ? STDERR_FILENO : STDOUT_FILENO; }

// Only the main thread writes the console, so the held '\r' needs no lock.
void sim_run_console_write(const char *data, size_t len) {
    if (route == SIM_RUN_ROUTE_DROP || len == 0) {
        return;
    }
    int fd = route_fd();
    size_t start = 0;
    if (held_cr) {
        held_cr = false;
        if (data[0] != '\n') {
            put(fd, "\r", 1);
        }
    }
    for (size_t i = 0; i < len; i++) {
        if (data[i] != '\r') {
            continue;
        }
        put(fd, data + start, i - start);
        start = i + 1;
        if (i + 1 == len) {
            held_cr = true;
        } else if (data[i + 1] != '\n') {
            put(fd, "\r", 1);
        }
    }
    put(fd, data + start, len - start);
}

void sim_run_set_route(sim_run_route_t new_route) {
    if (held_cr && route != SIM_RUN_ROUTE_DROP) {
        put(route_fd(), "\r", 1);
    }
    held_cr = false;
    route = new_route;
}

void sim_run_exit(int status) {
    sim_run_set_route(SIM_RUN_ROUTE_DROP);
    sim_console_request_quit(status);
    for (;;) {
        pause();  // the simulator's main thread ends the process
    }
}
