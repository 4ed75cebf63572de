// A randomised workload (fixed seeds) run on our library and mirrored on a host directory: the trees
// must end identical, and fsck.fat must find the volume clean after every run.
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "unit/fatfs/fat_fixture.h"

namespace fsys = std::filesystem;

// Sixteen names keep collisions frequent, so overwriting and refused duplicates come up often.
// They mix short names in one case, long names, several dots, non-ASCII characters and a name that
// looks like a generated short alias.
static const char *name_pool[] = {
    "a.txt", "B.TXT", "code.py", "Long Name Number One.data", "long name number two.DATA", "x",
    "Mixed Case File.Py", "caf\xC3\xA9.txt", "\xE2\x9C\x93 check", "dir like name", "UPPER", "lower",
    "with.many.dots.txt", "0123456789abcdef0123456789.bin", "sp ace", "tail~1.txt",
};

// The host tree is the model: each step picks its targets from it, runs the operation on the
// library, checks the result code the model predicts, then makes the same change on the host.
// Nothing else may touch the root directory or the volume in between, or the two drift apart.
// Paths inside the class are relative, without a leading slash, and "" means the root.
class Mirror {
public:
    Mirror(FATFS *fs, const fsys::path &root, unsigned seed) : fs_(fs), root_(root), rng_(seed) {}

    void step() {
        std::vector<std::string> dirs = all_dirs();
        std::vector<std::string> files = all_files();
        int op = pick(10);
        // Operations 2 to 6 index into files, and pick must not be called with 0, so without files
        // they turn into a create.
        if (files.empty() && op >= 2 && op <= 6) {
            op = 0;
        }
        switch (op) {
            case 0:
            case 1:
                create(dirs[pick(dirs.size())]);
                break;
            case 2:
                append(files[pick(files.size())]);
                break;
            case 3:
                seek_write(files[pick(files.size())]);
                break;
            case 4:
                truncate(files[pick(files.size())]);
                break;
            case 5:
                remove_file(files[pick(files.size())]);
                break;
            case 6:
                rename(files[pick(files.size())], dirs[pick(dirs.size())]);
                break;
            case 7:
                make_dir(dirs[pick(dirs.size())]);
                break;
            case 8:
                if (dirs.size() > 1) {
                    // dirs[0] is the root, which can be neither removed nor renamed. With three
                    // entries, 1 + pick(2) gives 1 or 2.
                    remove_dir(dirs[1 + pick(dirs.size() - 1)]);
                }
                break;
            default:
                if (dirs.size() > 1) {
                    rename(dirs[1 + pick(dirs.size() - 1)], dirs[pick(dirs.size())]);
                }
                break;
        }
    }

    void compare() {
        std::map<std::string, std::string> ours, theirs;
        walk_ours("", &ours);
        for (const auto &e : fsys::recursive_directory_iterator(root_)) {
            std::string rel = "/" + fsys::relative(e.path(), root_).string();
            theirs[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "" : host_read(e.path());
        }
        // With equal counts, finding each host path on our side proves that the sets of paths are
        // the same.
        ASSERT_EQ(ours.size(), theirs.size());
        for (const auto &[path, content] : theirs) {
            auto it = ours.find(path);
            ASSERT_NE(it, ours.end()) << path;
            // The content is random bytes, so the message gives just the two sizes.
            ASSERT_TRUE(it->second == content) << path << ": " << it->second.size() << " vs " << content.size();
        }
    }

private:
    FATFS *fs_;
    fsys::path root_;
    std::mt19937 rng_;
    // Total size in bytes of the files in the host tree, as of the last note_sizes call.
    // Operations that change a file's size or remove a file must refresh it, because random_size
    // and seek_write rely on it.
    size_t budget_ = 0;

    // Uniform over 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

    static std::string host_read(const fsys::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Turns a relative path into an absolute one on the volume; "" becomes "/".
    std::string fat(const std::string &rel) const { return "/" + rel; }
    fsys::path host(const std::string &rel) const { return root_ / rel; }

    std::vector<std::string> all_dirs() {
        std::vector<std::string> out = {""};
        for (const auto &e : fsys::recursive_directory_iterator(root_)) {
            if (e.is_directory()) {
                out.push_back(fsys::relative(e.path(), root_).string());
            }
        }
        // Directory iteration has no defined order, so the list is sorted to let the same random
        // index select the same directory on a rerun. The root stays in front, outside the sorted
        // range, because step depends on its place.
        std::sort(out.begin() + 1, out.end());
        return out;
    }
    std::vector<std::string> all_files() {
        std::vector<std::string> out;
        for (const auto &e : fsys::recursive_directory_iterator(root_)) {
            if (e.is_regular_file()) {
                out.push_back(fsys::relative(e.path(), root_).string());
            }
        }
        // Sorted for the same reason as in all_dirs.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The spelling of an existing entry that equals name without regard to case, or "".
    std::string existing(const std::string &dir, const std::string &name) {
        // Searches the host tree, not the volume, so the answer is independent of the library
        // under test.
        for (const auto &e : fsys::directory_iterator(host(dir))) {
            std::string n = e.path().filename().string();
            if (strcasecmp(n.c_str(), name.c_str()) == 0) {
                return n;
            }
        }
        return "";
    }
    static std::string join(const std::string &dir, const std::string &name) {
        return dir.empty() ? name : dir + "/" + name;
    }
    std::string random_bytes(size_t n) {
        std::string s(n, 0);
        for (char &c : s) {
            c = (char)pick(256);
        }
        return s;
    }
    // A quarter of the sizes go up to 19999 bytes, the others up to 1199. A size that would lift
    // the total above 300000 becomes 0: with 295000 bytes stored, 6000 turns into an empty write.
    // That keeps the data well below the 1 MiB of the smallest volume, so a full disk does not
    // disturb the expected results.
    size_t random_size() {
        size_t n = pick(4) == 0 ? pick(20000) : pick(1200);
        return budget_ + n > 300000 ? 0 : n;
    }
    void note_sizes() {
        budget_ = 0;
        for (const auto &f : all_files()) {
            budget_ += fsys::file_size(host(f));
        }
    }

    void create(const std::string &dir) {
        std::string name = name_pool[pick(std::size(name_pool))];
        std::string found = existing(dir, name);
        // A file cannot replace a directory, so this step does nothing when the name is taken by
        // one.
        if (!found.empty() && fsys::is_directory(host(join(dir, found)))) {
            return;
        }
        // Overwriting keeps the entry's old spelling. If a rename has left "A.TXT" and the pool
        // gives "a.txt", the library is asked for "a.txt" but the host copy must go to "A.TXT", or
        // the host would hold two files.
        std::string rel = join(dir, found.empty() ? name : found);
        std::string content = random_bytes(random_size());
        ASSERT_EQ(write_file(fs_, fat(join(dir, name)).c_str(), content), FR_OK) << rel;
        std::ofstream(host(rel), std::ios::binary) << content;
        note_sizes();
    }
    void append(const std::string &rel) {
        std::string content = random_bytes(random_size());
        ASSERT_EQ(write_file(fs_, fat(rel).c_str(), content, FA_WRITE | FA_OPEN_APPEND), FR_OK) << rel;
        std::ofstream(host(rel), std::ios::binary | std::ios::app) << content;
        note_sizes();
    }
    void seek_write(const std::string &rel) {
        std::string data = host_read(host(rel));
        // The offset can lie up to 2999 bytes past the end, so some writes leave a gap.
        size_t ofs = pick(data.size() + 3000);
        std::string piece = random_bytes(pick(3000));
        // budget_ already contains this file's old size, so that size is added on the right. With
        // 299000 stored, a file of 1000, offset 1500 and 600 new bytes, 301100 exceeds 301000 and
        // the step is skipped.
        if (budget_ + ofs + piece.size() > 300000 + data.size()) {
            return;
        }
        FIL f;
        ASSERT_EQ(f_open(fs_, &f, fat(rel).c_str(), FA_WRITE | FA_READ), FR_OK) << rel;
        ASSERT_EQ(f_lseek(&f, (FSIZE_t)ofs), FR_OK);
        UINT bw;
        ASSERT_EQ(f_write(&f, piece.data(), (UINT)piece.size(), &bw), FR_OK);
        ASSERT_EQ(bw, piece.size());
        ASSERT_EQ(f_close(&f), FR_OK);
        // The gap must read as zeros. This applies even when the piece is empty, so the seek alone
        // is expected to extend the file.
        if (data.size() < ofs) {
            data.resize(ofs, '\0');
        }
        // Overwrites what exists and appends the rest: with 10 bytes, offset 8 and a piece of 5,
        // two bytes are replaced and the file ends at 13.
        data.replace(ofs, std::min(piece.size(), data.size() - ofs), piece);
        std::ofstream(host(rel), std::ios::binary | std::ios::trunc) << data;
        note_sizes();
    }
    void truncate(const std::string &rel) {
        std::string data = host_read(host(rel));
        // The range includes both ends, so a file can be emptied or cut at its present size, which
        // changes nothing.
        size_t ofs = pick(data.size() + 1);
        FIL f;
        ASSERT_EQ(f_open(fs_, &f, fat(rel).c_str(), FA_WRITE), FR_OK) << rel;
        ASSERT_EQ(f_lseek(&f, (FSIZE_t)ofs), FR_OK);
        ASSERT_EQ(f_truncate(&f), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
        fsys::resize_file(host(rel), ofs);
        note_sizes();
    }
    void remove_file(const std::string &rel) {
        ASSERT_EQ(f_unlink(fs_, fat(rel).c_str()), FR_OK) << rel;
        fsys::remove(host(rel));
        note_sizes();
    }
    void make_dir(const std::string &dir) {
        // The prefix keeps directory names apart from the names that files get from the pool.
        std::string name = std::string("Dir ") + name_pool[pick(std::size(name_pool))];
        std::string found = existing(dir, name);
        FRESULT res = f_mkdir(fs_, fat(join(dir, name)).c_str());
        // The host tree was searched without regard to case, so "DIR X" must block "Dir x" on the
        // volume as well.
        if (!found.empty()) {
            ASSERT_EQ(res, FR_EXIST);
            return;
        }
        ASSERT_EQ(res, FR_OK) << join(dir, name);
        fsys::create_directory(host(join(dir, name)));
    }
    void remove_dir(const std::string &rel) {
        FRESULT res = f_unlink(fs_, fat(rel).c_str());
        // The host directory is still untouched here and shows whether the library had to refuse;
        // a directory with entries must survive f_unlink.
        if (!fsys::is_empty(host(rel))) {
            ASSERT_EQ(res, FR_DENIED) << rel;
            return;
        }
        ASSERT_EQ(res, FR_OK) << rel;
        fsys::remove(host(rel));
    }
    void rename(const std::string &from, const std::string &to_dir) {
        std::string base = fsys::path(from).filename().string();
        // Often a change of case only, else a name from the pool.
        std::string name;
        // One time in three each letter's case is drawn anew. The target directory is drawn
        // separately, so this may also be a move.
        if (pick(3) == 0) {
            name = base;
            for (char &c : name) {
                c = (char)(pick(2) ? toupper((unsigned char)c) : tolower((unsigned char)c));
            }
        } else {
            name = std::string(fsys::is_directory(host(from)) ? "Dir " : "") + name_pool[pick(std::size(name_pool))];
        }
        std::string to = join(to_dir, name);
        FRESULT res = f_rename(fs_, fat(from).c_str(), fat(to).c_str());
        std::string found = existing(to_dir, name);
        // The slash matters: "Dir x/sub" lies inside "Dir x", but "Dir xy" does not. A move into
        // itself is tested first, because its error is expected even when the target name is
        // taken.
        bool into_itself = to_dir == from || to_dir.rfind(from + "/", 0) == 0;
        if (into_itself) {
            ASSERT_EQ(res, FR_INVALID_NAME) << from << " -> " << to;
            return;
        }
        // A match that is the source itself is no conflict, which is what allows a change of case
        // in place.
        if (!found.empty() && join(to_dir, found) != from) {
            ASSERT_EQ(res, FR_EXIST) << from << " -> " << to;
            return;
        }
        ASSERT_EQ(res, FR_OK) << from << " -> " << to;
        fsys::rename(host(from), host(to));
    }

    void walk_ours(const std::string &dir, std::map<std::string, std::string> *tree) {
        for (const std::string &name : list_dir(fs_, fat(dir).c_str())) {
            // Names of directories arrive with a trailing slash, which goes into the key and is
            // cut off before descending, matching the keys that compare builds for the host.
            std::string rel = join(dir, name);
            if (name.back() == '/') {
                (*tree)["/" + rel] = "";
                walk_ours(rel.substr(0, rel.size() - 1), tree);
            } else {
                (*tree)["/" + rel] = read_file(fs_, fat(rel).c_str());
            }
        }
    }
};

// The seed fixes the sequence of operations, and the name serves as test name, host directory and
// image name, so it must be unique.
struct RandomCase {
    const char *name;
    uint32_t sectors;
    BYTE fmt;
    unsigned seed;
};

class RandomWorkload : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomWorkload, EndsLikeTheHostMirrorAndPassesFsck) {
    const RandomCase &c = GetParam();
    RamDisk disk(c.sectors);
    ASSERT_EQ(format_disk(&disk, c.fmt), FR_OK);
    FATFS fs = {};
    fs.drv = &disk;
    ASSERT_EQ(f_mount(&fs), FR_OK);
    fsys::path root = temp_path(c.name);
    fsys::remove_all(root);
    fsys::create_directories(root);
    Mirror mirror(&fs, root, c.seed);
    for (int i = 0; i < 400; i++) {
        // A fatal assertion inside step just returns from the helper that holds it. This wrapper
        // ends the test at the first failing step, before later steps run on trees that already
        // differ.
        ASSERT_NO_FATAL_FAILURE(mirror.step()) << "step " << i;
        if (i == 200) {
            // What was written survives a remount.
            ASSERT_EQ(f_umount(&fs), FR_OK);
            ASSERT_EQ(f_mount(&fs), FR_OK);
            ASSERT_NO_FATAL_FAILURE(mirror.compare());
        }
    }
    ASSERT_NO_FATAL_FAILURE(mirror.compare());
    ASSERT_EQ(f_umount(&fs), FR_OK);
    std::string vol = temp_path(std::string(c.name) + ".img");
    RamDisk part;
    // Drops the sectors in front of the volume, because fsck.fat expects the boot sector at offset
    // 0.
    part.data.assign(disk.data.begin() + (size_t)fs.volbase * 512, disk.data.end());
    ASSERT_TRUE(part.save(vol));
    std::string out;
    EXPECT_EQ(run_command("fsck.fat -n '" + vol + "'", &out), 0) << out;
    fsys::remove(vol);
    fsys::remove_all(root);
}

// Each FAT type runs twice with different seeds, once with a partition table and once without
// (FM_SFD).
INSTANTIATE_TEST_SUITE_P(Seeds, RandomWorkload,
                         ::testing::Values(RandomCase{"fat12_s1", 2048, FM_ANY | FM_SFD, 1},
                                           RandomCase{"fat12_s2", 2048, FM_ANY, 2},
                                           RandomCase{"fat16_s3", 16384, FM_ANY, 3},
                                           RandomCase{"fat16_s4", 16384, FM_ANY | FM_SFD, 4},
                                           RandomCase{"fat32_s5", 81920, FM_FAT32 | FM_SFD, 5},
                                           RandomCase{"fat32_s6", 81920, FM_FAT32, 6}),
                         [](const ::testing::TestParamInfo<RandomCase> &i) { return std::string(i.param.name); });
