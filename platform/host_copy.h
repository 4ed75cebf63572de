// Files a computer copies onto the board's drive (on the board: over USB mass storage; on the simulated board:
// a host folder). The firmware is told in interrupt context that entries wait, then takes them one by one.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef void (*host_copy_notify_t)(void);

typedef enum {
    HOST_COPY_FILE,
    HOST_COPY_FOLDER,  // offered once everything in it has been taken
    HOST_COPY_OTHER,   // neither (a FIFO, a device): cannot be copied
} host_copy_kind_t;

// notify (interrupt context) is called while entries wait, again now and then until they are taken.
void host_copy_start(host_copy_notify_t notify);
// The next waiting entry: its path below the drive's root ('/' between folders) in name, its kind and a
// handle; false when none.
bool host_copy_next(char *name, size_t name_len, uint32_t *id, host_copy_kind_t *kind);
// Up to len bytes of the file from offset: the count (0 at its end), or -1 when it cannot be read.
int32_t host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len);
// copied: the entry is on the drive, synchronised, and the computer removes its own. Otherwise the computer
// keeps it and offers it again only once it has changed.
void host_copy_done(uint32_t id, bool copied);
