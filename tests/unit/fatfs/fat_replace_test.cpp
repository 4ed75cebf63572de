// Rewrites that survive a reset: a truncating open keeps the old content until the new one is committed,
// the boot sector's dirty flag covers every unfinished change, and a volume left dirty has its lost
// clusters reclaimed at the next mount, unless it shows damage, which is left alone.
// A "reset" here is a copy of the disk taken while the library still holds the volume.
#include <string.h>

#include <functional>

#include "unit/fatfs/fat_fixture.h"

#define STATE_BYTE 37  // FAT12/16 boot sector: bit 0 is the dirty flag

class FatReplace : public FatVolume {
protected:
    // 4 MiB, 512-byte clusters: FAT16 with two FATs, so entries are plain words.
    void SetUp() override {
        disk = RamDisk(8192);
        ASSERT_EQ(format_disk(&disk, FM_FAT | FM_SFD, 512, 2), FR_OK);
        mount();
        ASSERT_EQ(fs.fs_type, FS_FAT16);
    }
    bool dirty_on(const RamDisk &d) { return d.data[STATE_BYTE] & 1; }
    uint32_t fat_offset(int copy) { return (uint32_t)(fs.fatbase + copy * fs.fsize) * 512; }
    WORD fat_entry(const RamDisk &d, DWORD clst, int copy = 0) {
        return (WORD)(d.data[fat_offset(copy) + clst * 2] | d.data[fat_offset(copy) + clst * 2 + 1] << 8);
    }
    void set_fat_entry(RamDisk &d, DWORD clst, WORD v) {
        for (int copy = 0; copy < 2; copy++) {
            d.data[fat_offset(copy) + clst * 2] = (uint8_t)v;
            d.data[fat_offset(copy) + clst * 2 + 1] = (uint8_t)(v >> 8);
        }
    }
    // Mounts a copy of the disk as the board would after a reset.
    void mount_after_reset(RamDisk *copy, FATFS *after) {
        *after = FATFS{};
        after->drv = copy;
        ASSERT_EQ(f_mount(after), FR_OK);
    }
    DWORD start_cluster(const char *path) {
        FIL f;
        EXPECT_EQ(f_open(&fs, &f, path, FA_READ), FR_OK);
        DWORD cl = f.obj.sclust;
        f_close(&f);
        return cl;
    }
    void expect_fsck_clean(const RamDisk &d) {
        std::string vol = temp_path("replace.img"), out;
        ASSERT_TRUE(d.save(vol));
        EXPECT_EQ(run_command("fsck.fat -n '" + vol + "'", &out), 0) << out;
    }
};

// The whole life of a rewrite, with a reset at each stage: before the close the old content is all there
// is and the new chain is reclaimed; after it the new content is, and nothing is lost or left over.
TEST_F(FatReplace, ATruncatingOpenIsOldUntilCommittedAndNewAfter) {
    const std::string old_text(3000, 'o'), new_text(5000, 'n');
    write_file(&fs, "/keep.txt", "unchanged");
    write_file(&fs, "/f.txt", old_text);
    DWORD free_before = free_clusters();
    EXPECT_FALSE(dirty_on(disk));

    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "/f.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    EXPECT_EQ(f_size(&f), 0u);
    UINT bw;
    ASSERT_EQ(f_write(&f, new_text.data(), (UINT)new_text.size(), &bw), FR_OK);
    EXPECT_TRUE(dirty_on(disk));
    FIL other;
    EXPECT_EQ(f_open(&fs, &other, "/f.txt", FA_READ), FR_LOCKED);

    RamDisk during = disk;
    FATFS after;
    mount_after_reset(&during, &after);
    EXPECT_EQ(read_file(&after, "/f.txt"), old_text);
    EXPECT_EQ(read_file(&after, "/keep.txt"), "unchanged");
    DWORD n;
    ASSERT_EQ(f_getfree(&after, &n), FR_OK);
    EXPECT_EQ(n, free_before) << "the new chain is reclaimed";
    EXPECT_FALSE(dirty_on(during));
    expect_fsck_clean(during);

    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_FALSE(dirty_on(disk));
    EXPECT_EQ(read_file(&fs, "/f.txt"), new_text);
    EXPECT_EQ(free_clusters(), free_before + 6 - 10);
    RamDisk closed = disk;
    mount_after_reset(&closed, &after);
    EXPECT_EQ(read_file(&after, "/f.txt"), new_text);
    EXPECT_EQ(closed.data, disk.data) << "a clean volume is not touched at the mount";
    expect_fsck_clean(closed);
}

// Truncating to nothing through f_truncate on an open file works the same way; a flush commits.
TEST_F(FatReplace, TruncateToNothingAndFlushCommit) {
    write_file(&fs, "/f.txt", std::string(2000, 'a'));
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "/f.txt", FA_READ | FA_WRITE), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&f, "short", 5, &bw), FR_OK);
    RamDisk before_sync = disk;
    ASSERT_EQ(f_sync(&f), FR_OK);
    RamDisk after_sync = disk;
    ASSERT_EQ(f_write(&f, " and more", 9, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(&fs, "/f.txt"), "short and more");
    FATFS after;
    mount_after_reset(&before_sync, &after);
    EXPECT_EQ(read_file(&after, "/f.txt"), std::string(2000, 'a'));
    expect_fsck_clean(before_sync);
    mount_after_reset(&after_sync, &after);
    EXPECT_EQ(read_file(&after, "/f.txt"), "short");
    expect_fsck_clean(after_sync);
}

// Another file's close does not clear the flag while a file written but not yet committed is open.
TEST_F(FatReplace, TheFlagStaysWhileAnyFileIsOpenForWriting) {
    FIL a;
    ASSERT_EQ(f_open(&fs, &a, "/a.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&a, std::string(1500, 'a').data(), 1500, &bw), FR_OK);
    write_file(&fs, "/b.txt", "b");
    ASSERT_EQ(f_mkdir(&fs, "/d"), FR_OK);
    EXPECT_TRUE(dirty_on(disk));
    RamDisk during = disk;
    ASSERT_EQ(f_close(&a), FR_OK);
    EXPECT_FALSE(dirty_on(disk));
    FATFS after;
    mount_after_reset(&during, &after);
    EXPECT_EQ(read_file(&after, "/b.txt"), "b");
    expect_fsck_clean(during);
}

// On a volume with room for the new content but not for both, the rewrite still succeeds.
TEST_F(FatReplace, AFullVolumeGivesUpTheOldContentFirst) {
    DWORD room = free_clusters();
    std::string big((room - 10) * 512, 'x');
    write_file(&fs, "/big.bin", big);
    std::string bigger((room - 5) * 512, 'y');
    ASSERT_EQ(write_file(&fs, "/big.bin", bigger), FR_OK);
    EXPECT_EQ(read_file(&fs, "/big.bin"), bigger);
    EXPECT_EQ(free_clusters(), 5u);
    EXPECT_FALSE(dirty_on(disk));
    expect_fsck_clean(disk);
}

// A volume found dirty: lost clusters and a stale second FAT are repaired; any sign of damage means
// nothing at all is written. Write protection at the mount postpones the repair to the first change.
TEST_F(FatReplace, TheReclaimFreesOnlyLostClustersAndLeavesDamageAlone) {
    write_file(&fs, "/a.txt", std::string(1200, 'a'));  // three clusters
    write_file(&fs, "/b.txt", std::string(600, 'b'));   // two
    ASSERT_EQ(f_mkdir(&fs, "/sub"), FR_OK);
    write_file(&fs, "/sub/c.txt", std::string(100, 'c'));
    ASSERT_EQ(f_umount(&fs), FR_OK);
    mount();
    DWORD a = start_cluster("/a.txt"), b = start_cluster("/b.txt"), c = start_cluster("/sub/c.txt");
    DWORD lost = fs.n_fatent - 3;  // far from the files
    RamDisk base = disk;
    base.data[STATE_BYTE] |= 1;

    struct damage_case {
        const char *what;
        std::function<void(RamDisk &)> make;
        bool repaired;
        WORD lost_after;  // the entry of the lost cluster after the repair
    };
    const damage_case cases[] = {
        {"a lost chain", [&](RamDisk &d) { set_fat_entry(d, lost, (WORD)(lost + 1)); set_fat_entry(d, lost + 1, 0xFFFF); }, true, 0},
        {"a stale second FAT", [&](RamDisk &d) {
             set_fat_entry(d, lost, 0xFFFF);
             d.data[fat_offset(0) + lost * 2] = 0;
             d.data[fat_offset(0) + lost * 2 + 1] = 0;
         }, true, 0},
        {"a bad-cluster mark is kept", [&](RamDisk &d) { set_fat_entry(d, lost, 0xFFF7); }, true, 0xFFF7},
        {"a chain running into a free cluster", [&](RamDisk &d) { set_fat_entry(d, a + 1, 0); set_fat_entry(d, lost, 0xFFFF); }, false, 0},
        {"a cross-link", [&](RamDisk &d) { set_fat_entry(d, b + 1, (WORD)a); set_fat_entry(d, lost, 0xFFFF); }, false, 0},
        {"a loop", [&](RamDisk &d) { set_fat_entry(d, c, (WORD)c); set_fat_entry(d, lost, 0xFFFF); }, false, 0},
    };
    for (const damage_case &k : cases) {
        RamDisk d = base;
        k.make(d);
        RamDisk before = d;
        FATFS after;
        mount_after_reset(&d, &after);
        if (!k.repaired) {
            EXPECT_EQ(d.data, before.data) << k.what;
            continue;
        }
        EXPECT_FALSE(dirty_on(d)) << k.what;
        EXPECT_EQ(fat_entry(d, lost), k.lost_after) << k.what;
        EXPECT_EQ(fat_entry(d, lost + 1), 0) << k.what;
        for (DWORD cl = 2; cl < fs.n_fatent; cl++) {
            ASSERT_EQ(fat_entry(d, cl, 0), fat_entry(d, cl, 1)) << k.what << ": cluster " << cl;
        }
        EXPECT_EQ(read_file(&after, "/a.txt"), std::string(1200, 'a')) << k.what;
        EXPECT_EQ(read_file(&after, "/sub/c.txt"), std::string(100, 'c')) << k.what;
        expect_fsck_clean(d);
    }

    RamDisk d = base;
    cases[0].make(d);
    RamDisk before = d;
    d.protect = true;
    FATFS after;
    mount_after_reset(&d, &after);
    EXPECT_EQ(d.data, before.data) << "written while protected";
    d.protect = false;
    ASSERT_EQ(write_file(&after, "/new.txt", "new"), FR_OK);
    EXPECT_EQ(fat_entry(d, lost), 0);
    EXPECT_FALSE(dirty_on(d));
    expect_fsck_clean(d);
}

// FAT32 keeps its flag at another offset, its root directory in a chain the reclaim must count as used, and
// a free count in FSInfo that the checker compares.
TEST_F(FatReplace, OnFat32TheRootChainAndFreeCountSurviveTheReclaim) {
    disk = RamDisk(81920);
    ASSERT_EQ(format_disk(&disk, FM_FAT32 | FM_SFD, 512, 2), FR_OK);
    mount();
    ASSERT_EQ(fs.fs_type, FS_FAT32);
    write_file(&fs, "/f.txt", std::string(1500, 'o'));
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "/f.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&f, std::string(2500, 'n').data(), 2500, &bw), FR_OK);
    EXPECT_TRUE(disk.data[65] & 1);
    RamDisk during = disk;
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_FALSE(disk.data[65] & 1);
    FATFS after;
    mount_after_reset(&during, &after);
    EXPECT_EQ(read_file(&after, "/f.txt"), std::string(1500, 'o'));
    EXPECT_FALSE(during.data[65] & 1);
    expect_fsck_clean(during);
    expect_fsck_clean(disk);
}
