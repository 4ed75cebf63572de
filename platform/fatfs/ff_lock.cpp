// The open-object table: which files and directories are open, so that a file open for writing is not
// opened again and an open object is not removed or renamed (which would cross-link its clusters).
#include "platform/fatfs/ff_internal.h"

typedef struct {
    FATFS *fs;    // NULL = free slot
    DWORD clu;    // start cluster of the directory holding the entry (or of an open directory)
    DWORD ofs;    // entry offset in that directory (NO_OFFSET for an open directory)
    WORD ctr;     // readers, or WRITER
} open_object_t;

#define WRITER 0x100

static open_object_t open_objects[FF_FS_LOCK];

static int find_object(FATFS *fs, DWORD clu, DWORD ofs) {
    for (int i = 0; i < FF_FS_LOCK; i++) {
        const open_object_t &o = open_objects[i];
        if (o.fs == fs && o.clu == clu && o.ofs == ofs) {
            return i;
        }
    }
    return -1;
}

bool ff_lock_any(FATFS *fs, DWORD clu, DWORD ofs) {
    return find_object(fs, clu, ofs) >= 0;
}

bool ff_lock_writers(FATFS *fs) {
    for (const open_object_t &o : open_objects) {
        if (o.fs == fs && o.ctr == WRITER) {
            return true;
        }
    }
    return false;
}

FRESULT ff_lock_check(FATFS *fs, DWORD clu, DWORD ofs, int acc) {
    int i = find_object(fs, clu, ofs);
    if (i < 0) {
        if (acc == 2) {
            return FR_OK;
        }
        for (const open_object_t &o : open_objects) {
            if (o.fs == nullptr) {
                return FR_OK;
            }
        }
        return FR_TOO_MANY_OPEN_FILES;
    }
    // Readers may share; a writer excludes everyone.
    return (acc == 0 && open_objects[i].ctr != WRITER) ? FR_OK : FR_LOCKED;
}

int ff_lock_inc(FATFS *fs, DWORD clu, DWORD ofs, int acc) {
    int i = find_object(fs, clu, ofs);
    if (i < 0) {
        for (i = 0; i < FF_FS_LOCK && open_objects[i].fs != nullptr; i++) {
        }
        if (i == FF_FS_LOCK) {
            return 0;
        }
        open_objects[i] = {fs, clu, ofs, 0};
    }
    open_object_t &o = open_objects[i];
    if (acc != 0 && o.ctr != 0) {
        return 0;
    }
    if (acc == 0 && o.ctr == WRITER) {
        return 0;
    }
    o.ctr = acc ? WRITER : (WORD)(o.ctr + 1);
    return i + 1;
}

FRESULT ff_lock_dec(int id) {
    if (id < 1 || id > FF_FS_LOCK) {
        return FR_INT_ERR;
    }
    open_object_t &o = open_objects[id - 1];
    if (o.fs == nullptr) {
        return FR_INT_ERR;
    }
    WORD n = o.ctr == WRITER ? 0 : (WORD)(o.ctr - 1);
    o.ctr = n;
    if (n == 0) {
        o.fs = nullptr;
    }
    return FR_OK;
}

void ff_lock_clear(FATFS *fs) {
    for (open_object_t &o : open_objects) {
        if (o.fs == fs) {
            o.fs = nullptr;
        }
    }
}
