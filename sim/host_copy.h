// The simulated computer that copies files onto the board's drive: a host folder whose files and folders
// (renamed into it whole) go onto the drive and then disappear from it. Relies on POSIX directories and threads.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Watches dir from now on; call before the board starts.
void sim_host_copy_watch(const char *dir);

// The board's side (platform/host_copy.h has the meanings).
typedef enum {
    SIM_HOST_COPY_FILE,
    SIM_HOST_COPY_FOLDER,
    SIM_HOST_COPY_OTHER,
} sim_host_copy_kind_t;
typedef void (*sim_host_copy_notify_t)(void);
void sim_host_copy_start(sim_host_copy_notify_t notify);
bool sim_host_copy_next(char *name, size_t name_len, uint32_t *id, sim_host_copy_kind_t *kind);
int32_t sim_host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len);
void sim_host_copy_done(uint32_t id, bool copied);
