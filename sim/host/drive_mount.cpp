// The computer's side of --drive: a FUSE filesystem over the project's FAT library, whose block device
// is the board's KORVY drive reached by SCSI commands over USB (sim/host/usb_host.h), as a PC's own FAT
// driver reads a USB stick. Files closed after writing, and folder changes, end with the host's
// synchronise, which is when the board's auto-reload sees them. Runs in its own process, so its FAT
// library's state is its own, and survives the board's resets by reconnecting. Relies on libfuse3.
#define FUSE_USE_VERSION 31
#include "sim/host/drive_mount.h"
#include <errno.h>
#include <fuse.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "platform/fatfs/ff.h"
#include "sim/host/usb_host.h"

// How long an operation waits for the board to come back after a reset.
#define RECONNECT_MS 5000

// State shared by all the callbacks. sim_drive_mount_main sets usb and socket_path before FUSE
// starts, and drive() fills volume and notes which connection it belongs to. The callbacks run one
// at a time, so volume and mounted need no lock; the connection is shared with the serial bridge
// and is read under its own.
static usb_host_t *usb;
static fs_user_mount_t volume;
static bool mounted;
static unsigned mounted_generation;  // the connection the volume was mounted over
static const char *socket_path;

// Adapts the argument order and reduces the USB result to 0 or 1 for the block device interface,
// as write_blocks does too.
static uint32_t read_blocks(uint8_t *dest, uint32_t block, uint32_t n) { return usb_drive_read(usb, block, n, dest) != 0; }

static uint32_t write_blocks(const uint8_t *src, uint32_t block, uint32_t n) {
    return usb_drive_write(usb, block, n, src) != 0;
}

static bool block_ioctl(uint32_t cmd, uint32_t *result) {
    switch (cmd) {
        case QN_BLOCKDEV_IOCTL_BLOCK_COUNT:
            *result = usb->sectors;
            return true;
        // Has to agree with blockdev.block_size in drive() and with the 512 in op_statfs.
        case QN_BLOCKDEV_IOCTL_BLOCK_SIZE:
            *result = 512;
            return true;
        default:  // init, deinit and sync: the host's synchronise is sent when a change is complete
            *result = 0;
            return true;
    }
}

// The drive, (re)connected and mounted; false while the board is not there.
static bool drive(void) {
    // 5000 / 50 allows 100 attempts, with a pause after each one that fails to connect or probe.
    for (int waited = 0; waited < RECONNECT_MS; waited += 50) {
        if (usb_host_connect(usb, socket_path)) {
            pthread_mutex_lock(&usb->lock);
            // The same generation means the volume still belongs to the live connection. After a
            // reconnect the numbers differ and the volume is mounted afresh, since what the
            // library cached may no longer match the drive.
            bool current = mounted && usb->generation == mounted_generation && usb->fd >= 0;
            // Taken before the probe and the mount: if the connection changes meanwhile, the older
            // number is recorded and the next call mounts again.
            unsigned generation = usb->generation;
            pthread_mutex_unlock(&usb->lock);
            if (current) {
                return true;
            }
            if (usb_drive_probe(usb) == 0) {
                memset(&volume, 0, sizeof volume);
                // The native flag goes with the plain C function pointers cast into the slots
                // below, which are not callable objects.
                volume.blockdev.flags = QN_BLOCKDEV_FLAG_NATIVE | QN_BLOCKDEV_FLAG_HAVE_IOCTL;
                volume.blockdev.block_size = 512;
                volume.blockdev.readblocks[2] = (qn_obj_t)read_blocks;
                // A null first slot marks the device as read-only to the FAT layer.
                volume.blockdev.writeblocks[0] = usb->write_protected ? QN_OBJ_NULL : QN_OBJ_NEW_SMALL_INT(1);
                volume.blockdev.writeblocks[2] = (qn_obj_t)write_blocks;
                volume.blockdev.u.ioctl[0] = (qn_obj_t)block_ioctl;
                volume.fatfs.drv = &volume;
                volume.fatfs.part = 1;
                // A volume that is reached but does not mount fails at once; only connecting and
                // probing are retried.
                mounted = f_mount(&volume.fatfs) == FR_OK;
                mounted_generation = generation;
                return mounted;
            }
        }
        usleep(50 * 1000);
    }
    return false;
}

// FUSE callbacks report failure as a negative errno. FR_DENIED has several causes, so op_rmdir and
// op_rename turn it into -ENOTEMPTY themselves before calling this.
static int error_of(FRESULT r) {
    switch (r) {
        case FR_OK:
            return 0;
        case FR_NO_FILE:
        case FR_NO_PATH:
            return -ENOENT;
        case FR_EXIST:
            return -EEXIST;
        case FR_DENIED:
            return -EACCES;
        case FR_WRITE_PROTECTED:
            return -EROFS;
        case FR_INVALID_NAME:
            return -EINVAL;
        case FR_LOCKED:
            return -EBUSY;
        case FR_TOO_MANY_OPEN_FILES:
            return -EMFILE;
        default:
            return -EIO;
    }
}

// The host's synchronise after a change: the board may reload now.
static int synchronised(int err) {
    // Sent even when the change failed, because part of it may have reached the drive. The
    // change's own error takes precedence over one from the synchronise.
    int r = usb_drive_sync(usb);
    return err != 0 ? err : r != 0 ? -EIO : 0;
}

// FAT packs the year from 1980 and the seconds in steps of two: a year field of 45 gives tm_year
// 125, which is 2025, and a seconds field of 5 gives 10. The stamp has no time zone and is read as
// local time.
static time_t fat_time(WORD date, WORD time) {
    struct tm tm = {};
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    return mktime(&tm);
}

static int op_getattr(const char *path, struct stat *st, struct fuse_file_info *) {
    if (!drive()) {
        return -EIO;
    }
    memset(st, 0, sizeof *st);
    mode_t writable = usb->write_protected ? 0 : 0200;
    // The root has no directory entry of its own, so f_stat cannot describe it.
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0555 | writable;
        st->st_nlink = 2;
        return 0;
    }
    FILINFO info;
    FRESULT r = f_stat(&volume.fatfs, path, &info);
    if (r != FR_OK) {
        return error_of(r);
    }
    bool dir = info.fattrib & AM_DIR;
    // A plain file comes out as 0644 and a folder as 0755; the read-only attribute or a
    // write-protected drive removes the write bit, giving 0444 and 0555.
    st->st_mode = (dir ? S_IFDIR | 0555 : S_IFREG | 0444) | (info.fattrib & AM_RDO ? 0 : writable);
    st->st_nlink = dir ? 2 : 1;
    st->st_size = dir ? 0 : info.fsize;
    st->st_mtime = st->st_ctime = st->st_atime = fat_time(info.fdate, info.ftime);
    st->st_uid = getuid();
    st->st_gid = getgid();
    return 0;
}

static int op_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t, struct fuse_file_info *,
                      enum fuse_readdir_flags) {
    if (!drive()) {
        return -EIO;
    }
    DIR dir;
    FRESULT r = f_opendir(&volume.fatfs, &dir, path);
    if (r != FR_OK) {
        return error_of(r);
    }
    // Passing offset 0 to filler makes libfuse collect the whole listing in one call, which is why
    // the offset parameter goes unused.
    filler(buf, ".", nullptr, 0, (enum fuse_fill_dir_flags)0);
    filler(buf, "..", nullptr, 0, (enum fuse_fill_dir_flags)0);
    FILINFO info;
    while ((r = f_readdir(&dir, &info)) == FR_OK && info.fname[0] != '\0') {
        filler(buf, info.fname, nullptr, 0, (enum fuse_fill_dir_flags)0);
    }
    f_closedir(&dir);
    return error_of(r);
}

// One per open file, allocated in open_with, carried in fi->fh and freed in op_release. The
// written flag decides whether closing ends with a synchronise.
typedef struct {
    FIL fil;
    bool written;
} open_file_t;

static int open_with(const char *path, BYTE mode, struct fuse_file_info *fi) {
    if (!drive()) {
        return -EIO;
    }
    if ((mode & FA_WRITE) && usb->write_protected) {
        return -EROFS;
    }
    open_file_t *f = (open_file_t *)calloc(1, sizeof *f);
    if (f == nullptr) {
        return -ENOMEM;
    }
    FRESULT r = f_open(&volume.fatfs, &f->fil, path, mode);
    if (r != FR_OK) {
        free(f);
        return error_of(r);
    }
    // Creating or emptying a file is already a change, so it is synchronised on close even if no
    // byte is written.
    f->written = (mode & (FA_CREATE_ALWAYS | FA_CREATE_NEW)) != 0;
    fi->fh = (uint64_t)(uintptr_t)f;
    return 0;
}

static int op_open(const char *path, struct fuse_file_info *fi) {
    int access = fi->flags & O_ACCMODE;
    BYTE mode = access == O_RDONLY ? FA_READ : FA_READ | FA_WRITE;
    if ((fi->flags & O_TRUNC) && access != O_RDONLY) {
        // Empties the existing file on opening, and through open_with also marks it as written.
        mode |= FA_CREATE_ALWAYS;
    }
    return open_with(path, mode, fi);
}

static int op_create(const char *path, mode_t, struct fuse_file_info *fi) {
    return open_with(path, FA_READ | FA_WRITE | FA_CREATE_ALWAYS, fi);
}

static open_file_t *file_of(struct fuse_file_info *fi) { return (open_file_t *)(uintptr_t)fi->fh; }

static int op_read(const char *, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    open_file_t *f = file_of(fi);
    UINT got = 0;
    FRESULT r = f_lseek(&f->fil, (FSIZE_t)offset);
    if (r == FR_OK) {
        r = f_read(&f->fil, buf, (UINT)size, &got);
    }
    return r == FR_OK ? (int)got : error_of(r);
}

static int op_write(const char *, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    open_file_t *f = file_of(fi);
    UINT put = 0;
    // Each request carries its own absolute offset, so the position left by the previous one
    // cannot be relied on.
    FRESULT r = f_lseek(&f->fil, (FSIZE_t)offset);
    if (r == FR_OK) {
        r = f_write(&f->fil, buf, (UINT)size, &put);
    }
    // Set before the result is looked at, since a failed write may still have stored some data.
    f->written = true;
    if (r != FR_OK) {
        return error_of(r);
    }
    // On a full drive f_write succeeds with a short count. If 100 of 4096 bytes fit, 100 is
    // returned; when nothing fits, the caller gets -ENOSPC rather than a 0 it might retry for
    // ever.
    return put < size && put == 0 ? -ENOSPC : (int)put;
}

static int op_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    // With an open handle the synchronise is left to op_release. Without one, the file is opened,
    // cut, closed and synchronised here.
    if (fi != nullptr) {
        open_file_t *f = file_of(fi);
        f->written = true;
        // f_truncate cuts at the current position, so the seek sets the new size; on a writable
        // file, seeking past the end extends it.
        FRESULT r = f_lseek(&f->fil, (FSIZE_t)size);
        return error_of(r == FR_OK ? f_truncate(&f->fil) : r);
    }
    struct fuse_file_info own = {};
    int err = open_with(path, FA_READ | FA_WRITE, &own);
    if (err != 0) {
        return err;
    }
    open_file_t *f = file_of(&own);
    FRESULT r = f_lseek(&f->fil, (FSIZE_t)size);
    r = r == FR_OK ? f_truncate(&f->fil) : r;
    // Closed even when the truncation failed, so the handle is not leaked; the earlier error is
    // the one returned.
    FRESULT c = f_close(&f->fil);
    free(f);
    return synchronised(error_of(r != FR_OK ? r : c));
}

static int op_fsync(const char *, int, struct fuse_file_info *fi) {
    // Writes out the library's buffered data first and only then synchronises, so the board may
    // see the file before it is closed.
    return synchronised(error_of(f_sync(&file_of(fi)->fil)));
}

static int op_release(const char *, struct fuse_file_info *fi) {
    open_file_t *f = file_of(fi);
    int err = error_of(f_close(&f->fil));
    bool written = f->written;
    free(f);
    // A file that was only read ends without a synchronise, so reading does not prompt a reload.
    // The flag is copied out first because f is freed.
    return written ? synchronised(err) : err;
}

static int op_unlink(const char *path) { return drive() ? synchronised(error_of(f_unlink(&volume.fatfs, path))) : -EIO; }

static int op_rmdir(const char *path) {
    if (!drive()) {
        return -EIO;
    }
    FRESULT r = f_unlink(&volume.fatfs, path);
    // f_unlink removes folders too, but denies one that still has entries.
    return synchronised(r == FR_DENIED ? -ENOTEMPTY : error_of(r));
}

static int op_mkdir(const char *path, mode_t) { return drive() ? synchronised(error_of(f_mkdir(&volume.fatfs, path))) : -EIO; }

// Editors save by renaming a new file over the old one: the target is replaced.
static int op_rename(const char *from, const char *to, unsigned int flags) {
    if (!drive()) {
        return -EIO;
    }
    if (flags & RENAME_EXCHANGE) {
        return -EINVAL;
    }
    FRESULT r = f_rename(&volume.fatfs, from, to);
    // f_rename does not overwrite. The target is removed and the rename repeated only if both are
    // files or both are folders; otherwise -EEXIST is returned. A target folder with contents
    // fails in f_unlink and ends as -ENOTEMPTY.
    if (r == FR_EXIST && !(flags & RENAME_NOREPLACE)) {
        FILINFO a, b;
        if (f_stat(&volume.fatfs, from, &a) == FR_OK && f_stat(&volume.fatfs, to, &b) == FR_OK &&
            (a.fattrib & AM_DIR) == (b.fattrib & AM_DIR)) {
            r = f_unlink(&volume.fatfs, to);
            r = r == FR_OK ? f_rename(&volume.fatfs, from, to) : r;
        }
    }
    return synchronised(r == FR_DENIED ? -ENOTEMPTY : error_of(r));
}

static int op_statfs(const char *, struct statvfs *st) {
    if (!drive()) {
        return -EIO;
    }
    DWORD free_clusters = 0;
    FRESULT r = f_getfree(&volume.fatfs, &free_clusters);
    memset(st, 0, sizeof *st);
    // Counts in clusters: a csize of 8 gives blocks of 4096 bytes. The FAT has two reserved
    // entries, so an n_fatent of 1002 means 1000 blocks.
    st->f_bsize = st->f_frsize = volume.fatfs.csize * 512u;
    st->f_blocks = volume.fatfs.n_fatent - 2;
    st->f_bfree = st->f_bavail = free_clusters;
    st->f_namemax = 255;
    return error_of(r);
}

// FAT keeps no owners or permissions; times are the library's own.
static int op_chmod(const char *, mode_t, struct fuse_file_info *) { return 0; }
static int op_chown(const char *, uid_t, gid_t, struct fuse_file_info *) { return 0; }
static int op_utimens(const char *, const struct timespec[2], struct fuse_file_info *) { return 0; }

// Runs when FUSE shuts down, including after the SIGTERM that watch_board sends. If no mount ever
// succeeded there is nothing to close.
static void op_destroy(void *) {
    if (mounted) {
        f_umount(&volume.fatfs);
        usb_drive_sync(usb);
    }
}

static struct fuse_operations operations() {
    struct fuse_operations ops = {};
    ops.getattr = op_getattr;
    ops.readdir = op_readdir;
    ops.open = op_open;
    ops.create = op_create;
    ops.read = op_read;
    ops.write = op_write;
    ops.truncate = op_truncate;
    ops.fsync = op_fsync;
    ops.release = op_release;
    ops.unlink = op_unlink;
    ops.rmdir = op_rmdir;
    ops.mkdir = op_mkdir;
    ops.rename = op_rename;
    ops.statfs = op_statfs;
    ops.chmod = op_chmod;
    ops.chown = op_chown;
    ops.utimens = op_utimens;
    ops.destroy = op_destroy;
    return ops;
}

int sim_drive_mount_main(usb_host_t *host, const char *dir, const char *path) {
    usb = host;
    socket_path = path;
    // -f keeps FUSE in this process: going to the background would fork, losing the watcher and
    // serial bridge threads and changing the parent that watch_board compares. -s runs the
    // callbacks on one thread, which the unlocked volume depends on. default_permissions has the
    // kernel enforce the modes from op_getattr.
    char *argv[] = {(char *)"korvane-sim", (char *)"-f", (char *)"-s", (char *)"-o",
                    (char *)"fsname=KORVY,subtype=korvy,default_permissions", (char *)dir, nullptr};
    struct fuse_operations ops = operations();
    // The count of 6 leaves out the closing null. The call blocks until the folder is unmounted,
    // and its result becomes the exit status.
    return fuse_main(6, argv, &ops, nullptr);
}
