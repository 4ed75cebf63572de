// Files a computer copies onto the board's drive (on the board: over USB mass storage; on the simulated board:
// a host folder). The firmware is told in interrupt context that files wait, then takes them one by one.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef void (*host_copy_notify_t)(void);

// notify (interrupt context) is called while files wait, again now and then until they are taken.
void host_copy_start(host_copy_notify_t notify);
// The next waiting file: its name (relative to the drive's root) in name, and a handle; false when none.
bool host_copy_next(char *name, size_t name_len, uint32_t *id);
// Up to len bytes of the file from offset: the count (0 at its end), or -1 when it cannot be read.
int32_t host_copy_read(uint32_t id, uint32_t offset, void *buf, uint32_t len);
// The file is on the drive (or was refused): the host forgets it.
void host_copy_done(uint32_t id);
