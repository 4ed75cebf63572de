// Interoperation with the PC's FAT tools: volumes we make pass fsck.fat and read back with mtools,
// and volumes made by mkfs.fat and filled by mcopy read back correctly through our library.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "unit/fatfs/fat_fixture.h"

namespace fsys = std::filesystem;

// Repeatable pseudo-random bytes from a 32-bit generator that relies on unsigned wrap-around. Byte
// i depends on the seed and i but not on n, so a shorter pattern is a prefix of a longer one with
// the same seed.
static std::string pattern(size_t n, unsigned seed) {
    std::string s(n, 0);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = (char)(x >> 16);
    }
    return s;
}

// Creates missing parent directories and replaces an existing file. The temporary stream closes at
// the end of the statement, so the content is on the host before the next step.
static void host_write(const fsys::path &p, const std::string &content) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

static std::string host_read(const fsys::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Goes in front of an mtools command line, hence the trailing space. The UTF-8 locale is needed
// for the non-ASCII file names to survive the conversion to host names.
static const char *tool_env = "LANG=C.UTF-8 LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0 ";

// Saves the volume alone (fsck.fat wants it at offset 0) and the whole image.
static void save_images(const RamDisk &disk, LBA_t volbase, const std::string &whole, const std::string &vol) {
    ASSERT_TRUE(disk.save(whole));
    RamDisk part;
    // volbase counts 512-byte sectors: a volume at sector 63 starts at byte 32256, and with
    // volbase 0 both images are the same.
    part.data.assign(disk.data.begin() + (size_t)volbase * 512, disk.data.end());
    ASSERT_TRUE(part.save(vol));
}

// With -n fsck.fat repairs nothing and just reports, so a non-zero exit code means it found
// something wrong; its output becomes the failure message.
static void expect_fsck_clean(const std::string &vol) {
    std::string out;
    int rc = run_command("fsck.fat -n '" + vol + "'", &out);
    EXPECT_EQ(rc, 0) << out;
}

// The name ends up in the test name and in the temporary paths, so it must be unique and hold just
// letters, digits and underscores.
struct OurConfig {
    const char *name;
    uint32_t sectors;
    BYTE fmt;
    BYTE n_fat;
};

class OurVolumeOnThePc : public ::testing::TestWithParam<OurConfig> {};

TEST_P(OurVolumeOnThePc, PassesFsckAndReadsBackWithMtools) {
    const OurConfig &c = GetParam();
    RamDisk disk(c.sectors);
    ASSERT_EQ(format_disk(&disk, c.fmt, 0, c.n_fat), FR_OK);
    FATFS fs = {};
    fs.drv = &disk;
    ASSERT_EQ(f_mount(&fs), FR_OK);
    ASSERT_EQ(f_setlabel(&fs, "KORVY"), FR_OK);

    fsys::path expected = temp_path(std::string(c.name) + "_expected");
    fsys::path extracted = temp_path(std::string(c.name) + "_extracted");
    // A run that stopped at a failed ASSERT leaves its trees behind, and stale files would show up
    // in the diff.
    fsys::remove_all(expected);
    fsys::remove_all(extracted);
    fsys::create_directories(expected);
    // Every change is made twice, through the library and in the host tree under expected, so that
    // the final diff has something to compare with. A change made on one side alone fails the
    // test.
    auto put = [&](const char *path, const std::string &content) {
        ASSERT_EQ(write_file(&fs, path, content), FR_OK) << path;
        host_write(expected / path, content);
    };
    auto mkdir = [&](const char *path) {
        ASSERT_EQ(f_mkdir(&fs, path), FR_OK) << path;
        fsys::create_directories(expected / path);
    };
    mkdir("Sub Dir");
    mkdir("Sub Dir/Nested Deeper");
    mkdir("lib");
    put("code.py", "print(\"Hello World!\")\n");
    put("MixedCase.Py", "mixed");
    put("Sub Dir/A long file name.txt", pattern(700, 1));
    // The literal is split before "c" and "d" because both are hex digits and would otherwise be
    // taken into the preceding \x escape.
    put("Sub Dir/Nested Deeper/\xC3\xBCn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x9C\x93.txt", "unicode");
    // A long-name directory entry holds 13 characters, so this name of 67 characters takes six of
    // them plus the short entry.
    put("Sub Dir/Nested Deeper/name with a length of more than thirteen characters times four.data",
        pattern(5000, 2));
    // 307217 bytes fill 600 sectors and leave 17 bytes in a last, partly used one.
    put("big.bin", pattern(300 * 1024 + 17, 3));
    // Sizes run from 100 to 1543 bytes, from part of one sector to just into a fourth. Each name
    // takes two long-name entries and a short one, so the directory needs about 120 entries and
    // outgrows a single 512-byte cluster.
    for (int i = 0; i < 40; i++) {
        char name[64];
        snprintf(name, sizeof(name), "lib/module_number_%02d.py", i);
        put(name, pattern(100 + i * 37, 10 + i));
    }
    // Deletes 01, 04, 07 and so on up to 37, which leaves 13 gaps between live entries. Number 03
    // stays, as the rename below needs it.
    for (int i = 1; i < 40; i += 3) {
        char name[64];
        snprintf(name, sizeof(name), "lib/module_number_%02d.py", i);
        ASSERT_EQ(f_unlink(&fs, name), FR_OK);
        fsys::remove(expected / name);
    }
    ASSERT_EQ(f_rename(&fs, "lib/module_number_03.py", "Sub Dir/moved module.py"), FR_OK);
    fsys::rename(expected / "lib/module_number_03.py", expected / "Sub Dir/moved module.py");
    // Old and new name are the same entry to a case-blind lookup, so the rename must not be
    // refused as a duplicate.
    ASSERT_EQ(f_rename(&fs, "MixedCase.Py", "mixedcase.py"), FR_OK);
    fsys::rename(expected / "MixedCase.Py", expected / "mixedcase.py");
    // Moving a directory to another parent also means its ".." entry has to change, which fsck.fat
    // checks.
    ASSERT_EQ(f_rename(&fs, "Sub Dir/Nested Deeper", "lib/Nested Moved"), FR_OK);
    fsys::rename(expected / "Sub Dir/Nested Deeper", expected / "lib/Nested Moved");
    // A file grown by seeking and one cut short.
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "grown.bin", FA_WRITE | FA_CREATE_NEW), FR_OK);
    // The seek goes past the end of an empty file. The host copy expects the 3000 skipped bytes to
    // read back as zeros, followed by the three written ones.
    ASSERT_EQ(f_lseek(&f, 3000), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&f, "end", 3, &bw), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    host_write(expected / "grown.bin", std::string(3000, '\0') + "end");
    ASSERT_EQ(f_open(&fs, &f, "big.bin", FA_WRITE | FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, 100000), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    host_write(expected / "big.bin", pattern(300 * 1024 + 17, 3).substr(0, 100000));
    // Unmount before saving, so that nothing still held in fs is absent from the image. fs.volbase
    // is still read afterwards.
    ASSERT_EQ(f_umount(&fs), FR_OK);

    std::string whole = temp_path(std::string(c.name) + ".img");
    std::string vol = temp_path(std::string(c.name) + "_vol.img");
    save_images(disk, fs.volbase, whole, vol);
    expect_fsck_clean(vol);

    // mtools takes a byte offset after "@@" to find a volume inside a larger image, so the
    // partitioned image is tested whole, for example with @@32256 for sector 63.
    std::string image = "'" + whole + "@@" + std::to_string((size_t)fs.volbase * 512) + "'";
    std::string out;
    ASSERT_EQ(run_command(std::string(tool_env) + "mlabel -s -i " + image + " ::", &out), 0) << out;
    EXPECT_NE(out.find("KORVY"), std::string::npos) << out;
    fsys::create_directories(extracted);
    // The quotes keep the host shell from expanding "::*"; mtools expands it inside the image. The
    // target directory has to exist already, and -n suppresses the overwrite question.
    ASSERT_EQ(run_command(std::string(tool_env) + "mcopy -s -n -i " + image + " '::*' '" + extracted.string() + "'",
                          &out),
              0)
        << out;
    // diff exits with 0 just when both trees have the same names and the same bytes.
    EXPECT_EQ(run_command("diff -r '" + expected.string() + "' '" + extracted.string() + "'", &out), 0) << out;
    // Short names with no long name keep their case through the NT flags.
    ASSERT_EQ(run_command(std::string(tool_env) + "mdir -i " + image + " ::/", &out), 0);
    // mdir pads the base name to eight columns and adds a space before the extension, which gives
    // five spaces after "code". Upper case here would mean the case flags were lost.
    EXPECT_NE(out.find("code     py"), std::string::npos) << out;

    fsys::remove_all(expected);
    fsys::remove_all(extracted);
    fsys::remove(whole);
    fsys::remove(vol);
}

INSTANTIATE_TEST_SUITE_P(Formats, OurVolumeOnThePc,
                         ::testing::Values(OurConfig{"fat12_sfd", 2048, FM_ANY | FM_SFD, 1},
                                           OurConfig{"fat16_mbr", 16384, FM_ANY, 2},
                                           OurConfig{"fat32_sfd", 81920, FM_FAT32 | FM_SFD, 1},
                                           OurConfig{"fat32_mbr", 81920, FM_FAT32, 2}),
                         [](const ::testing::TestParamInfo<OurConfig> &i) { return std::string(i.param.name); });

// Our view of a directory tree: path -> content, directories with a trailing '/'.
static void walk(FATFS *fs, const std::string &dir, std::map<std::string, std::string> *tree) {
    // list_dir marks a directory with a trailing slash. The map key keeps it, while the recursion
    // strips it: "lib/" in the root is stored as "/lib/" and walked as "/lib".
    for (const std::string &name : list_dir(fs, dir.c_str())) {
        std::string path = dir == "/" ? "/" + name : dir + "/" + name;
        if (name.back() == '/') {
            (*tree)[path] = "";
            walk(fs, path.substr(0, path.size() - 1), tree);
        } else {
            (*tree)[path] = read_file(fs, path.c_str());
        }
    }
}

// Builds the same kind of keys as walk, with a leading slash and a trailing one for directories,
// so that both maps can be compared directly.
static void host_walk(const fsys::path &root, std::map<std::string, std::string> *tree) {
    for (const auto &e : fsys::recursive_directory_iterator(root)) {
        std::string rel = "/" + fsys::relative(e.path(), root).string();
        (*tree)[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "" : host_read(e.path());
    }
}

struct PcConfig {
    const char *name;
    int fat_bits;
    int kib;
};

class PcVolumeOnOurLibrary : public ::testing::TestWithParam<PcConfig> {};

TEST_P(PcVolumeOnOurLibrary, ReadsWhatMcopyWrote) {
    const PcConfig &c = GetParam();
    fsys::path src = temp_path(std::string(c.name) + "_src");
    std::string img = temp_path(std::string(c.name) + ".img");
    fsys::remove_all(src);
    // mkfs.fat -C creates the image itself and refuses a file that already exists.
    fsys::remove(img);
    host_write(src / "code.py", "print('hi')\n");
    host_write(src / "README", "readme");
    host_write(src / "Documents and Settings/Long Name File.markdown", pattern(3000, 4));
    host_write(src / "Documents and Settings/deep/er/still deeper/x.txt", "x");
    host_write(src / "Documents and Settings/caf\xC3\xA9 \xE2\x82\xAC.txt", "euro");
    host_write(src / "several megabytes.bin", pattern(3 * 1024 * 1024 + 123, 5));
    for (int i = 0; i < 30; i++) {
        host_write(src / "many" / ("similar long name " + std::to_string(i) + ".txt"), std::to_string(i));
    }
    std::string out;
    // FAT32 needs at least 65525 clusters. The 40960 KiB image has 81920 sectors, so one sector
    // per cluster is enough, while two would leave fewer than 41000 clusters.
    std::string extra = c.fat_bits == 32 ? " -s 1" : "";
    ASSERT_EQ(run_command("mkfs.fat -C -F " + std::to_string(c.fat_bits) + extra + " -n PCVOL '" + img + "' " +
                              std::to_string(c.kib),
                          &out),
              0)
        << out;
    ASSERT_EQ(run_command(std::string(tool_env) + "mcopy -s -i '" + img + "' '" + src.string() + "'/* ::/", &out), 0)
        << out;

    RamDisk disk;
    ASSERT_TRUE(disk.load(img));
    FATFS fs = {};
    fs.drv = &disk;
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.fs_type, c.fat_bits == 12 ? FS_FAT12 : c.fat_bits == 16 ? FS_FAT16 : FS_FAT32);
    TCHAR label[40];
    ASSERT_EQ(f_getlabel(&fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "PCVOL");
    std::map<std::string, std::string> ours, theirs;
    walk(&fs, "/", &ours);
    host_walk(src, &theirs);
    // Equal counts, together with finding each host path in our map below, rule out extra entries
    // on our side.
    EXPECT_EQ(ours.size(), theirs.size());
    for (const auto &[path, content] : theirs) {
        auto it = ours.find(path);
        ASSERT_NE(it, ours.end()) << path;
        // Comparing inside EXPECT_TRUE keeps megabytes of binary content out of a failure message.
        EXPECT_TRUE(it->second == content) << path;
    }
    // Lookup is case-blind and works through the short alias too.
    EXPECT_EQ(read_file(&fs, "/DOCUMENTS AND SETTINGS/long name file.MARKDOWN"), pattern(3000, 4));
    FILINFO fno;
    ASSERT_EQ(f_stat(&fs, "Documents and Settings/Long Name File.markdown", &fno), FR_OK);
    // The name does not fit the 8.3 form, so mcopy had to store a short alias beside it; altname
    // returns that alias.
    std::string alias = std::string("Documents and Settings/") + fno.altname;
    EXPECT_EQ(read_file(&fs, alias.c_str()), pattern(3000, 4)) << alias;

    // Our changes keep the volume clean for fsck.
    ASSERT_EQ(f_unlink(&fs, "several megabytes.bin"), FR_OK);
    ASSERT_EQ(write_file(&fs, "many/similar long name 99.txt", "99"), FR_OK);
    ASSERT_EQ(f_rename(&fs, "Documents and Settings/deep", "many/deep"), FR_OK);
    ASSERT_EQ(f_umount(&fs), FR_OK);
    ASSERT_TRUE(disk.save(img));
    // mkfs.fat wrote no partition table here, so the volume starts at offset 0 and the image needs
    // no cutting.
    expect_fsck_clean(img);
    fsys::remove_all(src);
    fsys::remove(img);
}

INSTANTIATE_TEST_SUITE_P(Formats, PcVolumeOnOurLibrary,
                         ::testing::Values(PcConfig{"pc_fat12", 12, 8192}, PcConfig{"pc_fat16", 16, 16384},
                                           PcConfig{"pc_fat32", 32, 40960}),
                         [](const ::testing::TestParamInfo<PcConfig> &i) { return std::string(i.param.name); });
