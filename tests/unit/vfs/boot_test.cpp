// First boot: the fresh KORVY volume, its starter files, an image the host's FAT tools accept, and the
// supervisor file layer's timestamps. Relies on the volume fixture.
#include <stdio.h>
#include <string.h>
#include <vector>
#include "platform/flash_map.h"
#include "supervisor/shared/supervisor_vfs.h"
#include "vfs_fixture.h"

class BootTest : public VolumeTest<> {
protected:
    // The FAT partition (device block 1 onwards = the flash partition's start) as a host file.
    std::string export_volume() {
        // The export copies the simulated flash memory directly, so data still held back by the
        // file system must be written out first.
        filesystem_flush();
        const struct flash_area *fa;
        EXPECT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &fa), 0);
        std::string path = image + ".vol";
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(sim_flash_board()->mem + fa->fa_off, 1, supervisor_flash_get_block_count() * 512, f);
        fclose(f);
        return path;
    }

    // Error output is merged in so that a failed check can show what the tool said. The status is
    // pclose's raw wait status, which is 0 only for a normal exit with code 0. Lines longer than
    // the buffer arrive in pieces and are joined again.
    static std::string run(const std::string &cmd, int *status) {
        std::string out;
        FILE *p = popen((cmd + " 2>&1").c_str(), "r");
        char buf[256];
        while (fgets(buf, sizeof buf, p)) {
            out += buf;
        }
        *status = pclose(p);
        return out;
    }
};

TEST_F(BootTest, FreshVolumeHasLabelAndStarterFiles) {
    fs_user_mount_t *vfs = filesystem_korvy();
    ASSERT_NE(vfs, nullptr);
    EXPECT_EQ(text_of(qn_load_attr(QN_OBJ_FROM_PTR(vfs), QN_QSTR_label), PRINT_STR), "KORVY");
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
    EXPECT_EQ(read_file("/sd/placeholder.txt"), "SD cards mounted at /sd will hide this file from Python.\n");
    EXPECT_EQ(read_file("/settings.toml"), "");
    for (const char *empty : {"/.fseventsd/no_log", "/.metadata_never_index", "/.Trashes", "/.Trash-1000"}) {
        EXPECT_EQ(read_file(empty), "") << empty;
    }
    qn_obj_t lib = str_obj("/lib");
    EXPECT_EQ(text_of(qn_vfs_listdir(1, &lib)), "[]");
    // Mounting again finds the volume instead of making a new one.
    write_file("/keep.txt", "kept");
    filesystem_flush();
    // With false as first argument no volume is created, so success means the existing one was
    // found; the file written before confirms it.
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file("/keep.txt"), "kept");
}

TEST_F(BootTest, BlankFlashWithoutCreationIsNoFilesystem) {
    const struct flash_area *fa;
    ASSERT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &fa), 0);
    ASSERT_TRUE(supervisor_flash_release_cache());  // the page erased below may be the one cached
    ASSERT_EQ(flash_area_erase(fa, 0, 4096), 0);
    EXPECT_FALSE(filesystem_init(false, false));
    EXPECT_FALSE(filesystem_present());
    EXPECT_TRUE(filesystem_init(true, false));
    EXPECT_EQ(read_file("/code.py"), "print(\"Hello World!\")\n");
}

// A volume that is there but damaged is left as it is (the board goes to its no-filesystem safe mode, and
// the user can still save the files from the raw drive); only an area without any volume is formatted.
TEST_F(BootTest, DamagedBootSectorIsNeverFormattedOver) {
    write_file("/keep.txt", "the user's work");
    filesystem_flush();
    const struct flash_area *fa;
    ASSERT_EQ(flash_area_open(FLASH_AREA_ID_KORVY, &fa), 0);
    const uint8_t *area = sim_flash_board()->mem + fa->fa_off;
    uint8_t page[4096];
    memcpy(page, area, sizeof page);
    struct corruption {
        const char *what;
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    const corruption table[] = {
        {"bytes per sector 4096", 11, {0x00, 0x10}},
        {"sectors per cluster 3", 13, {3}},
        {"sectors per cluster 0", 13, {0}},
        {"no reserved sectors", 14, {0, 0}},
        {"no FAT", 16, {0}},
        {"three FATs", 16, {3}},
        {"no root entries", 17, {0, 0}},
        {"root entries not filling sectors", 17, {17, 0}},
        {"no total sectors", 19, {0, 0}},
        {"more sectors than the drive", 19, {0xFF, 0xFF}},
        {"FAT size 0", 22, {0, 0}},
        {"FAT larger than the volume", 22, {0xFF, 0xFF}},
        {"no jump instruction", 0, {0}},
    };
    for (const corruption &c : table) {
        uint8_t damaged[4096];
        memcpy(damaged, page, sizeof damaged);
        memcpy(damaged + c.offset, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(flash_area_erase(fa, 0, sizeof damaged), 0);
        ASSERT_EQ(flash_area_write(fa, 0, damaged, sizeof damaged), 0);
        std::vector<uint8_t> before(area, area + supervisor_flash_get_block_count() * 512);
        EXPECT_FALSE(filesystem_init(true, false)) << c.what;
        EXPECT_FALSE(filesystem_present()) << c.what;
        EXPECT_TRUE(memcmp(before.data(), area, before.size()) == 0) << c.what << ": the flash was changed";
        // Repaired from the PC, the drive has the files again.
        ASSERT_EQ(flash_area_erase(fa, 0, sizeof page), 0);
        ASSERT_EQ(flash_area_write(fa, 0, page, sizeof page), 0);
        ASSERT_TRUE(filesystem_init(true, false)) << c.what;
        EXPECT_EQ(read_file("/keep.txt"), "the user's work") << c.what;
    }
    // A boot sector that lost only its signature still describes the volume: it mounts, files and all.
    uint8_t unsigned_page[4096];
    memcpy(unsigned_page, page, sizeof unsigned_page);
    unsigned_page[510] = 0;
    ASSERT_EQ(flash_area_erase(fa, 0, sizeof page), 0);
    ASSERT_EQ(flash_area_write(fa, 0, unsigned_page, sizeof unsigned_page), 0);
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file("/keep.txt"), "the user's work");
}

TEST_F(BootTest, HostToolsAcceptTheImage) {
    // 3000 bytes span six 512-byte sectors, so the tools also see a file longer than one sector.
    write_file("/lib/module.py", std::string(3000, 'x'));
    std::string vol = export_volume();
    int status;
    // The -n option checks without changing the image.
    std::string fsck = run("fsck.fat -n '" + vol + "'", &status);
    EXPECT_EQ(status, 0) << fsck;
    std::string dir = run("MTOOLS_SKIP_CHECK=1 mdir -a -i '" + vol + "' ::/", &status);
    EXPECT_EQ(status, 0) << dir;
    // The -a option above is needed for the names that begin with a dot. Just "code" is searched
    // because mdir prints the extension of a short name in a separate column.
    for (const char *name : {"KORVY", "code", "settings.toml", "lib", "sd", ".fseventsd", ".Trashes"}) {
        EXPECT_NE(dir.find(name), std::string::npos) << name << "\n" << dir;
    }
    std::string code = run("MTOOLS_SKIP_CHECK=1 mtype -i '" + vol + "' ::/code.py", &status);
    EXPECT_EQ(code, "print(\"Hello World!\")\n");
    unlink(vol.c_str());
}

// Times given to the supervisor's layer are the files' times, not the fixed FAT clock.
TEST_F(BootTest, SupervisorFileKeepsTheModificationTimeGiven) {
    supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
    ASSERT_TRUE(supervisor_vfs_supported(vfs));
    // FAT stores modification times in steps of two seconds. The even 20 seconds survive the round
    // trip exactly; an odd second would not.
    const uint64_t mtime_ns = 1700000000ULL * 1000000000ULL;  // 2023-11-14 22:13:20
    supervisor_vfs_file_t file;
    ASSERT_EQ(supervisor_vfs_open_file(vfs, "/w.txt", SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE, mtime_ns,
                                       &file), FR_OK);
    uint32_t n;
    EXPECT_EQ(supervisor_vfs_write_file(&file, "abc", 3, &n), FR_OK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(supervisor_vfs_close_file(&file), FR_OK);
    EXPECT_EQ(supervisor_vfs_read_file(&file, nullptr, 0, &n), FR_INT_ERR);  // closed
    bool is_dir;
    uint32_t size;
    uint64_t got_ns;
    ASSERT_EQ(supervisor_vfs_stat(vfs, "/w.txt", &is_dir, &size, &got_ns), FR_OK);
    EXPECT_FALSE(is_dir);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(got_ns, mtime_ns);
    EXPECT_EQ(supervisor_vfs_stat(nullptr, "/w.txt", &is_dir, &size, &got_ns), FR_NO_FILE);
    // readdir copies a cut name and ends with an empty one.
    supervisor_vfs_dir_t dir;
    ASSERT_EQ(supervisor_vfs_opendir(vfs, "/sd", &dir), FR_OK);
    // Room for seven characters and the terminator, so "placeholder.txt" is cut to "placeho". Its
    // size of 57 is that of the full starter text with its newline.
    char name[8];
    ASSERT_EQ(supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &got_ns), FR_OK);
    EXPECT_STREQ(name, "placeho");
    EXPECT_EQ(size, 57u);
    ASSERT_EQ(supervisor_vfs_readdir(&dir, name, sizeof name, &is_dir, &size, &got_ns), FR_OK);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(supervisor_vfs_closedir(&dir), FR_OK);
}
