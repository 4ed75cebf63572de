// The supervisor's file layer over native FAT mounts: open, read, write, stat, directories, with
// modification times forced through the FAT clock override. Relies on the FAT library and timeutils.
#include "supervisor/shared/supervisor_vfs.h"
#include <string.h>
#include "shared/timeutils/timeutils.h"

// Wraps FAT library calls so that supervisor code gets result codes and can choose modification
// times. A time in nanoseconds is packed into FAT form and forced through a global clock override,
// which is set just before a library call that stamps an entry and reset to 0 right after, so that
// other writes keep the normal clock. File and directory handles carry an open flag: using a
// closed one returns FR_INT_ERR or 0, while closing it again succeeds. A NULL mount gives
// FR_NO_FILE.
#define NS_PER_S (1000000000ULL)

bool supervisor_vfs_supported(supervisor_vfs_t *vfs) {
    // The type is compared before the flags are read, since only a FAT mount is known to have this
    // layout. Calls that take a mount test just for NULL, so make this check first, as
    // settings_open_file does.
    return vfs != nullptr && vfs->common.base.type == &qn_fat_vfs_type &&
           (vfs->common.blockdev.flags & QN_BLOCKDEV_FLAG_NATIVE);
}

uint32_t supervisor_vfs_fattime_from_ns(uint64_t mtime_ns) {
    // 0 means no forced time, and it passes through as the value that leaves the override off.
    if (mtime_ns == 0) {
        return 0;
    }
    int64_t s = (int64_t)(mtime_ns / NS_PER_S) - TIMEUTILS_SECONDS_1970_TO_2000;
    timeutils_struct_time_t tm;
    timeutils_seconds_since_2000_to_struct_time(s, &tm);
    if (tm.tm_year < 1980) {
        // Years before 1980 do not fit; the result is the earliest date, not 0, which would turn
        // the override off.
        return (1 << 21) | (1 << 16);  // 1980-01-01
    }
    if (tm.tm_year > 2107) {
        // The year field has 7 bits, so 1980 + 127 is the last year. Only the year is clamped;
        // month, day and time stay.
        tm.tm_year = 2107;
    }
    // Seconds are halved to fit 5 bits, so 13:45:31 is stored as 15 and reads back as 13:45:30.
    return ((uint32_t)(tm.tm_year - 1980) << 25) | ((uint32_t)tm.tm_mon << 21) | ((uint32_t)tm.tm_mday << 16) |
           ((uint32_t)tm.tm_hour << 11) | ((uint32_t)tm.tm_min << 5) | ((uint32_t)tm.tm_sec / 2);
}

uint64_t supervisor_vfs_ns_from_fattime(WORD fdate, WORD ftime) {
    // The date word holds 7 bits of year, 4 of month and 5 of day: 0x5865 gives 44, 3 and 5, which
    // is 2024-03-05.
    int64_t s = timeutils_seconds_since_2000(1980 + (fdate >> 9), (fdate >> 5) & 0xf, fdate & 0x1f, ftime >> 11,
                                             (ftime >> 5) & 0x3f, 2 * (ftime & 0x1f)) +
                TIMEUTILS_SECONDS_1970_TO_2000;
    return s < 0 ? 0 : (uint64_t)s * NS_PER_S;
}

static FATFS *fatfs_of(supervisor_vfs_t *vfs) {
    return &vfs->fat.fatfs;
}

FRESULT supervisor_vfs_open_file(supervisor_vfs_t *vfs, const char *path, int flags, uint64_t mtime_ns,
                                 supervisor_vfs_file_t *file) {
    // Cleared before anything can fail, so closing a handle whose open failed is harmless.
    file->open = false;
    file->fattime = 0;
    if (vfs == nullptr) {
        return FR_NO_FILE;
    }
    BYTE mode = 0;
    if (flags & SUPERVISOR_VFS_READ) {
        mode |= FA_READ;
    }
    if (flags & SUPERVISOR_VFS_WRITE) {
        mode |= FA_WRITE;
    }
    // Truncation wins when both creation flags are given.
    if (flags & SUPERVISOR_VFS_CREATE_OR_TRUNCATE) {
        mode |= FA_CREATE_ALWAYS;
    } else if (flags & SUPERVISOR_VFS_OPEN_OR_CREATE) {
        mode |= FA_OPEN_ALWAYS;
    }
    uint32_t t = supervisor_vfs_fattime_from_ns(mtime_ns);
    // Creating or truncating a file stamps its directory entry inside f_open, so the override must
    // already be in place.
    override_fattime(t);
    FRESULT res = f_open(fatfs_of(vfs), &file->fp, path, mode);
    override_fattime(0);
    if (res == FR_OK) {
        file->open = true;
        file->fattime = t;
    }
    return res;
}

FRESULT supervisor_vfs_close_file(supervisor_vfs_file_t *file) {
    if (!file->open) {
        return FR_OK;
    }
    // Closing a modified file writes its entry with the current FAT time, so the time kept since
    // opening is forced again here.
    override_fattime(file->fattime);
    FRESULT res = f_close(&file->fp);
    override_fattime(0);
    // Marked closed even when f_close fails, so a second close does not reach the library.
    file->open = false;
    return res;
}

FRESULT supervisor_vfs_read_file(supervisor_vfs_file_t *file, void *buf, uint32_t len, uint32_t *count) {
    *count = 0;
    if (!file->open) {
        return FR_INT_ERR;
    }
    UINT n = 0;
    FRESULT res = f_read(&file->fp, buf, len, &n);
    *count = n;
    return res;
}

FRESULT supervisor_vfs_write_file(supervisor_vfs_file_t *file, const void *buf, uint32_t len, uint32_t *count) {
    *count = 0;
    if (!file->open) {
        return FR_INT_ERR;
    }
    UINT n = 0;
    // A full volume gives FR_OK with fewer bytes written, so callers must compare count with len.
    FRESULT res = f_write(&file->fp, buf, len, &n);
    *count = n;
    return res;
}

uint32_t supervisor_vfs_tell_file(supervisor_vfs_file_t *file) {
    return file->open ? f_tell(&file->fp) : 0;
}

uint32_t supervisor_vfs_file_size(supervisor_vfs_file_t *file) {
    return file->open ? f_size(&file->fp) : 0;
}

FRESULT supervisor_vfs_stat(supervisor_vfs_t *vfs, const char *path, bool *is_dir, uint32_t *size, uint64_t *mtime_ns) {
    // Each output is optional and is zeroed first, so failures leave no stale values.
    if (is_dir) {
        *is_dir = false;
    }
    if (size) {
        *size = 0;
    }
    if (mtime_ns) {
        *mtime_ns = 0;
    }
    if (vfs == nullptr) {
        return FR_NO_FILE;
    }
    FILINFO fno;
    FRESULT res = f_stat(fatfs_of(vfs), path, &fno);
    if (res != FR_OK) {
        return res;
    }
    bool dir = (fno.fattrib & AM_DIR) != 0;
    if (is_dir) {
        *is_dir = dir;
    }
    if (size && !dir) {
        *size = fno.fsize;
    }
    if (mtime_ns) {
        *mtime_ns = supervisor_vfs_ns_from_fattime(fno.fdate, fno.ftime);
    }
    return FR_OK;
}

FRESULT supervisor_vfs_mkdir(supervisor_vfs_t *vfs, const char *path, uint64_t mtime_ns) {
    if (vfs == nullptr) {
        return FR_NO_FILE;
    }
    override_fattime(supervisor_vfs_fattime_from_ns(mtime_ns));
    FRESULT res = f_mkdir(fatfs_of(vfs), path);
    override_fattime(0);
    return res;
}

FRESULT supervisor_vfs_rename(supervisor_vfs_t *vfs, const char *old_path, const char *new_path) {
    return vfs == nullptr ? FR_NO_FILE : f_rename(fatfs_of(vfs), old_path, new_path);
}

FRESULT supervisor_vfs_unlink(supervisor_vfs_t *vfs, const char *path) {
    return vfs == nullptr ? FR_NO_FILE : f_unlink(fatfs_of(vfs), path);
}

FRESULT supervisor_vfs_opendir(supervisor_vfs_t *vfs, const char *path, supervisor_vfs_dir_t *dir) {
    dir->open = false;
    if (vfs == nullptr) {
        return FR_NO_FILE;
    }
    FRESULT res = f_opendir(fatfs_of(vfs), &dir->dp, path);
    dir->open = res == FR_OK;
    return res;
}

FRESULT supervisor_vfs_readdir(supervisor_vfs_dir_t *dir, char *name, size_t name_len, bool *is_dir, uint32_t *size,
                               uint64_t *mtime_ns) {
    if (name_len > 0) {
        name[0] = '\0';
    }
    if (!dir->open) {
        return FR_INT_ERR;
    }
    FILINFO fno;
    FRESULT res = f_readdir(&dir->dp, &fno);
    if (res != FR_OK) {
        return res;
    }
    // The end of the directory is FR_OK with an empty name, which is how callers know to stop.
    // Longer names are cut to name_len - 1 bytes: a 12-byte name in a buffer of 9 keeps 8.
    if (name_len > 0) {
        size_t n = strlen(fno.fname);
        if (n > name_len - 1) {
            n = name_len - 1;
        }
        memcpy(name, fno.fname, n);
        name[n] = '\0';
    }
    bool d = (fno.fattrib & AM_DIR) != 0;
    if (is_dir) {
        *is_dir = d;
    }
    if (size) {
        *size = d ? 0 : fno.fsize;
    }
    if (mtime_ns) {
        *mtime_ns = fno.fname[0] != '\0' ? supervisor_vfs_ns_from_fattime(fno.fdate, fno.ftime) : 0;
    }
    return FR_OK;
}

FRESULT supervisor_vfs_closedir(supervisor_vfs_dir_t *dir) {
    if (!dir->open) {
        return FR_OK;
    }
    dir->open = false;
    return f_closedir(&dir->dp);
}

