// Files a computer copies onto the drive: written while the computer may write the drive, then auto-reload
// is triggered as after the computer's synchronise. Relies on platform/host_copy.h.
#pragma once

// Once at start-up, after the filesystem is up.
void host_copy_init(void);
