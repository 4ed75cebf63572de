// The KORVY disk that the USB mass-storage class serves: the internal volume through the FAT glue, with
// the host's hold on the block device, the USB suspension of auto-reload while it writes, and one reload
// when it synchronises after writing files. Runs on the USB stack's thread.
#include "platform/errno_codes.h"
#include <string.h>
#include "platform/disk_access.h"
#include "platform/fatfs/diskio.h"
#include "platform/log.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/usb.h"

static bool locked;         // the host holds the block device; atomic
static bool content_write;  // the host wrote filesystem data since its last synchronise; atomic

static int disk_init(struct disk_info *) {
    printk("Initializing disk\n");
    return 0;
}

static int disk_status_op(struct disk_info *) {
    fs_user_mount_t *korvy = filesystem_korvy();
    if (korvy == nullptr) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(korvy)) {
        printk("Status: Read-only\n");
        return DISK_STATUS_WR_PROTECT;
    }
    if (!__atomic_load_n(&locked, __ATOMIC_SEQ_CST)) {
        if (!blockdev_lock(korvy)) {
            printk("Status: Locked\n");
            return DISK_STATUS_WR_PROTECT;
        }
        __atomic_store_n(&locked, true, __ATOMIC_SEQ_CST);
    }
    return DISK_STATUS_OK;
}

static uint32_t sector_count(fs_user_mount_t *korvy) {
    LBA_t count = 0;
    return disk_ioctl(korvy, GET_SECTOR_COUNT, &count) == RES_OK ? (uint32_t)count : 0;
}

// The volume when it is there and the range lies within it, else NULL.
static fs_user_mount_t *volume_for(uint32_t sector, uint32_t count) {
    fs_user_mount_t *korvy = filesystem_korvy();
    uint32_t total = korvy != nullptr ? sector_count(korvy) : 0;
    return korvy != nullptr && sector <= total && count <= total - sector ? korvy : nullptr;
}

static int disk_read_op(struct disk_info *, uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *korvy = volume_for(sector, count);
    return korvy != nullptr && disk_read(korvy, buf, sector, count) == RES_OK ? 0 : -EIO;
}

// A failed write answers an error and counts as no content written. The FAT library's window is kept
// current whenever the write covers its sector.
static int disk_write_op(struct disk_info *, const uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *korvy = volume_for(sector, count);
    if (korvy == nullptr) {
        return -EIO;
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    if (disk_write(korvy, buf, sector, count) != RES_OK) {
        return -EIO;
    }
    FATFS *fs = &korvy->fatfs;
    LBA_t window = fs->winsect;
    if (window != 0 && window != (LBA_t)0xFFFFFFFF && window >= sector && window - sector < count) {
        memcpy(fs->win, buf + (window - sector) * FF_SECTOR_SIZE, FF_SECTOR_SIZE);
    }
    if (sector + count > fs->fatbase) {
        __atomic_store_n(&content_write, true, __ATOMIC_SEQ_CST);
    }
    return 0;
}

static int disk_ioctl_op(struct disk_info *, uint8_t cmd, void *buf) {
    fs_user_mount_t *korvy = filesystem_korvy();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            if (korvy == nullptr) {
                return -EIO;
            }
            *(uint32_t *)buf = sector_count(korvy);
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE: {
            WORD size = 0;
            if (korvy == nullptr || disk_ioctl(korvy, GET_SECTOR_SIZE, &size) != RES_OK) {
                return -EIO;
            }
            *(uint32_t *)buf = size;
            return 0;
        }
        case DISK_IOCTL_CTRL_SYNC: {
            int r = korvy != nullptr && disk_ioctl(korvy, CTRL_SYNC, nullptr) == RES_OK ? 0 : -EIO;
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (__atomic_exchange_n(&content_write, false, __ATOMIC_SEQ_CST)) {
                autoreload_trigger();
            }
            return r;
        }
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -ENOTSUP;
    }
}

static const struct disk_operations korvy_ops = {disk_init, disk_status_op, disk_read_op, disk_write_op,
                                                 disk_ioctl_op};
static struct disk_info korvy_disk = {USB_DISK_NAME, &korvy_ops};

int usb_disk_register(void) { return disk_access_register(&korvy_disk); }

// The host went away: its hold on the drive ends, and what it wrote without synchronising counts as if it
// had, so auto-reload is not left suspended.
void usb_disk_release(void) {
    if (__atomic_exchange_n(&locked, false, __ATOMIC_SEQ_CST)) {
        fs_user_mount_t *korvy = filesystem_korvy();
        if (korvy != nullptr) {
            blockdev_unlock(korvy);
        }
    }
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    if (__atomic_exchange_n(&content_write, false, __ATOMIC_SEQ_CST)) {
        autoreload_trigger();
    }
}
