// Installs the internal drive's native block device (supervisor/flash.h) in a FAT mount record.
// Relies on extmod/vfs_fat.h for the record layout.
#include "extmod/vfs_fat.h"
#include "supervisor/flash.h"

void supervisor_flash_init_vfs(struct _fs_user_mount_t *vfs) {
    vfs->base.type = &qn_fat_vfs_type;
    vfs->blockdev.flags |= QN_BLOCKDEV_FLAG_NATIVE | QN_BLOCKDEV_FLAG_HAVE_IOCTL;
    vfs->blockdev.block_size = FILESYSTEM_BLOCK_SIZE;
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 1;
    vfs->blockdev.readblocks[0] = QN_OBJ_NULL;
    vfs->blockdev.readblocks[1] = QN_OBJ_NULL;
    vfs->blockdev.readblocks[2] = (qn_obj_t)flash_read_blocks;
    vfs->blockdev.writeblocks[0] = QN_OBJ_NEW_SMALL_INT(1);  // present: the drive can be written
    vfs->blockdev.writeblocks[1] = QN_OBJ_NULL;
    vfs->blockdev.writeblocks[2] = (qn_obj_t)flash_write_blocks;
    vfs->blockdev.u.ioctl[0] = (qn_obj_t)flash_ioctl;
}
