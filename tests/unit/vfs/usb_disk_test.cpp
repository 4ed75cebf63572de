// The KORVY disk as the USB mass-storage class sees it: who may write it (status), the FAT library's
// window kept current by writes covering its sector, failed and out-of-range writes answered with errors,
// and the reload after the host synchronises. Relies on the volume fixture and the simulated flash.
#include "platform/errno_codes.h"
#include <string.h>
#include <vector>
#include "platform/disk_access.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/usb.h"
#include "vfs_fixture.h"

class UsbDiskTest : public VolumeTest<> {
protected:
    struct disk_info *disk = nullptr;

    void SetUp() override {
        VolumeTest<>::SetUp();
        if (disk_access_find(USB_DISK_NAME) == nullptr) {
            ASSERT_EQ(usb_disk_register(), 0);
        }
        disk = disk_access_find(USB_DISK_NAME);
        ASSERT_NE(disk, nullptr);
    }

    void TearDown() override {
        usb_disk_release();
        autoreload_disable();
        VolumeTest<>::TearDown();
    }

    uint32_t sectors() {
        uint32_t n = 0;
        EXPECT_EQ(disk->ops->ioctl(disk, DISK_IOCTL_GET_SECTOR_COUNT, &n), 0);
        return n;
    }
};

TEST_F(UsbDiskTest, StatusTellsWhoMayWrite) {
    fs_user_mount_t *korvy = filesystem_korvy();
    filesystem_set_internal_concurrent_write_protection(true);
    // Python holds the drive writable: read-only to the host.
    filesystem_set_internal_writable_by_usb(false);
    EXPECT_EQ(disk->ops->status(disk), DISK_STATUS_WR_PROTECT);
    filesystem_set_internal_writable_by_usb(true);
    // A workflow is writing: locked out.
    ASSERT_TRUE(filesystem_lock(korvy));
    EXPECT_EQ(disk->ops->status(disk), DISK_STATUS_WR_PROTECT);
    filesystem_unlock(korvy);
    // Otherwise the host takes the hold, and workflows are refused until it lets go.
    EXPECT_EQ(disk->ops->status(disk), DISK_STATUS_OK);
    EXPECT_FALSE(filesystem_lock(korvy));
    EXPECT_EQ(disk->ops->status(disk), DISK_STATUS_OK);
    usb_disk_release();
    EXPECT_TRUE(filesystem_lock(korvy));
    filesystem_unlock(korvy);
}

// Whether the write starts at the window's sector or before it, the firmware's view follows it.
TEST_F(UsbDiskTest, WriteCoveringTheWindowRefreshesIt) {
    FATFS *fs = &filesystem_korvy()->fatfs;
    for (uint32_t before : {0u, 1u, 2u}) {
        write_file("/probe.txt", "x");  // leaves a directory or FAT sector in the window
        read_file("/probe.txt");
        LBA_t window = fs->winsect;
        ASSERT_GT(window, before) << before;
        std::vector<uint8_t> data((before + 1) * 512);
        ASSERT_EQ(disk->ops->read(disk, data.data(), window - before, before + 1), 0);
        ASSERT_EQ(memcmp(data.data() + before * 512, fs->win, 512), 0) << before;
        data[before * 512 + 500] ^= 0x5a;  // past any entry this test uses
        ASSERT_EQ(disk->ops->write(disk, data.data(), window - before, before + 1), 0);
        EXPECT_EQ(memcmp(data.data() + before * 512, fs->win, 512), 0) << "window not refreshed, start -" << before;
        data[before * 512 + 500] ^= 0x5a;
        ASSERT_EQ(disk->ops->write(disk, data.data(), window - before, before + 1), 0);
    }
}

TEST_F(UsbDiskTest, OutOfRangeAndFailedWritesAreErrors) {
    uint32_t n = sectors();
    std::vector<uint8_t> data(2 * 512, 0xa5);
    EXPECT_EQ(disk->ops->read(disk, data.data(), n - 1, 2), -EIO);
    EXPECT_EQ(disk->ops->write(disk, data.data(), n - 1, 2), -EIO);
    EXPECT_EQ(disk->ops->write(disk, data.data(), 0xffffffffu, 2), -EIO);
    // A write the flash refuses answers an error and does not count as files written: no reload.
    autoreload_enable();
    filesystem_flush();
    sim_flash_fail_after(sim_flash_board(), SIM_FLASH_OP_READ, 0);
    int r = disk->ops->write(disk, data.data(), n - 8, 1);
    sim_flash_board()->fail_countdown[SIM_FLASH_OP_READ] = 0;
    EXPECT_EQ(r, -EIO);
    EXPECT_EQ(disk->ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_FALSE(autoreload_pending());
}

TEST_F(UsbDiskTest, SynchroniseAfterWritingFilesReloadsOnce) {
    autoreload_enable();
    uint32_t n = sectors();
    std::vector<uint8_t> data(512);
    ASSERT_EQ(disk->ops->read(disk, data.data(), n - 1, 1), 0);
    ASSERT_EQ(disk->ops->write(disk, data.data(), n - 1, 1), 0);
    EXPECT_FALSE(autoreload_pending());  // suspended until the host synchronises
    EXPECT_EQ(disk->ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_TRUE(autoreload_pending());
    autoreload_reset();
    EXPECT_EQ(disk->ops->ioctl(disk, DISK_IOCTL_CTRL_SYNC, nullptr), 0);
    EXPECT_FALSE(autoreload_pending());
    uint32_t unsupported = 0;
    EXPECT_EQ(disk->ops->ioctl(disk, 0x42, &unsupported), -ENOTSUP);
}
