// A formatted and mounted RAM volume for FAT library tests.
#pragma once
#include <gtest/gtest.h>

#include "platform/fatfs/ff.h"
#include "unit/fatfs/ram_disk.h"

// A scratch FATFS carries just the drive and partition number, so the caller still has to mount
// the disk. The static work buffer is shared between calls.
inline FRESULT format_disk(RamDisk *disk, BYTE fmt, DWORD au = 0, BYTE n_fat = 0, BYTE part = 0) {
    FATFS tmp = {};
    tmp.drv = disk;
    tmp.part = part;
    MKFS_PARM opt = {fmt, n_fat, 0, 0, au, 0x1234ABCD};
    static BYTE work[4096];
    return f_mkfs(&tmp, &opt, work, sizeof(work));
}

class FatVolume : public ::testing::Test {
protected:
    RamDisk disk{2048};  // 1 MiB: FAT12 with 512-byte clusters
    FATFS fs = {};

    void format_and_mount(uint32_t sectors, BYTE fmt, DWORD au = 0) {
        // Assigning into the member keeps its address, so &disk stays valid when the size changes.
        disk = RamDisk(sectors);
        ASSERT_EQ(format_disk(&disk, fmt, au), FR_OK);
        mount();
    }
    void mount() {
        // Clearing fs drops the state of an earlier mount.
        fs = FATFS{};
        fs.drv = &disk;
        ASSERT_EQ(f_mount(&fs), FR_OK);
    }
    void SetUp() override {
        format_and_mount(2048, FM_FAT | FM_SFD);
    }
    DWORD free_clusters() {
        DWORD n = 0;
        EXPECT_EQ(f_getfree(&fs, &n), FR_OK);
        return n;
    }
};
