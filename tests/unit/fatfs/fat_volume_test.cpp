// Formatting, mounting, type choice, free space, labels, write protection and media errors.
#include <string.h>

#include "unit/fatfs/fat_fixture.h"

// One format request and the FAT type that mounting must then report. au is the cluster size in
// bytes, with 0 leaving the choice to f_mkfs.
struct FormatCase {
    const char *what;
    uint32_t sectors;
    BYTE fmt;
    DWORD au;
    BYTE expect_type;
};

TEST(FatFormat, ChoosesTypeFromClusterCount) {
    // The type follows from the number of clusters, not from the disk size: 8 MiB in 4 KiB
    // clusters is at most 2048 clusters and so FAT12, while the same disk with default clusters is
    // FAT16.
    const FormatCase cases[] = {
        {"1 MiB, 512 B clusters", 2048, FM_ANY | FM_SFD, 0, FS_FAT12},
        {"8 MiB, default clusters", 16384, FM_ANY, 0, FS_FAT16},
        {"8 MiB, 4 KiB clusters", 16384, FM_ANY | FM_SFD, 4096, FS_FAT12},
        {"40 MiB forced FAT32", 81920, FM_FAT32, 0, FS_FAT32},
        {"40 MiB any", 81920, FM_ANY | FM_SFD, 0, FS_FAT16},
    };
    for (const FormatCase &c : cases) {
        RamDisk disk(c.sectors);
        ASSERT_EQ(format_disk(&disk, c.fmt, c.au), FR_OK) << c.what;
        FATFS fs = {};
        fs.drv = &disk;
        ASSERT_EQ(f_mount(&fs), FR_OK) << c.what;
        EXPECT_EQ(fs.fs_type, c.expect_type) << c.what;
        // Without FM_SFD a partition table is written and the volume starts at sector 63.
        EXPECT_EQ(fs.volbase, (c.fmt & FM_SFD) ? 0u : 63u) << c.what;
        DWORD nfree = 0;
        ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
        // Everything is free except FAT32's root directory cluster.
        EXPECT_EQ(nfree, fs.n_fatent - 2 - (c.expect_type == FS_FAT32 ? 1 : 0)) << c.what;
        f_umount(&fs);
    }
}

TEST(FatFormat, RejectsImpossibleRequests) {
    RamDisk small(2048);
    EXPECT_EQ(format_disk(&small, FM_FAT32), FR_MKFS_ABORTED);  // far too few clusters for FAT32
    // A cluster size has to be a power of two, which 3000 is not.
    EXPECT_EQ(format_disk(&small, FM_FAT, 3000), FR_INVALID_PARAMETER);
    // A partition starting at sector 63 would leave one of the 64 sectors.
    RamDisk tiny(64);
    EXPECT_EQ(format_disk(&tiny, FM_ANY), FR_MKFS_ABORTED);
    FATFS fs = {};
    fs.drv = &small;
    EXPECT_EQ(f_mkfs(&fs, nullptr, nullptr, 0), FR_NOT_ENOUGH_CORE);
}

TEST(FatFormat, FormatsInsideAnExistingPartition) {
    // An MBR made by someone else, with the partition starting at block 1.
    RamDisk disk(4096);
    uint8_t *mbr = disk.data.data();
    // The first partition entry starts at byte 446 of the MBR: the type is at +4, the first sector
    // at +8 and the sector count at +12.
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 1;
    // All of the 4096 sectors except the MBR itself.
    uint32_t count = 4095;
    memcpy(mbr + 446 + 12, &count, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    ASSERT_EQ(format_disk(&disk, FM_ANY, 0, 0, 1), FR_OK);
    EXPECT_EQ(mbr[446 + 4], 0x06) << "the partition table stays as it was";
    // Partition 0 leaves the search to the mount and 1 names the entry; both must arrive at the
    // same volume.
    for (BYTE part : {(BYTE)0, (BYTE)1}) {
        FATFS fs = {};
        fs.drv = &disk;
        fs.part = part;
        ASSERT_EQ(f_mount(&fs), FR_OK);
        EXPECT_EQ(fs.volbase, 1u);
        EXPECT_EQ(fs.volsize, 4095u);
    }
    FATFS other = {};
    other.drv = &disk;
    // The second table entry was not filled in, so asking for it must fail and not fall back to
    // the first.
    other.part = 2;
    EXPECT_EQ(f_mount(&other), FR_NO_FILESYSTEM);
}

TEST(FatMount, BlankAndForeignMediaHaveNoFilesystem) {
    RamDisk blank(2048);
    FATFS fs = {};
    fs.drv = &blank;
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);
    memset(blank.data.data(), 0xFF, blank.data.size());
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM);
    blank.noinit = true;
    EXPECT_EQ(f_mount(&fs), FR_NOT_READY);
    blank.noinit = false;
    // With 0 the very next read fails. The medium is present but unreadable, which has to be told
    // apart from having no filesystem.
    blank.fail_reads_after = 0;
    EXPECT_EQ(f_mount(&fs), FR_DISK_ERR);
    FIL f;
    // No mount has succeeded, so the open runs into the same failing disk and must pass its error
    // on.
    EXPECT_EQ(f_open(&fs, &f, "x", FA_READ), FR_DISK_ERR);
}

using FatVolumeTest = FatVolume;

TEST_F(FatVolumeTest, LabelIsStoredUpperCaseAndCanBeRemoved) {
    TCHAR label[40];
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel(&fs, label, &vsn), FR_OK);
    EXPECT_STREQ(label, "");
    // The serial number that format_disk hands to f_mkfs.
    EXPECT_EQ(vsn, 0x1234ABCDu);
    ASSERT_EQ(f_setlabel(&fs, "Korvy"), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "KORVY");
    // The fixture's volume has no partition table, so sector 0 is the boot sector. Its label field
    // is 11 bytes at offset 43, padded with spaces.
    EXPECT_EQ(memcmp(disk.data.data() + 43, "KORVY      ", 11), 0) << "boot sector copy of the label";
    ASSERT_EQ(f_setlabel(&fs, "MY DISK"), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "MY DISK");
    // One character over the limit of 11, two characters not allowed in a label, and a non-ASCII
    // letter.
    for (const char *bad : {"TWELVE_CHARS", "A.B", "WHAT?", "\xC3\xA9"}) {
        EXPECT_EQ(f_setlabel(&fs, bad), FR_INVALID_NAME) << bad;
    }
    ASSERT_EQ(f_setlabel(&fs, ""), FR_OK);
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "");
    // The standard filler for a volume without a label.
    EXPECT_EQ(memcmp(disk.data.data() + 43, "NO NAME    ", 11), 0);
    EXPECT_TRUE(list_dir(&fs, "/").empty()) << "the label is not a file";
}

TEST_F(FatVolumeTest, WriteProtectionRefusesEveryChangeButAllowsReading) {
    ASSERT_EQ(write_file(&fs, "keep.txt", "kept"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "dir"), FR_OK);
    disk.protect = true;
    FIL f;
    EXPECT_EQ(f_open(&fs, &f, "new.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(&fs, &f, "keep.txt", FA_READ | FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(&fs, "d2"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(&fs, "keep.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(&fs, "keep.txt", "k.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(&fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_chmod(&fs, "keep.txt", AM_RDO, AM_RDO), FR_WRITE_PROTECTED);
    EXPECT_EQ(format_disk(&disk, FM_ANY), FR_WRITE_PROTECTED);
    EXPECT_EQ(read_file(&fs, "keep.txt"), "kept");
    EXPECT_EQ(list_dir(&fs, "/"), (std::vector<std::string>{"dir/", "keep.txt"}));
    disk.protect = false;
    // Protection that appears while a file is open for writing stops its writes too.
    ASSERT_EQ(f_open(&fs, &f, "keep.txt", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    disk.protect = true;
    UINT bw;
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_truncate(&f), FR_WRITE_PROTECTED);
    disk.protect = false;
    // Neither refused call changed the file, so closing has nothing to report and the content is
    // still "kept".
    EXPECT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(&fs, "keep.txt"), "kept");
}

TEST_F(FatVolumeTest, MediaErrorsAreReportedAndOldObjectsDieWithTheMount) {
    ASSERT_EQ(write_file(&fs, "a.txt", std::string(3000, 'a')), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "a.txt", FA_READ), FR_OK);
    disk.fail_reads_after = 0;
    char buf[4096];
    UINT br;
    EXPECT_EQ(f_read(&f, buf, sizeof(buf), &br), FR_DISK_ERR);
    EXPECT_EQ(f_read(&f, buf, sizeof(buf), &br), FR_DISK_ERR) << "the error sticks to the file";
    // A value of -1 turns the injected failures off again.
    disk.fail_reads_after = -1;
    f_close(&f);

    // Now each write fails from the first one on, while reads work.
    disk.fail_writes_after = 0;
    EXPECT_EQ(f_mkdir(&fs, "d"), FR_DISK_ERR);
    EXPECT_NE(write_file(&fs, "b.txt", std::string(2000, 'b')), FR_OK);
    disk.fail_writes_after = -1;

    ASSERT_EQ(f_open(&fs, &f, "a.txt", FA_READ), FR_OK);
    // mount clears and remounts the same fs object, so f still points at valid memory but belongs
    // to the earlier mount. Reading through it must be refused.
    mount();
    EXPECT_EQ(f_read(&f, buf, 10, &br), FR_INVALID_OBJECT);
    // The failed writes above must not have damaged a file that was already stored.
    EXPECT_EQ(read_file(&fs, "a.txt"), std::string(3000, 'a'));
}
