// The internal drive's block device: the synthesized partition table, direct writes to erased blocks,
// the page cache (RAM and scratch page), failure reporting, and a FAT volume on it (power cuts: flash_reset_test).
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fatfs/diskio.h"
#include "platform/fatfs/ff.h"
#include "supervisor/shared/filesystem.h"
#include "sim/flash.h"
#include "supervisor/flash.h"
#include "supervisor/port_heap.h"

// Start of the drive's area in flash. Data block n lies at this offset plus n * 512, so data block
// 8 is at 0x182000; the area is 0x27F000 long and ends at 0x400000.
#define AREA_OFFSET 0x181000u
#define PAGE (SIM_FLASH_PAGE_SIZE)

// The FAT library on the block device, as the internal filesystem uses it.
DSTATUS disk_initialize(void *drv) {
    // Starting from 1 means an init request that leaves r untouched counts as not initialised.
    uint32_t r = 1;
    flash_ioctl(BLOCKDEV_IOCTL_INIT, &r);
    return r == 0 ? 0 : STA_NOINIT;
}
DSTATUS disk_status(void *drv) {
    return 0;
}
DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    return flash_read_blocks(buff, sector, count) == 0 ? RES_OK : RES_ERROR;
}
DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    return flash_write_blocks(buff, sector, count) == 0 ? RES_OK : RES_ERROR;
}
DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    uint32_t r = 0;
    switch (cmd) {
        case CTRL_SYNC:
            // Two results matter here: the return value says whether the command was understood, r
            // whether the flush worked. Either one failing becomes a disk error.
            return flash_ioctl(BLOCKDEV_IOCTL_SYNC, &r) && r == 0 ? RES_OK : RES_ERROR;
        case GET_SECTOR_COUNT:
            // This count includes the partition table at block 0, so it is one more than the data
            // blocks: 5097 against 5096.
            flash_ioctl(BLOCKDEV_IOCTL_BLOCK_COUNT, &r);
            *(LBA_t *)buff = r;
            return RES_OK;
        case GET_SECTOR_SIZE:
            *(WORD *)buff = 512;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}
DWORD get_fattime(void) {
    // A constant keeps the directory entries the same from run to run. FAT packs years since 1980
    // from bit 25, then month, day, hour and minute; seconds are stored halved, so 17 means 34.
    return (36u << 25) | (9u << 21) | (1u << 16) | (16u << 11) | (43u << 5) | 17u;
}

// Each test gets a newly created image, but the flash layer's own state lives as long as the
// process, so SetUp and TearDown must leave no cached page behind. Data block numbers used here
// are one lower than device block numbers, because device block 0 is the table.
class FlashCache : public ::testing::Test {
protected:
    sim_flash_t *flash = sim_flash_board();
    std::string path = "/tmp/kv_flashcache_" + std::to_string(getpid()) + ".img";

    void SetUp() override {
        // An image left under the same name would bring programmed blocks with it, while the tests
        // count on unwritten blocks reading 0xFF.
        unlink(path.c_str());
        ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
        supervisor_flash_init();
        ASSERT_EQ(supervisor_flash_get_block_count(), 5096u) << "one page less: the journal page";
    }
    void TearDown() override {
        // Nothing cached may leak into the next test's image.
        sim_flash_power_cut_after(flash, 0);
        // Releasing writes changed blocks back first, which is why the power cut has to be set up
        // before this call and the image closed after it.
        supervisor_flash_release_cache();
        sim_flash_close(flash);
        unlink(path.c_str());
    }
    std::vector<uint8_t> block(uint8_t fill) { return std::vector<uint8_t>(512, fill); }
    // Goes around the flash layer straight to the chip, so use it on erased blocks and before the
    // page is cached. A failed ASSERT in here ends only this helper, not the calling test.
    void program_raw(uint32_t data_block, uint8_t fill) {
        std::vector<uint8_t> b = block(fill);
        ASSERT_EQ(sim_flash_program(flash, AREA_OFFSET + data_block * 512, b.data(), 512), 0);
    }
    // Reads through the flash layer and so sees cached data, while raw_byte sees the chip alone.
    // Both look at offset 100; blocks are filled uniformly, so one byte tells which write is
    // visible.
    uint8_t read_byte(uint32_t data_block) {
        uint8_t b[512];
        EXPECT_EQ(supervisor_flash_read_blocks(b, data_block, 1), 0u);
        return b[100];
    }
    uint8_t raw_byte(uint32_t data_block) {
        uint8_t b;
        sim_flash_read(flash, AREA_OFFSET + data_block * 512 + 100, &b, 1);
        return b;
    }
};

TEST_F(FlashCache, BlockZeroIsASynthesizedPartitionTable) {
    uint8_t b[1024];
    ASSERT_EQ(flash_read_blocks(b, 0, 2), 0u);
    // One partition entry: type 0x06, first block 1 and length 0xE8 0x13, little-endian for 0x13E8
    // = 5096 blocks. The 0xFF bytes fill the cylinder/head/sector fields, leaving the block
    // numbers to count.
    uint8_t expect[16] = {0x00, 0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xE8, 0x13, 0, 0};
    EXPECT_EQ(memcmp(b + 446, expect, 16), 0);
    EXPECT_EQ(b[510], 0x55);
    EXPECT_EQ(b[511], 0xAA);
    // The edges of the zeroed ranges: the bytes before the first entry (0 to 445) and the three
    // unused entries (462 to 509).
    for (int i : {0, 445, 462, 509}) {
        EXPECT_EQ(b[i], 0) << i;
    }
    EXPECT_EQ(b[512 + 100], 0xFF) << "block 1 is data block 0";
    sim_flash_reset_stats(flash);
    EXPECT_EQ(flash_write_blocks(b, 0, 1), 0u) << "writing the table alone is ignored";
    EXPECT_EQ(flash_write_blocks(b, 0, 2), 1u) << "a write from block 0 onwards fails";
    // Neither the ignored write nor the refused one may touch the chip, so the two-block write
    // must fail before its second block is stored.
    EXPECT_EQ(flash->stats.programs + flash->stats.erases, 0u);
    uint32_t r = 0;
    ASSERT_TRUE(flash_ioctl(BLOCKDEV_IOCTL_BLOCK_COUNT, &r));
    EXPECT_EQ(r, 5097u);
    ASSERT_TRUE(flash_ioctl(BLOCKDEV_IOCTL_BLOCK_SIZE, &r));
    EXPECT_EQ(r, 512u);
    EXPECT_FALSE(flash_ioctl(99, &r));
    // Valid data blocks run from 0 to 5095, so 5096 is the first one out of range.
    EXPECT_EQ(supervisor_flash_read_blocks(b, 5096, 1), 1u);
    EXPECT_EQ(supervisor_flash_write_blocks(b, 5096, 1), 1u);
}

TEST_F(FlashCache, ErasedBlocksAreProgrammedDirectlyAndDirtyPagesOnceAtFlush) {
    std::vector<uint8_t> a = block(0xA1), b2 = block(0xB2), c = block(0xC3);
    sim_flash_reset_stats(flash);
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 8, 1), 0u);
    EXPECT_EQ(flash->stats.programs, 1u);
    EXPECT_EQ(flash->stats.erases, 0u);
    EXPECT_EQ(raw_byte(8), 0xA1) << "on flash at once";
    // Rewriting it and writing a neighbour go to the cache.
    ASSERT_EQ(supervisor_flash_write_blocks(b2.data(), 8, 1), 0u);
    // Block 10 is still erased and could be programmed directly, but its page is already cached
    // with the new block 8, so it joins that page.
    ASSERT_EQ(supervisor_flash_write_blocks(c.data(), 10, 1), 0u);
    EXPECT_EQ(flash->stats.programs, 1u);
    EXPECT_EQ(raw_byte(8), 0xA1);
    EXPECT_EQ(read_byte(8), 0xB2) << "reads see the cache";
    EXPECT_EQ(read_byte(10), 0xC3);
    sim_flash_reset_stats(flash);
    ASSERT_TRUE(supervisor_flash_flush());
    // Works out as (0x181000 + 0x1000) / 0x1000 = 0x182, the page holding data blocks 8 to 15.
    uint32_t page = (AREA_OFFSET + 8 * 512) / PAGE;
    EXPECT_EQ(flash->stats.page_erases[page], 1u);
    EXPECT_EQ(flash->stats.erases, 2u) << "the page, and the scratch page for its copy";
    EXPECT_EQ(flash->stats.programs, 6u)
        << "two blocks each to the copy and the page (erased blocks are skipped), the journal record, its done mark";
    EXPECT_EQ(flash->stats.program_faults, 0u);
    EXPECT_EQ(raw_byte(8), 0xB2);
    EXPECT_EQ(raw_byte(10), 0xC3);
    EXPECT_EQ(raw_byte(9), 0xFF);
    ASSERT_TRUE(supervisor_flash_flush());
    EXPECT_EQ(flash->stats.erases, 2u) << "a clean page is not erased again";
    // A block that read as erased and is then written is not skipped.
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 10, 1), 0u);
    // The order matters: writing block 10 first gets the page cached while block 9 is still
    // erased, and only then does block 9 receive data. A write-back relying on the earlier erased
    // state would leave it out.
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 9, 1), 0u);
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_EQ(raw_byte(9), 0xA1);
    EXPECT_EQ(raw_byte(10), 0xA1);
    EXPECT_EQ(flash->stats.program_faults, 0u);
}

// Writes reach the flash in the order they were made: an erased block in another page is programmed only
// after the cached page's changes (the filesystem counts on a directory change landing before the FAT's).
TEST_F(FlashCache, AnErasedBlockDoesNotOvertakeTheCachedPage) {
    // Block 8 must be programmed already, or the directory write would go straight to flash and
    // nothing would be waiting in the cache.
    program_raw(8, 0x11);
    std::vector<uint8_t> dir = block(0xD1), fat = block(0xF1);
    ASSERT_EQ(supervisor_flash_write_blocks(dir.data(), 8, 1), 0u);
    EXPECT_EQ(raw_byte(8), 0x11) << "cached";
    // Block 40 is in page 5 and erased, so it qualifies for direct programming; page 1 has to be
    // written back before that happens.
    ASSERT_EQ(supervisor_flash_write_blocks(fat.data(), 8 * 5, 1), 0u);
    EXPECT_EQ(raw_byte(8), 0xD1) << "the earlier write is on flash first";
    EXPECT_EQ(raw_byte(8 * 5), 0xF1);
}

TEST_F(FlashCache, FailedFlushesAreReportedAndLoseNothing) {
    program_raw(16, 0x11);
    program_raw(17, 0x22);
    std::vector<uint8_t> x = block(0x77);
    ASSERT_EQ(supervisor_flash_write_blocks(x.data(), 16, 1), 0u);
    supervisor_flash_mark_dirty();
    sim_flash_reset_stats(flash);
    // A block that cannot be read: the page must not be erased.
    sim_flash_fail_after(flash, SIM_FLASH_OP_READ, 0);
    // Only block 16 was written, so the flush must fetch the page's other blocks from flash first.
    // Erasing despite the failed read would lose block 17.
    EXPECT_FALSE(supervisor_flash_flush());
    EXPECT_EQ(flash->stats.erases, 0u);
    EXPECT_TRUE(supervisor_flash_is_dirty());
    EXPECT_EQ(raw_byte(17), 0x22);
    // An erase that fails.
    sim_flash_fail_after(flash, SIM_FLASH_OP_ERASE, 0);
    // The injected failure hits one operation only, so the sync below can succeed with the data
    // the cache kept.
    EXPECT_FALSE(supervisor_flash_flush());
    uint32_t r = 0;
    ASSERT_TRUE(flash_ioctl(BLOCKDEV_IOCTL_SYNC, &r));
    EXPECT_EQ(r, 0u) << "the retry works";
    EXPECT_FALSE(supervisor_flash_is_dirty());
    EXPECT_EQ(raw_byte(16), 0x77);
    EXPECT_EQ(raw_byte(17), 0x22);
    // A program that fails during the write-back.
    ASSERT_EQ(supervisor_flash_write_blocks(x.data(), 17, 1), 0u);
    sim_flash_fail_after(flash, SIM_FLASH_OP_PROGRAM, 0);
    // A failed release must keep the cache, since the page on flash may be half written by then.
    // The second release completes it from the kept data.
    EXPECT_FALSE(supervisor_flash_release_cache());
    EXPECT_EQ(read_byte(17), 0x77) << "still cached";
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_EQ(raw_byte(17), 0x77);
    EXPECT_EQ(raw_byte(16), 0x77);
}

TEST_F(FlashCache, ScratchPageStandsInWhenRamIsShortWithoutReprogramming) {
    // Fills all eight blocks of page 3, each with its own number, so a block lost or swapped
    // during the rewrite shows up.
    for (uint32_t b = 24; b < 32; b++) {
        program_raw(b, (uint8_t)b);
    }
    // Use up the outer heap so the RAM cache cannot be had.
    std::vector<void *> hog;
    for (void *p; (p = port_malloc(256, false)) != nullptr;) {
        hog.push_back(p);
    }
    std::vector<uint8_t> x = block(0x5A), y = block(0x6B);
    sim_flash_reset_stats(flash);
    ASSERT_EQ(supervisor_flash_write_blocks(x.data(), 25, 1), 0u);
    ASSERT_EQ(supervisor_flash_write_blocks(y.data(), 26, 1), 0u);
    // The scratch page already holds a programmed block 25, and flash cannot take new data there
    // without an erase. The layer has to make room first, which the program_faults check below
    // confirms.
    ASSERT_EQ(supervisor_flash_write_blocks(y.data(), 25, 1), 0u) << "the same block again";
    ASSERT_EQ(supervisor_flash_write_blocks(x.data(), 24, 1), 0u);
    EXPECT_EQ(read_byte(25), 0x6B);
    EXPECT_EQ(read_byte(24), 0x5A);
    EXPECT_EQ(read_byte(27), 27);
    ASSERT_TRUE(supervisor_flash_release_cache());
    // The heap is handed back only after the release, so no write or read above could have got a
    // RAM cache.
    for (void *p : hog) {
        port_free(p);
    }
    EXPECT_EQ(flash->stats.program_faults, 0u) << "never programmed over programmed flash";
    // The scratch page is the last page of the area: (0x400000 - 0x1000) / 0x1000 = 0x3FF.
    uint32_t scratch = (AREA_OFFSET + 0x27F000 - PAGE) / PAGE;
    EXPECT_GT(flash->stats.page_erases[scratch], 0u);
    EXPECT_EQ(raw_byte(24), 0x5A);
    EXPECT_EQ(raw_byte(25), 0x6B);
    EXPECT_EQ(raw_byte(26), 0x6B);
    for (uint32_t b = 27; b < 32; b++) {
        EXPECT_EQ(raw_byte(b), b);
    }
}

// Files of a small workload with their contents.
static std::map<std::string, std::string> workload_files() {
    std::map<std::string, std::string> files;
    files["/code.py"] = "print(\"Hello World!\")\n";
    // The space in the name forces long-name directory entries, and 9000 bytes in the next file
    // span more than two flash pages.
    files["/lib/helper module.py"] = std::string(3000, 'h');
    files["/data.bin"] = std::string(9000, 'd');
    files["/settings.toml"] = "KORVY_WEB_API_PORT = 80\n";
    return files;
}

static FRESULT write_all(FATFS *fs, const std::map<std::string, std::string> &files) {
    // f_open does not create missing directories, so this has to come before the file under /lib.
    f_mkdir(fs, "/lib");
    for (const auto &[name, content] : files) {
        FIL f;
        FRESULT res = f_open(fs, &f, name.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
        if (res != FR_OK) {
            return res;
        }
        UINT bw;
        f_write(&f, content.data(), (UINT)content.size(), &bw);
        if ((res = f_close(&f)) != FR_OK) {
            return res;
        }
    }
    // Closing the files is not enough for callers that look at the chip: the last changed page may
    // still be cached.
    return supervisor_flash_flush() ? FR_OK : FR_DISK_ERR;
}

TEST_F(FlashCache, InternalVolumeOnTheBlockDevicePassesFsck) {
    FATFS fs = {};
    // Makes the FAT library look up partition 1 in the synthesized table, so formatting stays
    // inside it; the volbase and volsize checks below match that entry.
    fs.part = 1;
    static BYTE work[512];
    MKFS_PARM opt;
    filesystem_mkfs_options(&opt);  // the firmware's own layout
    ASSERT_EQ(f_mkfs(&fs, &opt, work, sizeof(work)), FR_OK);
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.volbase, 1u);
    EXPECT_EQ(fs.volsize, 5096u);
    ASSERT_EQ(f_setlabel(&fs, "KORVY"), FR_OK);
    ASSERT_EQ(write_all(&fs, workload_files()), FR_OK);
    // Deleting a file of many blocks gives fsck freed clusters to check as well as allocated ones.
    ASSERT_EQ(f_unlink(&fs, "/data.bin"), FR_OK);
    // The dump below copies the chip's memory directly, so changes still in the cache would be
    // missing from it.
    ASSERT_TRUE(supervisor_flash_release_cache());
    EXPECT_EQ(flash->stats.program_faults, 0u);
    // Device block 1 is data block 0, the start of the partition's bytes in flash.
    std::string vol = path + ".vol";
    FILE *f = fopen(vol.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The dump starts at the volume's boot sector, without the partition table, as fsck.fat
    // expects a bare volume.
    fwrite(flash->mem + AREA_OFFSET, 512, 5096, f);
    fclose(f);
    // With -n fsck.fat only checks and changes nothing; its exit status is 0 when it finds no
    // errors.
    FILE *p = popen(("fsck.fat -n '" + vol + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[4096] = {};
    size_t n = fread(out, 1, sizeof(out) - 1, p);
    out[n] = 0;
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    unlink(vol.c_str());
}
