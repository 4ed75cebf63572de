// VfsFat: a FAT filesystem over a block device, mountable in the VFS; its mount record, file objects
// and the FAT-result-to-errno table. Relies on the FAT library (platform/fatfs) and extmod/vfs.h.
#pragma once
#include "extmod/vfs.h"
#include "platform/fatfs/ff.h"

typedef struct _pyb_file_obj_t pyb_file_obj_t;

typedef struct _fs_user_mount_t {
    qn_obj_base_t base;  // &qn_fat_vfs_type
    qn_vfs_blockdev_t blockdev;
    FATFS fatfs;
    int8_t lock_count;  // nesting of workflow locks
    // Open files of this volume, linked through their records. On a native device the links are hidden
    // from the collector (stored inverted), so the list never keeps an unreachable file alive; on a
    // Python device they are plain, as its files cannot be written back from the sweep.
    uintptr_t open_files_hidden;
} fs_user_mount_t;

extern const qn_obj_type_t qn_fat_vfs_type;
extern const qn_obj_type_t qn_type_vfs_fat_fileio;
extern const qn_obj_type_t qn_type_vfs_fat_textio;

// FRESULT -> board errno.
extern const byte fresult_to_errno_table[FR_INVALID_PARAMETER + 1];
QN_NORETURN void fat_vfs_raise(FRESULT res);

// The block device of a mount record.
void qn_vfs_blockdev_init(qn_vfs_blockdev_t *self, qn_obj_t bdev);
int qn_vfs_blockdev_read(qn_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf);
int qn_vfs_blockdev_write(qn_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf);
// The device's answer to an ioctl request: an int, None, or the null word when a Python call raised.
qn_obj_t qn_vfs_blockdev_ioctl(qn_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg);

// Writability of a volume (block-device flags 0x10, 0x20, 0x80).
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);

// The FAT clock: a forced timestamp (0 = none) while a caller dates what it writes.
void override_fattime(DWORD time);
DWORD fat_vfs_forced_time(void);
// Serial number for a new volume: 4 random bytes, or the processor UID's first 4 when that fails.
DWORD fat_vfs_volume_serial(void);

// An object nobody can reach any more (`open(p).read()`, an abandoned listing) keeps its place in the FAT
// library's open-object table until the collector finalises it. On a lock conflict (res FR_LOCKED or
// FR_TOO_MANY_OPEN_FILES) this collects and returns true: the caller tries once more.
bool fat_vfs_collect_if_locked(FRESULT res);

qn_import_stat_t fat_vfs_import_stat(fs_user_mount_t *vfs, const char *path);
void fat_vfs_sync(fs_user_mount_t *vfs);
// The open method: mode parsed, Python write permission checked, OSError(errno, path) on failure.
qn_obj_t fat_vfs_open(qn_obj_t self_in, qn_obj_t path_in, qn_obj_t mode_in);
// Closes every open file of the volume (syncing what they wrote), as before unmounting.
void fat_vfs_close_all_files(fs_user_mount_t *vfs);
