// The internal filesystem: static root mount over the flash device, the fresh KORVY volume, flush countdown,
// writability flags and locks. Relies on supervisor/flash.h, the FAT library and the VFS mount table.
#include "supervisor/shared/filesystem.h"
#include <string.h>
#include "py/qnstate.h"
#include "supervisor/flash.h"

// Brings up a FAT volume on the internal flash as the root mount, then keeps it flushed, flagged
// and locked. filesystem_init fills the static mount record, attaches the flash device, mounts or
// formats, and puts the root entry into the mount table. filesystem_tick counts down and raises a
// request that filesystem_background turns into the flash write, so the tick itself does no flash
// work. The flag setters and both kinds of lock edit one flags word in the mount record;
// filesystem_init clears that record, so settings made earlier are lost.
#define FLUSH_INTERVAL_MS (1000)

static fs_user_mount_t _korvy_mount;
static qn_vfs_mount_t _korvy_vfs;
static bool _korvy_present;
static volatile uint32_t filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
static volatile bool filesystem_flush_requested;

void filesystem_tick(void) {
    if (filesystem_flush_interval_ms == 0) {
        return;
    }
    // Testing for 1 makes the period exact: from 1000, 999 calls count down to 1 and the 1000th
    // raises the request and reloads. The zero test above keeps a stopped countdown from wrapping
    // to 4294967295.
    if (filesystem_flush_interval_ms == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
    } else {
        filesystem_flush_interval_ms = filesystem_flush_interval_ms - 1;
    }
}

void filesystem_background(void) {
    if (filesystem_flush_requested) {
        filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
        supervisor_flash_flush();
        filesystem_flush_requested = false;
    }
}

// Creates a file with the given content; failures are ignored, as for every starter file.
static void make_file(FATFS *fs, const char *path, const char *content) {
    FIL fp;
    if (f_open(fs, &fp, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
        return;
    }
    UINT n;
    f_write(&fp, content, (UINT)strlen(content), &n);
    f_close(&fp);
}

// Aligned to the flash's erase pages: the boot sector then has the first page to itself and is written only
// here, never again, so a power cut while the cache rewrites a page (the FAT, a directory, file data) can
// lose what that page held but never the whole volume; clusters do not straddle pages either.
void filesystem_mkfs_options(MKFS_PARM *opt) {
    *opt = {FM_ANY, 0, supervisor_flash_get_blocks_per_page(), 0, 0, fat_vfs_volume_serial()};
}

static bool make_volume(FATFS *fs) {
    static byte work[FF_SECTOR_SIZE];
    MKFS_PARM opt;
    supervisor_flash_prepare_format();
    filesystem_mkfs_options(&opt);
    if (f_mkfs(fs, &opt, work, sizeof work) != FR_OK || f_mount(fs) != FR_OK) {
        return false;
    }
    supervisor_flash_flush();
    if (f_setlabel(fs, "KORVY") != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    make_file(fs, "/.fseventsd/no_log", "");
    make_file(fs, "/.metadata_never_index", "");
    make_file(fs, "/.Trashes", "");
    make_file(fs, "/.Trash-1000", "");
    f_mkdir(fs, "/sd");
    make_file(fs, "/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n");
    make_file(fs, "/settings.toml", "");
    make_file(fs, "/code.py", "print(\"Hello World!\")\n");
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    supervisor_flash_flush();
    return true;
}

// Whether the partition's first block carries the boot signature (erased flash does not): a volume was
// made there, so a failed mount means damage, and formatting would erase what is left of the files.
static bool area_holds_a_volume(void) {
    uint8_t boot[FILESYSTEM_BLOCK_SIZE];
    return flash_read_blocks(boot, 1, 1) == 0 && boot[510] == 0x55 && boot[511] == 0xAA;
}

bool filesystem_init(bool create_allowed, bool force_create) {
    _korvy_present = false;
    fs_user_mount_t *vfs = &_korvy_mount;
    memset(vfs, 0, sizeof *vfs);
    vfs->base.type = &qn_fat_vfs_type;
    supervisor_flash_init_vfs(vfs);
    supervisor_flash_init();
    FRESULT res = f_mount(&vfs->fatfs);
    if (res == FR_NO_FILESYSTEM && area_holds_a_volume()) {
        res = FR_INT_ERR;  // damaged, not absent: the user's files may still be saved from it
    }
    if (res == FR_NO_FILESYSTEM && !create_allowed && !force_create) {
        return false;
    }
    if (res != FR_OK && res != FR_NO_FILESYSTEM && !force_create) {
        return false;
    }
    if ((res != FR_OK || force_create) && !make_volume(&vfs->fatfs)) {
        return false;
    }
    _korvy_vfs.str = "/";
    _korvy_vfs.len = 1;
    _korvy_vfs.obj = QN_OBJ_FROM_PTR(vfs);
    _korvy_vfs.next = nullptr;
    QN_STATE_VM(vfs_mount_table) = &_korvy_vfs;
    QN_STATE_VM(vfs_cur) = &_korvy_vfs;
    _korvy_present = true;
    return true;
}

void filesystem_restore_root(void) {
    if (!_korvy_present) {
        return;
    }
    // link holds the address of the pointer to the current entry, so when the loop runs out it is
    // the last next field, or the table head if the table is empty, and storing through it
    // appends.
    qn_vfs_mount_t **link = &QN_STATE_VM(vfs_mount_table);
    for (; *link != nullptr; link = &(*link)->next) {
        if (*link == &_korvy_vfs) {
            return;
        }
    }
    // A program unmounted it: its volume was let go, so mount it again, and keep it last in the table.
    if (f_mount(&_korvy_mount.fatfs) != FR_OK) {
        _korvy_present = false;
        return;
    }
    _korvy_vfs.next = nullptr;
    *link = &_korvy_vfs;
}

bool filesystem_present(void) {
    return _korvy_present;
}

fs_user_mount_t *filesystem_korvy(void) {
    return _korvy_present ? &_korvy_mount : nullptr;
}

fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount) {
    qn_vfs_mount_t *vfs = qn_vfs_lookup_path(path, path_under_mount);
    if (vfs == QN_VFS_NONE) {
        return nullptr;
    }
    // QN_VFS_ROOT, like QN_VFS_NONE, is a marker and not an entry, so it is settled before obj is
    // read: it yields the internal volume, or null when that is not up.
    if (vfs == QN_VFS_ROOT) {
        *path_under_mount = path;
        return filesystem_korvy();
    }
    // A mount of another type has no fs_user_mount_t behind obj, so the caller gets null although
    // a mount covers the path.
    if (!qn_obj_is_type(vfs->obj, &qn_fat_vfs_type)) {
        return nullptr;
    }
    return (fs_user_mount_t *)QN_OBJ_TO_PTR(vfs->obj);
}

void filesystem_flush(void) {
    filesystem_flush_interval_ms = FLUSH_INTERVAL_MS;
    supervisor_flash_flush();
    supervisor_flash_release_cache();
}

// The flags are shared with the USB stack's thread (the host's hold on the drive): every change is atomic.
static void set_flag(fs_user_mount_t *vfs, uint16_t flag, bool on) {
    if (on) {
        __atomic_fetch_or(&vfs->blockdev.flags, flag, __ATOMIC_SEQ_CST);
    } else {
        __atomic_fetch_and(&vfs->blockdev.flags, (uint16_t)~flag, __ATOMIC_SEQ_CST);
    }
}

// Sets bits when the LOCKED bit is clear; false when it is set.
static bool set_unless_locked(fs_user_mount_t *vfs, uint16_t bits) {
    uint16_t f = __atomic_load_n(&vfs->blockdev.flags, __ATOMIC_SEQ_CST);
    do {
        if (f & QN_BLOCKDEV_FLAG_LOCKED) {
            return false;
        }
    } while (!__atomic_compare_exchange_n(&vfs->blockdev.flags, &f, (uint16_t)(f | bits), false, __ATOMIC_SEQ_CST,
                                          __ATOMIC_SEQ_CST));
    return true;
}

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    set_flag(vfs, QN_BLOCKDEV_FLAG_USB_WRITABLE, usb_writable);
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&_korvy_mount, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    set_flag(vfs, QN_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED, concurrent_write_protection);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&_korvy_mount, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection) {
    set_flag(vfs, QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION, ignore_write_protection);
}

bool filesystem_lock(fs_user_mount_t *vfs) {
    if (vfs->lock_count > 0) {
        vfs->lock_count++;
        set_flag(vfs, QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION, true);
        return true;
    }
    if (!set_unless_locked(vfs, QN_BLOCKDEV_FLAG_LOCKED | QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION)) {
        return false;
    }
    vfs->lock_count = 1;
    return true;
}

void filesystem_unlock(fs_user_mount_t *vfs) {
    if (vfs->lock_count <= 0) {
        return;
    }
    if (--vfs->lock_count == 0) {
        set_flag(vfs, QN_BLOCKDEV_FLAG_LOCKED | QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION, false);
    }
}

bool blockdev_lock(fs_user_mount_t *vfs) {
    return set_unless_locked(vfs, QN_BLOCKDEV_FLAG_LOCKED);
}

void blockdev_unlock(fs_user_mount_t *vfs) {
    set_flag(vfs, QN_BLOCKDEV_FLAG_LOCKED, false);
}
