// The VfsFat class and its filesystem methods, the FAT clock override, the volume serial and the
// writability rules. Relies on the FAT library, extmod/vfs.h, timeutils and the RTOS random source.
#include "extmod/vfs_fat.h"
#include <string.h>
#include "platform/entropy.h"
#include "platform/hwinfo.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"

// Exposes a FAT volume on a block device to Python as an object whose methods check their
// arguments and the write permission, call the FAT library and turn a failing FRESULT into
// OSError. Constructing the object builds a mount record and tries to mount the volume; a device
// without a filesystem is accepted and only flagged, so that mount() can format it later. The
// library gets back to the record through fatfs.drv. Where a lock conflict may come from an
// unreachable open object, the call is repeated once after a collection. Unmounting closes the
// files first, then unmounts and syncs.
#define RENAME_TMP_TRIES (10)
#define FAT_MKFS_WORK_SIZE (512)

// ---- clock, serial, writability ----

static DWORD forced_fattime;

// The value stays in force for every volume until the next call, so a caller must pass 0 when it
// is done; get_fattime then goes back to its fixed date.
void override_fattime(DWORD time) {
    forced_fattime = time;
}

DWORD fat_vfs_forced_time(void) {
    return forced_fattime;
}

DWORD fat_vfs_volume_serial(void) {
    uint32_t serial = 0;
    if (sys_csrand_get(&serial, sizeof serial) == 0) {
        return serial;
    }
    // Zeroed first, so bytes the device id does not fill stay 0 in the serial.
    uint8_t id[4] = {0};
    hwinfo_get_device_id(id, sizeof id);
    // The first byte is the lowest: 12 34 56 78 (hex) gives 0x78563412. The casts come before the
    // shifts so that the top byte is not shifted into the sign bit of an int.
    return (DWORD)id[0] | ((DWORD)id[1] << 8) | ((DWORD)id[2] << 16) | ((DWORD)id[3] << 24);
}

// Python is shut out only when both flags are set: the volume is protected against concurrent
// writing and USB holds the right to write. With either one clear, or with protection ignored, it
// may write.
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & (QN_BLOCKDEV_FLAG_USB_WRITABLE | QN_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED)) !=
               (QN_BLOCKDEV_FLAG_USB_WRITABLE | QN_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED) ||
           (f & QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION);
}

// The counterpart of the Python rule. On a protected volume exactly one side may write: USB when
// USB_WRITABLE is set, Python when it is clear. Without protection, or with it ignored, both may.
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t f = __atomic_load_n(&vfs->blockdev.flags, __ATOMIC_SEQ_CST);  // read on the USB stack's thread
    return !(f & QN_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED) || (f & QN_BLOCKDEV_FLAG_USB_WRITABLE) ||
           (f & QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION);
}

// ---- helpers ----

static fs_user_mount_t *self_of(qn_obj_t self_in) {
    return (fs_user_mount_t *)QN_OBJ_TO_PTR(self_in);
}

// fat_vfs_raise does not return, so code after a check_raise runs only on FR_OK. Anything that
// must be freed or undone has to be dealt with before the call.
static void check_raise(FRESULT res) {
    if (res != FR_OK) {
        fat_vfs_raise(res);
    }
}

// Only these two results can be cured by finalising abandoned files and listings. Callers repeat
// the operation once and take the second result as final, so a file that is really in use still
// ends in an error.
bool fat_vfs_collect_if_locked(FRESULT res) {
    if (res != FR_LOCKED && res != FR_TOO_MANY_OPEN_FILES) {
        return false;
    }
    gc_collect();
    return true;
}

static void check_writable(fs_user_mount_t *vfs) {
    if (!filesystem_is_writable_by_python(vfs)) {
        qn_raise_OSError(QN_EROFS);
    }
}

// The methods are reached directly too (storage.getmount("/").remove(5)): paths are checked.
static const char *path_str(qn_obj_t path_in) {
    return qn_vfs_path_text(path_in);
}

// Seconds since 1970 of a FAT date and time (two-second resolution).
static qn_uint_t fat_time_to_seconds(WORD fdate, WORD ftime) {
    // The date word holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of
    // day: 0x2821 is year 20, month 1, day 1, so 2000-01-01. The time word holds 5 bits of hour, 6
    // of minute and 5 of halved seconds, so a stored 17 means 34 s.
    int64_t s2000 = timeutils_seconds_since_2000(1980 + (fdate >> 9), (fdate >> 5) & 0xf, fdate & 0x1f, ftime >> 11,
                                                 (ftime >> 5) & 0x3f, 2 * (ftime & 0x1f));
    int64_t s = s2000 + TIMEUTILS_SECONDS_1970_TO_2000;
    // The result is unsigned; a negative count would wrap to a huge time, so it becomes 0.
    return s < 0 ? 0 : (qn_uint_t)s;
}

// ---- construction and formatting ----

static FRESULT format_volume(fs_user_mount_t *vfs) {
    byte *work = (byte *)m_malloc(FAT_MKFS_WORK_SIZE);
    // FM_SFD puts the filesystem on the device without a partition table. The zeros leave the
    // layout to the library's defaults, and the last field is the serial of the new volume.
    MKFS_PARM opt = {FM_FAT | FM_SFD, 0, 0, 0, 0, fat_vfs_volume_serial()};
    FRESULT res = f_mkfs(&vfs->fatfs, &opt, work, FAT_MKFS_WORK_SIZE);
    // The library aborts when the volume does not suit the requested FAT type, so FAT32 is tried
    // next, with the same serial and buffer.
    if (res == FR_MKFS_ABORTED) {
        opt.fmt = FM_FAT32 | FM_SFD;
        res = f_mkfs(&vfs->fatfs, &opt, work, FAT_MKFS_WORK_SIZE);
    }
    m_free(work);
    // The result is returned instead of raised so that the work buffer is freed on failure too.
    return res;
}

// Builds a record that is ready for f_mkfs or f_mount but not mounted yet. Both the constructor
// and the static mkfs start from it.
static fs_user_mount_t *new_mount_record(qn_obj_t bdev) {
    fs_user_mount_t *vfs = qn_obj_malloc(fs_user_mount_t, &qn_fat_vfs_type);
    // Starts after the base, which already holds the type pointer. The zeros also make the list of
    // open files empty, as 0 is its end mark.
    memset((byte *)vfs + sizeof(qn_obj_base_t), 0, sizeof(*vfs) - sizeof(qn_obj_base_t));
    vfs->blockdev.flags = QN_BLOCKDEV_FLAG_FREE_OBJ;
    vfs->blockdev.block_size = FF_SECTOR_SIZE;
    // The disk callbacks receive this pointer as drv and cast it back to the mount record, so it
    // must be set before any library call that reaches the device.
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 0;
    // Has to follow the memset, which would wipe what it stores in the block device.
    qn_vfs_blockdev_init(&vfs->blockdev, bdev);
    return vfs;
}

static qn_obj_t fat_vfs_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t *vfs = new_mount_record(args[0]);
    FRESULT res = f_mount(&vfs->fatfs);
    // A blank device is no error here: the flag tells mount() to format it or to refuse with
    // ENODEV. Any other failure raises.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= QN_BLOCKDEV_FLAG_NO_FILESYSTEM;
    } else {
        check_raise(res);
    }
    return QN_OBJ_FROM_PTR(vfs);
}

// Works on a record of its own that is never mounted and is left to the collector. Mount records
// that already exist for the same device are not updated.
static qn_obj_t fat_vfs_mkfs(qn_obj_t bdev) {
    fs_user_mount_t *vfs = new_mount_record(bdev);
    check_raise(format_volume(vfs));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(fat_vfs_mkfs_fun_obj, fat_vfs_mkfs);
static const qn_obj_static_class_method_t fat_vfs_mkfs_obj = {{&qn_type_staticmethod}, QN_ROM_PTR(&fat_vfs_mkfs_fun_obj)};

// ---- directory listing ----

typedef struct {
    qn_obj_base_t base;
    // Whether names are returned as str; false when the listing was asked for with a bytes path.
    bool is_str;
    // True only while dir is open in the library. It keeps the iterator and the finaliser from
    // closing dir twice, or from closing one that never opened.
    bool open;
    DIR dir;
} fat_ilistdir_obj_t;

// Returns one entry per call and QN_OBJ_NULL at the end. Once the directory is closed, further
// calls give QN_OBJ_NULL again without touching the library.
static qn_obj_t fat_ilistdir_iternext(qn_obj_t self_in) {
    fat_ilistdir_obj_t *self = (fat_ilistdir_obj_t *)QN_OBJ_TO_PTR(self_in);
    while (self->open) {
        FILINFO fno;
        FRESULT res = f_readdir(&self->dir, &fno);
        // An empty name marks the end of the directory. It is closed at once, at the end or on an
        // error, which frees its place in the library's table without waiting for the collector;
        // open is cleared before the raise so that the finaliser does not close it again.
        if (res != FR_OK || fno.fname[0] == '\0') {
            f_closedir(&self->dir);
            self->open = false;
            if (res != FR_OK) {
                fat_vfs_raise(res);
            }
            break;
        }
        const char *name = fno.fname;
        // Skips exactly "." and ".."; names such as ".x" or "..." are listed.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        qn_obj_t t[4];
        size_t len = strlen(name);
        t[0] = self->is_str ? qn_obj_new_str(name, len) : qn_obj_new_bytes((const byte *)name, len);
        t[1] = QN_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? QN_S_IFDIR : QN_S_IFREG);
        // The inode number, which FAT does not have.
        t[2] = QN_OBJ_NEW_SMALL_INT(0);
        t[3] = qn_obj_new_int_from_uint(fno.fsize);
        return qn_obj_new_tuple(4, t);
    }
    return QN_OBJ_NULL;
}

// The finaliser, for a listing that is dropped before its end. A listing that ran to its end is
// already closed and nothing happens.
static qn_obj_t fat_ilistdir_del(qn_obj_t self_in) {
    fat_ilistdir_obj_t *self = (fat_ilistdir_obj_t *)QN_OBJ_TO_PTR(self_in);
    if (self->open) {
        f_closedir(&self->dir);
        self->open = false;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(fat_ilistdir_del_obj, fat_ilistdir_del);
static const qn_rom_map_elem_t fat_ilistdir_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&fat_ilistdir_del_obj)},
};
static QN_DEFINE_CONST_DICT(fat_ilistdir_locals_dict, fat_ilistdir_locals_table);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(fat_ilistdir_type, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)fat_ilistdir_iternext, locals_dict, &fat_ilistdir_locals_dict);

static qn_obj_t fat_vfs_ilistdir(size_t n_args, const qn_obj_t *args) {
    fs_user_mount_t *vfs = self_of(args[0]);
    bool is_str = true;
    const char *path = "";
    if (n_args > 1) {
        is_str = !qn_obj_is_type(args[1], &qn_type_bytes);
        path = path_str(args[1]);
    }
    fat_ilistdir_obj_t *it = qn_obj_malloc_with_finaliser(fat_ilistdir_obj_t, &fat_ilistdir_type);
    it->is_str = is_str;
    // Set before f_opendir: if opening fails, the object is still finalised later and must not
    // close a directory that was never opened.
    it->open = false;
    FRESULT res = f_opendir(&vfs->fatfs, &it->dir, path);
    if (fat_vfs_collect_if_locked(res)) {
        res = f_opendir(&vfs->fatfs, &it->dir, path);
    }
    check_raise(res);
    it->open = true;
    return QN_OBJ_FROM_PTR(it);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(fat_vfs_ilistdir_obj, 1, 2, fat_vfs_ilistdir);

// ---- the filesystem methods ----

static bool is_root_path(const char *p) {
    return p[0] == '\0' || (p[0] == '/' && p[1] == '\0');
}

// FILINFO of path; FR_OK with a directory entry for the volume's root.
static FRESULT stat_path(fs_user_mount_t *vfs, const char *path, FILINFO *fno) {
    // The root has no directory entry of its own in FAT, so f_stat has nothing to read and a
    // directory record is made up. Its date makes stat() report 946684800 for the root.
    if (is_root_path(path)) {
        memset(fno, 0, sizeof *fno);
        fno->fattrib = AM_DIR;
        fno->fdate = (WORD)((2000 - 1980) << 9 | 1 << 5 | 1);  // 2000-01-01 00:00:00
        return FR_OK;
    }
    return f_stat(&vfs->fatfs, path, fno);
}

// Never raises: any failure, a disk error included, counts as a path that does not exist.
qn_import_stat_t fat_vfs_import_stat(fs_user_mount_t *vfs, const char *path) {
    FILINFO fno;
    if (stat_path(vfs, path, &fno) != FR_OK) {
        return QN_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? QN_IMPORT_STAT_DIR : QN_IMPORT_STAT_FILE;
}

static qn_obj_t fat_vfs_mkdir(qn_obj_t self_in, qn_obj_t path_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    // Comes before the path is looked at, so a read-only volume gives EROFS whatever the path is.
    check_writable(vfs);
    check_raise(f_mkdir(&vfs->fatfs, path_str(path_in)));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_mkdir_obj, fat_vfs_mkdir);

// Removes a file (want_dir false) or an empty directory (want_dir true).
static qn_obj_t remove_entry(qn_obj_t self_in, qn_obj_t path_in, bool want_dir) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    const char *path = path_str(path_in);
    FILINFO fno;
    // f_unlink takes files and empty directories alike, so the kind has to be checked first. A
    // missing path raises here, and remove("/") ends in EISDIR because stat_path reports the root
    // as a directory.
    check_raise(stat_path(vfs, path, &fno));
    bool is_dir = (fno.fattrib & AM_DIR) != 0;
    if (is_dir != want_dir) {
        qn_raise_OSError(want_dir ? 20 /* ENOTDIR */ : QN_EISDIR);
    }
    FRESULT res = f_unlink(&vfs->fatfs, path);
    if (fat_vfs_collect_if_locked(res)) {
        res = f_unlink(&vfs->fatfs, path);
    }
    check_raise(res);
    return qn_const_none;
}

static qn_obj_t fat_vfs_remove(qn_obj_t self_in, qn_obj_t path_in) {
    return remove_entry(self_in, path_in, false);
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_remove_obj, fat_vfs_remove);

static qn_obj_t fat_vfs_rmdir(qn_obj_t self_in, qn_obj_t path_in) {
    return remove_entry(self_in, path_in, true);
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_rmdir_obj, fat_vfs_rmdir);

// rename onto an existing entry: the library renames in place when both names find the same entry (a
// change of case), so FR_EXIST means another entry. A directory there is kept; a file is first moved
// aside under a temporary name and removed only once the rename has succeeded, so a failure loses nothing.
static qn_obj_t fat_vfs_rename(qn_obj_t self_in, qn_obj_t old_in, qn_obj_t new_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    const char *old_path = path_str(old_in);
    const char *new_path = path_str(new_in);
    // Tried directly first; the steps with a temporary name are needed only when the target is
    // taken.
    FRESULT res = f_rename(&vfs->fatfs, old_path, new_path);
    if (fat_vfs_collect_if_locked(res)) {
        res = f_rename(&vfs->fatfs, old_path, new_path);
    }
    if (res != FR_EXIST) {
        check_raise(res);
        return qn_const_none;
    }
    FILINFO fno;
    // From here on new_path names an existing entry other than old_path, and its kind decides
    // whether it may be replaced.
    check_raise(f_stat(&vfs->fatfs, new_path, &fno));
    if (fno.fattrib & AM_DIR) {
        fat_vfs_raise(FR_EXIST);
    }
    size_t len = strlen(new_path);
    // Room for the name, the three characters ".~N" and the terminator; len + 4 bytes are used.
    char *tmp = (char *)m_malloc(len + 8);
    res = FR_EXIST;
    // Goes on only while the temporary name is taken. For "/a.txt" it tries "/a.txt.~0", then
    // "/a.txt.~1", up to "/a.txt.~9".
    for (int i = 0; i < RENAME_TMP_TRIES && res == FR_EXIST; i++) {
        memcpy(tmp, new_path, len);
        tmp[len] = '.';
        tmp[len + 1] = '~';
        // A single digit, so RENAME_TMP_TRIES must not go above 10: the character after '9' is
        // ':', which FAT names may not contain.
        tmp[len + 2] = (char)('0' + i);
        tmp[len + 3] = '\0';
        res = f_rename(&vfs->fatfs, new_path, tmp);
        if (fat_vfs_collect_if_locked(res)) {
            res = f_rename(&vfs->fatfs, new_path, tmp);
        }
    }
    if (res != FR_OK) {
        // The move may have happened in the library's buffers before a write failed.
        if (res != FR_EXIST) {
            f_rename(&vfs->fatfs, tmp, new_path);
        }
        fat_vfs_raise(res);
    }
    res = f_rename(&vfs->fatfs, old_path, new_path);
    if (res != FR_OK) {
        FILINFO probe;
        // Whether the old name still exists tells how far the failed rename got. If it is gone,
        // the new file is in place and the copy set aside can go; otherwise the target gets its
        // name back. The error is raised in both cases.
        if (f_stat(&vfs->fatfs, old_path, &probe) == FR_NO_FILE) {
            f_unlink(&vfs->fatfs, tmp);  // the rename took effect before a write failed
        } else {
            f_rename(&vfs->fatfs, tmp, new_path);  // put the target back
        }
        fat_vfs_raise(res);
    }
    // The rename itself has succeeded by now, so the result of this clean-up does not turn it into
    // an error.
    f_unlink(&vfs->fatfs, tmp);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(fat_vfs_rename_obj, fat_vfs_rename);

static qn_obj_t fat_vfs_chdir(qn_obj_t self_in, qn_obj_t path_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_raise(f_chdir(&vfs->fatfs, path_str(path_in)));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_chdir_obj, fat_vfs_chdir);

static qn_obj_t fat_vfs_getcwd(qn_obj_t self_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    // A working directory path that does not fit makes f_getcwd fail, which raises OSError.
    char buf[FF_LFN_BUF + 1];
    check_raise(f_getcwd(&vfs->fatfs, buf, sizeof buf));
    return qn_obj_new_str_from_cstr(buf);
}
static QN_DEFINE_CONST_FUN_OBJ_1(fat_vfs_getcwd_obj, fat_vfs_getcwd);

static qn_obj_t fat_vfs_stat(qn_obj_t self_in, qn_obj_t path_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    FILINFO fno;
    FRESULT res = stat_path(vfs, path_str(path_in), &fno);
    if (res != FR_OK) {
        // Raising needs an exception object, so when the heap cannot allocate, a failure is
        // reported as None.
        if (!gc_alloc_possible()) {
            return qn_const_none;
        }
        fat_vfs_raise(res);
    }
    bool is_dir = (fno.fattrib & AM_DIR) != 0;
    // One FAT modification time serves as access, modification and change time alike.
    qn_obj_t mtime = qn_obj_new_int_from_uint(fat_time_to_seconds(fno.fdate, fno.ftime));
    qn_obj_t t[10] = {
        QN_OBJ_NEW_SMALL_INT(is_dir ? QN_S_IFDIR : QN_S_IFREG),
        QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(0),
        QN_OBJ_NEW_SMALL_INT(0),
        qn_obj_new_int_from_uint(is_dir ? 0 : fno.fsize),
        mtime, mtime, mtime,
    };
    return qn_obj_new_tuple(10, t);
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_stat_obj, fat_vfs_stat);

// The path is not used: the figures are for the whole volume.
static qn_obj_t fat_vfs_statvfs(qn_obj_t self_in, qn_obj_t path_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    DWORD nclst;
    check_raise(f_getfree(&vfs->fatfs, &nclst));
    // Bytes per cluster, the unit of the block counts below. With 512-byte sectors, 4 sectors per
    // cluster make 2048.
    qn_uint_t bsize = (qn_uint_t)vfs->fatfs.csize * FF_SECTOR_SIZE;
    // FAT entries 0 and 1 are reserved and stand for no cluster, hence the - 2: 1002 entries mean
    // 1000 clusters. The free count appears twice, as free blocks and as blocks available to the
    // caller.
    qn_obj_t t[10] = {
        qn_obj_new_int_from_uint(bsize), qn_obj_new_int_from_uint(bsize),
        qn_obj_new_int_from_uint(vfs->fatfs.n_fatent - 2), qn_obj_new_int_from_uint(nclst),
        qn_obj_new_int_from_uint(nclst), QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(0),
        QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_NEW_SMALL_INT(FF_MAX_LFN),
    };
    return qn_obj_new_tuple(10, t);
}
static QN_DEFINE_CONST_FUN_OBJ_2(fat_vfs_statvfs_obj, fat_vfs_statvfs);

// readonly is meant from Python's side: true hands the right to write to USB, false takes it back.
// This is done before the filesystem check, so the flag stays changed even if the method then
// raises.
static qn_obj_t fat_vfs_mount(qn_obj_t self_in, qn_obj_t readonly, qn_obj_t mkfs) {
    fs_user_mount_t *vfs = self_of(self_in);
    // Atomic: the USB stack's thread reads and changes these flags too.
    if (qn_obj_is_true(readonly)) {
        __atomic_fetch_or(&vfs->blockdev.flags, QN_BLOCKDEV_FLAG_USB_WRITABLE, __ATOMIC_SEQ_CST);
    } else {
        __atomic_fetch_and(&vfs->blockdev.flags, (uint16_t)~QN_BLOCKDEV_FLAG_USB_WRITABLE, __ATOMIC_SEQ_CST);
    }
    // Set by the constructor when it found no FAT volume; a volume that was mounted there skips
    // this block.
    if (vfs->blockdev.flags & QN_BLOCKDEV_FLAG_NO_FILESYSTEM) {
        if (!qn_obj_is_true(mkfs)) {
            qn_raise_OSError(QN_ENODEV);
        }
        check_raise(format_volume(vfs));
        check_raise(f_mount(&vfs->fatfs));
        // Cleared only after both the format and the mount have worked, so after a failure the
        // next mount() call with mkfs set formats again.
        vfs->blockdev.flags &= (uint16_t)~QN_BLOCKDEV_FLAG_NO_FILESYSTEM;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(fat_vfs_mount_obj, fat_vfs_mount);

// The device's answer is dropped, so callers do not learn of a failed sync from here.
void fat_vfs_sync(fs_user_mount_t *vfs) {
    qn_vfs_blockdev_ioctl(&vfs->blockdev, QN_BLOCKDEV_IOCTL_SYNC, 0);
}

static qn_obj_t fat_vfs_umount(qn_obj_t self_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    // Must come before f_umount, since closing a file writes its buffered data and directory entry
    // through the mounted volume.
    fat_vfs_close_all_files(vfs);
    FRESULT res = f_umount(&vfs->fatfs);
    // Runs even when f_umount failed, which is why its result is raised only afterwards.
    fat_vfs_sync(vfs);
    check_raise(res);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(fat_vfs_umount_obj, fat_vfs_umount);

static qn_obj_t fat_vfs_utime(qn_obj_t self_in, qn_obj_t path_in, qn_obj_t times_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    size_t n;
    qn_obj_t *items;
    qn_obj_get_array(times_in, &n, &items);
    if (n != 2) {
        qn_raise_TypeError(QN_ERROR_TEXT("times must be a tuple of (atime, mtime)"));
    }
    // Only mtime is used; atime is neither stored nor checked. The shift takes a count from 1970
    // to the 2000 epoch of timeutils, and times before 2000 become negative.
    int64_t t = (int64_t)qn_obj_get_int(items[1]) - TIMEUTILS_SECONDS_1970_TO_2000;
    timeutils_struct_time_t tm;
    timeutils_seconds_since_2000_to_struct_time(t, &tm);
    // The year field has 7 bits counted from 1980, so 1980 + 127 = 2107 is the last year that
    // fits.
    if (tm.tm_year < 1980 || tm.tm_year > 2107) {
        qn_raise_ValueError(QN_ERROR_TEXT("time out of range"));
    }
    FILINFO fno;
    memset(&fno, 0, sizeof fno);
    // The reverse of fat_time_to_seconds. 2016-09-01 16:43:35 becomes date 36, 9, 1 and time 16,
    // 43, 17; the halved seconds lose the odd one, so stat() later shows 16:43:34.
    fno.fdate = (WORD)(((tm.tm_year - 1980) << 9) | (tm.tm_mon << 5) | tm.tm_mday);
    fno.ftime = (WORD)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    check_raise(f_utime(&vfs->fatfs, path_str(path_in), &fno));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(fat_vfs_utime_obj, fat_vfs_utime);

static qn_obj_t fat_vfs_open_method(qn_obj_t self_in, qn_obj_t path_in, qn_obj_t mode_in) {
    return fat_vfs_open(self_in, path_in, mode_in);
}
static QN_DEFINE_CONST_FUN_OBJ_3(fat_vfs_open_obj, fat_vfs_open_method);

// readonly and label.
static void fat_vfs_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    fs_user_mount_t *vfs = self_of(self_in);
    // A null dest[0] asks for a value, which is returned in the same place.
    if (dest[0] == QN_OBJ_NULL) {
        if (attr == QN_QSTR_readonly) {
            dest[0] = qn_obj_new_bool(!filesystem_is_writable_by_python(vfs));
        } else if (attr == QN_QSTR_label) {
            char label[FF_SFN_BUF + 1];
            check_raise(f_getlabel(&vfs->fatfs, label, nullptr));
            dest[0] = qn_obj_new_str_from_cstr(label);
        } else {
            // Asks the runtime to go on to the locals dictionary; without it the methods of the
            // object would not be found.
            dest[1] = QN_OBJ_SENTINEL;
        }
        return;
    }
    // A store comes as the sentinel with the new value in dest[1]; a null dest[1] would be a
    // delete. Only label can be stored: for a delete or another name dest is left as it is, which
    // marks the request as not handled.
    if (dest[0] == QN_OBJ_SENTINEL && dest[1] != QN_OBJ_NULL && attr == QN_QSTR_label) {
        if (!filesystem_is_writable_by_python(vfs)) {
            qn_raise_OSError_msg(QN_ERROR_TEXT("Read-only filesystem"));
        }
        qn_vfs_check_str(dest[1], QN_QSTR_label);
        check_raise(f_setlabel(&vfs->fatfs, qn_vfs_path_text(dest[1])));
        // Tells the runtime that the store was done, so it is set only after f_setlabel has
        // succeeded.
        dest[0] = QN_OBJ_NULL;
    }
}

// mkfs is the one entry wrapped as a static method and gets the block device alone; the others
// receive the mount record as their first argument.
static const qn_rom_map_elem_t fat_vfs_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_mkfs), QN_ROM_PTR(&fat_vfs_mkfs_obj)},
    {QN_ROM_QSTR(QN_QSTR_open), QN_ROM_PTR(&fat_vfs_open_obj)},
    {QN_ROM_QSTR(QN_QSTR_ilistdir), QN_ROM_PTR(&fat_vfs_ilistdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_mkdir), QN_ROM_PTR(&fat_vfs_mkdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_rmdir), QN_ROM_PTR(&fat_vfs_rmdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_chdir), QN_ROM_PTR(&fat_vfs_chdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_getcwd), QN_ROM_PTR(&fat_vfs_getcwd_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&fat_vfs_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_rename), QN_ROM_PTR(&fat_vfs_rename_obj)},
    {QN_ROM_QSTR(QN_QSTR_stat), QN_ROM_PTR(&fat_vfs_stat_obj)},
    {QN_ROM_QSTR(QN_QSTR_statvfs), QN_ROM_PTR(&fat_vfs_statvfs_obj)},
    {QN_ROM_QSTR(QN_QSTR_mount), QN_ROM_PTR(&fat_vfs_mount_obj)},
    {QN_ROM_QSTR(QN_QSTR_umount), QN_ROM_PTR(&fat_vfs_umount_obj)},
    {QN_ROM_QSTR(QN_QSTR_utime), QN_ROM_PTR(&fat_vfs_utime_obj)},
};
static QN_DEFINE_CONST_DICT(fat_vfs_locals_dict, fat_vfs_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_fat_vfs_type, QN_QSTR_VfsFat, QN_TYPE_FLAG_NONE, make_new, fat_vfs_make_new, attr,
                         fat_vfs_attr, locals_dict, &fat_vfs_locals_dict);
