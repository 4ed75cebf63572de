// The FAT library's media callbacks over a mount record's block device, and its clock: the face library
// kv_fat_disk, which test programs of the FAT library replace with a disk of their own. Relies on
// extmod/vfs_fat.h.
#include "extmod/vfs_fat.h"
#include "platform/fatfs/diskio.h"
#include "py/runtime.h"

// 2016-09-01 16:43:34, when nothing forces the time.
#define FAT_FIXED_TIME ((DWORD)(((2016 - 1980) << 25) | (9 << 21) | (1 << 16) | (16 << 11) | (43 << 5) | (34 / 2)))

static fs_user_mount_t *mount_of(void *drv) {
    return (fs_user_mount_t *)drv;
}

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    return qn_vfs_blockdev_read(&vfs->blockdev, sector, count, buff) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(drv);
    int r = qn_vfs_blockdev_write(&vfs->blockdev, sector, count, buff);
    return r == 0 ? RES_OK : r == -QN_EROFS ? RES_WRPRT : RES_ERROR;
}

// A device without writeblocks is write-protected too, so opening for writing fails at once with EROFS
// instead of failing at close, when the buffered directory entry cannot be written.
static DSTATUS protect_status(fs_user_mount_t *vfs) {
    bool writable = filesystem_is_writable_by_python(vfs) && vfs->blockdev.writeblocks[0] != QN_OBJ_NULL;
    return writable ? 0 : STA_PROTECT;
}

DSTATUS disk_initialize(void *drv) {
    fs_user_mount_t *vfs = mount_of(drv);
    qn_obj_t r = qn_vfs_blockdev_ioctl(&vfs->blockdev, QN_BLOCKDEV_IOCTL_INIT, 0);
    qn_int_t v = 0;
    if (r == QN_OBJ_NULL || (r != qn_const_none && qn_obj_get_int_maybe(r, &v) && v != 0)) {
        return STA_NOINIT;
    }
    return protect_status(vfs);
}

DSTATUS disk_status(void *drv) {
    return protect_status(mount_of(drv));
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    fs_user_mount_t *vfs = mount_of(drv);
    switch (cmd) {
        case CTRL_SYNC: {
            qn_obj_t r = qn_vfs_blockdev_ioctl(&vfs->blockdev, QN_BLOCKDEV_IOCTL_SYNC, 0);
            qn_int_t v = 0;
            return r == QN_OBJ_NULL || (qn_obj_get_int_maybe(r, &v) && v != 0) ? RES_ERROR : RES_OK;
        }
        case GET_SECTOR_COUNT: {
            qn_obj_t r = qn_vfs_blockdev_ioctl(&vfs->blockdev, QN_BLOCKDEV_IOCTL_BLOCK_COUNT, 0);
            qn_int_t v;
            if (r == QN_OBJ_NULL || !qn_obj_get_int_maybe(r, &v) || v < 0) {
                return RES_ERROR;
            }
            *(LBA_t *)buff = (LBA_t)v;
            return RES_OK;
        }
        case GET_SECTOR_SIZE: {
            qn_obj_t r = qn_vfs_blockdev_ioctl(&vfs->blockdev, QN_BLOCKDEV_IOCTL_BLOCK_SIZE, 0);
            qn_int_t v = 512;
            if (r == QN_OBJ_NULL || (r != qn_const_none && !qn_obj_get_int_maybe(r, &v))) {
                return RES_ERROR;
            }
            *(WORD *)buff = (WORD)v;
            return RES_OK;
        }
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

DWORD get_fattime(void) {
    DWORD forced = fat_vfs_forced_time();
    return forced != 0 ? forced : FAT_FIXED_TIME;
}
