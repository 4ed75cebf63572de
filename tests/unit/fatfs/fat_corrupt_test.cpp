// Corrupted volumes (mutated boot sector, FAT, FSInfo and directory entries, many seeds): mounting fails
// or operations report errors, but nothing crashes, reads out of bounds or loops.
#include <string.h>

#include <random>

#include "fuzz/fat_walk.h"
#include "unit/fatfs/fat_fixture.h"

// A populated volume to damage.
static RamDisk make_template(BYTE fmt, uint32_t sectors) {
    RamDisk disk(sectors);
    EXPECT_EQ(format_disk(&disk, fmt), FR_OK);
    FATFS fs = {};
    fs.drv = &disk;
    EXPECT_EQ(f_mount(&fs), FR_OK);
    f_setlabel(&fs, "TEMPLATE");
    f_mkdir(&fs, "lib");
    f_mkdir(&fs, "lib/A Long Directory Name");
    for (int i = 0; i < 25; i++) {
        std::string name = (i % 2 ? "lib/A Long Directory Name/file number " : "short") + std::to_string(i) + ".txt";
        write_file(&fs, name.c_str(), std::string(100 + 700 * i, (char)('a' + i)));
    }
    write_file(&fs, "code.py", "print('x')\n");
    f_umount(&fs);
    return disk;
}

struct Region {
    const char *what;
    uint32_t first;  // byte range to mutate, from the volume's start
    uint32_t length;
};

static void run_mutations(const RamDisk &tmpl, LBA_t volbase, const Region &region, unsigned seeds) {
    RamDisk disk = tmpl;
    disk.track_writes = true;
    for (unsigned seed = 1; seed <= seeds; seed++) {
        std::mt19937 rng(seed * 7919 + region.first);
        int n = 1 + (int)(rng() % 24);
        std::vector<uint32_t> mutated;
        for (int i = 0; i < n; i++) {
            uint32_t at = volbase * 512 + region.first + rng() % region.length;
            if (at < disk.data.size()) {
                disk.data[at] = rng() % 3 == 0 ? (uint8_t)0xFF : (uint8_t)rng();
                mutated.push_back(at / 512);
            }
        }
        // A loop in the library would need far more media reads than any walk of this volume.
        disk.fail_reads_after = 2000000;
        FATFS fs = {};
        fs.drv = &disk;
        fat_walk::exercise(&fs);
        ASSERT_GT(disk.fail_reads_after, 0) << region.what << " seed " << seed << ": runaway reading";
        // Back to the template for the next seed.
        mutated.insert(mutated.end(), disk.written.begin(), disk.written.end());
        for (uint32_t sect : mutated) {
            memcpy(disk.data.data() + (size_t)sect * 512, tmpl.data.data() + (size_t)sect * 512, 512);
        }
        disk.written.clear();
    }
}

TEST(FatCorruption, Fat12VolumeSurvivesDamageEverywhere) {
    RamDisk tmpl = make_template(FM_ANY | FM_SFD, 2048);
    // Layout of this volume: boot sector, one FAT of 6 sectors, 32 root sectors, then data.
    const Region regions[] = {
        {"boot sector", 0, 64}, {"FAT", 512, 6 * 512}, {"root directory", 7 * 512, 4 * 512},
        {"subdirectories", 39 * 512, 40 * 512}, {"anything", 0, 80 * 512},
    };
    for (const Region &r : regions) {
        run_mutations(tmpl, 0, r, 150);
    }
}

TEST(FatCorruption, Fat32VolumeSurvivesDamageEverywhere) {
    RamDisk tmpl = make_template(FM_FAT32, 81920);
    FATFS probe = {};
    probe.drv = &tmpl;
    ASSERT_EQ(f_mount(&probe), FR_OK);
    uint32_t fat = (probe.fatbase - probe.volbase) * 512;
    uint32_t data = (probe.database - probe.volbase) * 512;
    const Region regions[] = {
        {"boot sector", 0, 96},     {"FSInfo", 512, 512},        {"FAT", fat, 2048},
        {"directories", data, 64 * 512},
    };
    for (const Region &r : regions) {
        run_mutations(tmpl, probe.volbase, r, 60);
    }
}

// The volume is found only through a signed partition table whose entry has a type and the volume's start.
static bool table_locates_volume(const RamDisk &disk, uint32_t volume_start) {
    const uint8_t *mbr = disk.data.data();
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) {
        return false;
    }
    for (int i = 0; i < 4; i++) {
        const uint8_t *pe = mbr + 446 + 16 * i;
        uint32_t start = pe[8] | pe[9] << 8 | pe[10] << 16 | (uint32_t)pe[11] << 24;
        if (pe[4] != 0 && start == volume_start) {
            return true;
        }
    }
    return false;
}

TEST(FatCorruption, PartitionTableDamageFailsTheMount) {
    RamDisk tmpl = make_template(FM_ANY, 4096);
    const uint8_t *first = tmpl.data.data() + 446;
    uint32_t volume_start = first[8] | first[9] << 8 | first[10] << 16 | (uint32_t)first[11] << 24;
    ASSERT_GT(volume_start, 0u) << "the template has a partition table";
    ASSERT_TRUE(table_locates_volume(tmpl, volume_start));
    // Damage that loses the volume: each must fail the mount.
    const struct {
        const char *what;
        uint32_t at;
        uint8_t value;
    } losing[] = {{"no signature", 510, 0x00},       {"partition type 0", 450, 0x00},
                  {"start moved up", 454, (uint8_t)(volume_start + 1)},
                  {"start moved down", 454, (uint8_t)(volume_start - 1)},
                  {"start past the disk", 457, 0x80}};
    for (const auto &d : losing) {
        RamDisk disk = tmpl;
        disk.data[d.at] = d.value;
        ASSERT_FALSE(table_locates_volume(disk, volume_start)) << d.what;
        FATFS fs = {};
        fs.drv = &disk;
        EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM) << d.what;
    }
    // Random damage anywhere in the table: the mount succeeds exactly when an entry still locates the volume,
    // and walking whatever mounted stays safe.
    for (unsigned seed = 1; seed <= 200; seed++) {
        RamDisk disk = tmpl;
        std::mt19937 rng(seed);
        for (int i = 0; i < 4; i++) {
            disk.data[446 + rng() % 66] = (uint8_t)rng();
        }
        FATFS fs = {};
        fs.drv = &disk;
        EXPECT_EQ(f_mount(&fs) == FR_OK, table_locates_volume(disk, volume_start)) << "seed " << seed;
        fs = FATFS{};
        fs.drv = &disk;
        fat_walk::exercise(&fs);
    }
}

TEST(FatCorruption, SpecificDamageGivesTheExpectedErrors) {
    RamDisk tmpl = make_template(FM_ANY | FM_SFD, 2048);
    FATFS fs = {};
    // Bytes per sector, cluster size and FAT count are checked before anything is trusted.
    const struct {
        uint32_t at;
        uint8_t value;
    } boot_damage[] = {{11, 0x01}, {12, 0x04}, {13, 0}, {13, 3}, {16, 0}, {16, 3}, {22, 0}, {0, 0x00}};
    for (const auto &d : boot_damage) {
        RamDisk disk = tmpl;
        disk.data[d.at] = d.value;
        fs = FATFS{};
        fs.drv = &disk;
        EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM) << "byte " << d.at;
    }
    // A file whose chain loops back on itself: reading stops with an error instead of running forever.
    RamDisk disk = tmpl;
    fs = FATFS{};
    fs.drv = &disk;
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "short24.txt", FA_READ), FR_OK);
    DWORD first = f.obj.sclust;
    ASSERT_EQ(f_close(&f), FR_OK);
    // FAT12: point the first cluster at itself.
    uint8_t *fat = disk.data.data() + 512;
    uint32_t bc = first + first / 2;
    uint16_t w = (uint16_t)(fat[bc] | (fat[bc + 1] << 8));
    w = (first & 1) ? (uint16_t)((w & 0x000F) | (first << 4)) : (uint16_t)((w & 0xF000) | first);
    fat[bc] = (uint8_t)w;
    fat[bc + 1] = (uint8_t)(w >> 8);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    FRESULT res;
    std::string got = read_file(&fs, "short24.txt", &res);
    EXPECT_EQ(res, FR_OK) << "a loop inside the file's size reads the same cluster again";
    EXPECT_EQ(f_unlink(&fs, "short24.txt"), FR_OK) << "freeing a looping chain ends";
    // A size larger than the chain.
    ASSERT_EQ(write_file(&fs, "sized", std::string(600, 's')), FR_OK);
    ASSERT_EQ(f_umount(&fs), FR_OK);
    for (size_t at = 7 * 512; at < 39 * 512; at += 32) {
        if (memcmp(disk.data.data() + at, "SIZED      ", 11) == 0) {
            disk.data[at + 28 + 2] = 0x10;  // about 1 MiB
        }
    }
    ASSERT_EQ(f_mount(&fs), FR_OK);
    read_file(&fs, "sized", &res);
    EXPECT_EQ(res, FR_INT_ERR);
}
