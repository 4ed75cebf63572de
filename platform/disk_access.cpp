// The RTOS's table of named disks.
#include "platform/disk_access.h"
#include "platform/errno_codes.h"
#include <string.h>

// Keeps the registered disks as pointers to the callers' own structures, which must therefore
// outlive their registration, and finds them by exact, case-sensitive name.
#define MAX_DISKS 4

static struct disk_info *disks[MAX_DISKS];

int disk_access_register(struct disk_info *disk) {
    if (disk == nullptr || disk->name == nullptr || disk->ops == nullptr) {
        return -EINVAL;
    }
    if (disk_access_find(disk->name) != nullptr) {
        return -EALREADY;
    }
    for (struct disk_info *&slot : disks) {
        if (slot == nullptr) {
            slot = disk;
            return 0;
        }
    }
    // Nothing here empties a slot, so after four different names a fifth gets -ENOMEM.
    return -ENOMEM;
}

struct disk_info *disk_access_find(const char *name) {
    for (struct disk_info *d : disks) {
        if (d != nullptr && strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}
