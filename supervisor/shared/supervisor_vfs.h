// File access for supervisor code without an interpreter: direct FAT calls on a native mount, FAT result
// codes, never an exception. Relies on extmod/vfs_fat.h and the FAT clock override.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "extmod/vfs_fat.h"

// Lets supervisor code work on a mount and keep open files and directories in storage it owns. The
// union views the same mount either through its leading type and block device fields, enough to
// decide whether it is supported, or as a full FAT mount. The two views agree only while
// fs_user_mount_t begins with those same members. Handles are filled by the open calls, passed to
// the others, and closed by their owner.
typedef union {
    struct {
        qn_obj_base_t base;
        qn_vfs_blockdev_t blockdev;
    } common;
    fs_user_mount_t fat;
} supervisor_vfs_t;

// The open call sets both fields before trying the library, so a handle needs no clearing
// beforehand. Until that call, open holds whatever the storage held.
typedef struct {
    bool open;
    uint32_t fattime;  // forced while this file is written; 0 = none
    FIL fp;
} supervisor_vfs_file_t;

typedef struct {
    bool open;
    DIR dp;
} supervisor_vfs_dir_t;

// Bits to be combined. The creation flags add no access themselves, so a new file to be written
// needs SUPERVISOR_VFS_WRITE as well.
#define SUPERVISOR_VFS_READ (1)
#define SUPERVISOR_VFS_WRITE (2)
#define SUPERVISOR_VFS_OPEN_OR_CREATE (4)
#define SUPERVISOR_VFS_CREATE_OR_TRUNCATE (8)

bool supervisor_vfs_supported(supervisor_vfs_t *vfs);
FRESULT supervisor_vfs_open_file(supervisor_vfs_t *vfs, const char *path, int flags, uint64_t mtime_ns,
                                 supervisor_vfs_file_t *file);
FRESULT supervisor_vfs_close_file(supervisor_vfs_file_t *file);
FRESULT supervisor_vfs_read_file(supervisor_vfs_file_t *file, void *buf, uint32_t len, uint32_t *count);
FRESULT supervisor_vfs_write_file(supervisor_vfs_file_t *file, const void *buf, uint32_t len, uint32_t *count);
uint32_t supervisor_vfs_tell_file(supervisor_vfs_file_t *file);
uint32_t supervisor_vfs_file_size(supervisor_vfs_file_t *file);
FRESULT supervisor_vfs_stat(supervisor_vfs_t *vfs, const char *path, bool *is_dir, uint32_t *size, uint64_t *mtime_ns);
FRESULT supervisor_vfs_mkdir(supervisor_vfs_t *vfs, const char *path, uint64_t mtime_ns);
FRESULT supervisor_vfs_rename(supervisor_vfs_t *vfs, const char *old_path, const char *new_path);
FRESULT supervisor_vfs_unlink(supervisor_vfs_t *vfs, const char *path);
FRESULT supervisor_vfs_opendir(supervisor_vfs_t *vfs, const char *path, supervisor_vfs_dir_t *dir);
FRESULT supervisor_vfs_readdir(supervisor_vfs_dir_t *dir, char *name, size_t name_len, bool *is_dir, uint32_t *size,
                               uint64_t *mtime_ns);
FRESULT supervisor_vfs_closedir(supervisor_vfs_dir_t *dir);

// FAT timestamps and nanoseconds since 1970 (FAT keeps two-second steps, 1980 to 2107).
uint32_t supervisor_vfs_fattime_from_ns(uint64_t mtime_ns);
uint64_t supervisor_vfs_ns_from_fattime(WORD fdate, WORD ftime);
