// Resets while the drive is written: the flash model cuts the power at every erase and program step of a
// workload, then the board starts afresh (a forked process: the flash layer's state is gone, the chip's
// image stays) and must find every file it was not writing byte-identical, each file it was writing old
// or new, and a volume fsck.fat accepts. Also: a reset during that start-up, and drives of earlier builds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fatfs/ff.h"
#include "sim/flash.h"
#include "supervisor/flash.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/filesystem.h"

#define AREA_OFFSET 0x181000u
#define AREA_SIZE 0x27F000u

typedef std::map<std::string, std::string> files_t;

// Files nobody writes during the workload, spread over several pages (and sharing pages with the others).
static const files_t untouched = {
    {"/code.py", "print(\"Hello World!\")\n"},
    {"/settings.toml", "KORVY_WEB_API_PORT = 80\n"},
    {"/lib/a.py", std::string(3000, 'a')},
    {"/lib/b.py", std::string(700, 'b')},
    {"/data.bin", std::string(9000, 'd')},
};

// How the workload writes: in place (same sizes), or as open(name, 'w') does, truncating first.
enum class rewrite { in_place, truncating };

// Files the workload rewrites: generation g of every one. Truncating rewrites also grow and shrink
// files across several clusters, so chains are allocated and freed.
static files_t hot(int g, rewrite how) {
    std::string mark = std::to_string(g);
    files_t files = {
        {"/counter.txt", std::string(40, (char)('0' + g))},
        {"/state.json", "{\"generation\": " + mark + "}" + std::string(180, (char)('a' + g))},
        {"/lib/cfg.py", std::string(500, (char)('A' + g))},
    };
    if (how == rewrite::truncating) {
        files["/log.txt"] = std::string(g == 0 ? 300 : 2100, (char)('k' + g));
        files["/lib/big.py"] = std::string(g == 0 ? 3000 : 700, (char)('p' + g));
        files["/empty.txt"] = g == 0 ? std::string(600, 'e') : std::string();
    }
    return files;
}

// Runs fn as the board after a reset: a child process whose flash layer starts from nothing while the
// chip's image (a shared mapping) carries over. fn's result, or -1 when the child crashed.
static int on_fresh_board(const std::function<int()> &fn) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static FRESULT write_file(FATFS *fs, const std::string &name, const std::string &content, BYTE mode) {
    FIL f;
    FRESULT res = f_open(fs, &f, name.c_str(), mode);
    if (res != FR_OK) {
        return res;
    }
    UINT bw = 0;
    res = f_write(&f, content.data(), (UINT)content.size(), &bw);
    FRESULT closed = f_close(&f);
    return res != FR_OK ? res : bw != content.size() ? FR_DENIED : closed;
}

static bool read_file(FATFS *fs, const std::string &name, std::string *content) {
    FIL f;
    content->clear();
    if (f_open(fs, &f, name.c_str(), FA_READ) != FR_OK) {
        return false;
    }
    char buf[1024];
    UINT br;
    FRESULT res;
    while ((res = f_read(&f, buf, sizeof buf, &br)) == FR_OK && br > 0) {
        content->append(buf, br);
    }
    f_close(&f);
    return res == FR_OK;
}

static int mount(FATFS *fs) {
    *fs = {};
    fs->part = 1;
    return f_mount(fs) == FR_OK ? 0 : 1;
}

static int make_base_volume(rewrite how) {
    supervisor_flash_init();
    supervisor_flash_prepare_format();
    FATFS fs = {};
    fs.part = 1;
    static BYTE work[512];
    MKFS_PARM opt;
    filesystem_mkfs_options(&opt);
    if (f_mkfs(&fs, &opt, work, sizeof work) != FR_OK || mount(&fs) != 0 || f_setlabel(&fs, "KORVY") != FR_OK ||
        f_mkdir(&fs, "/lib") != FR_OK) {
        return 1;
    }
    files_t all = untouched;
    all.merge(hot(0, how));
    for (const auto &[name, content] : all) {
        if (write_file(&fs, name, content, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
            return 2;
        }
    }
    return supervisor_flash_release_cache() ? 0 : 3;
}

// The program: each file rewritten, then synchronised. 0 when it ran to its end.
static int workload(rewrite how) {
    FATFS fs;
    if (mount(&fs) != 0) {
        return 1;
    }
    BYTE mode = how == rewrite::in_place ? FA_READ | FA_WRITE : FA_WRITE | FA_CREATE_ALWAYS;
    for (const auto &[name, content] : hot(1, how)) {
        if (write_file(&fs, name, content, mode) != FR_OK || !supervisor_flash_flush()) {
            return 2;
        }
    }
    return 0;
}

// 0 when the volume holds what it must; the differences are printed.
static int check_files(rewrite how) {
    supervisor_flash_init();  // finishes an interrupted page rewrite
    FATFS fs;
    if (mount(&fs) != 0) {
        printf("volume does not mount\n");
        return 1;
    }
    int bad = 0;
    std::string got;
    for (const auto &[name, content] : untouched) {
        if (!read_file(&fs, name, &got) || got != content) {
            printf("untouched %s changed (%zu of %zu bytes)\n", name.c_str(), got.size(), content.size());
            bad = 2;
        }
    }
    files_t old_gen = hot(0, how), new_gen = hot(1, how);
    for (const auto &[name, content] : new_gen) {
        if (!read_file(&fs, name, &got) || (got != content && got != old_gen[name])) {
            printf("%s is neither old nor new (%zu bytes)\n", name.c_str(), got.size());
            bad = 3;
        }
    }
    return bad;
}

static std::string fsck_volume(const sim_flash_t *flash, const std::string &path) {
    std::string vol = path + ".vol";
    FILE *f = fopen(vol.c_str(), "wb");
    if (f == nullptr) {
        return "cannot write " + vol;
    }
    fwrite(flash->mem + AREA_OFFSET, 512, (AREA_SIZE - 2 * SIM_FLASH_PAGE_SIZE) / 512, f);
    fclose(f);
    FILE *p = popen(("fsck.fat -n '" + vol + "' 2>&1").c_str(), "r");
    char out[4096] = {};
    size_t n = p != nullptr ? fread(out, 1, sizeof(out) - 1, p) : 0;
    out[n] = 0;
    int status = p != nullptr ? pclose(p) : -1;
    unlink(vol.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : std::string(out);
}

class FlashReset : public ::testing::Test {
protected:
    sim_flash_t *flash = sim_flash_board();
    std::string path = "/tmp/kv_flashreset_" + std::to_string(getpid()) + ".img";

    void SetUp() override {
        if (supervisor_flash_get_block_count() != 0) {
            GTEST_SKIP() << "the flash layer started in this process already (ctest runs every test alone)";
        }
        unlink(path.c_str());
        ASSERT_EQ(sim_flash_open(flash, path.c_str()), 0);
    }
    void TearDown() override {
        sim_flash_close(flash);
        unlink(path.c_str());
    }
};

// Without the RAM cache, the scratch page gathers the page being rewritten.
static void use_up_outer_heap(void) {
    while (port_malloc(256, false) != nullptr) {
    }
}

// The cache kind (RAM buffers or the scratch page) and the way the workload rewrites its files.
class FlashResetDuringWrites : public FlashReset, public ::testing::WithParamInterface<std::tuple<bool, rewrite>> {};

TEST_P(FlashResetDuringWrites, EveryFileIsOldOrNewAfterAPowerCutAtAnyStep) {
    auto [scratch_mode, how] = GetParam();
    ASSERT_EQ(on_fresh_board([how] { return make_base_volume(how); }), 0);
    ASSERT_EQ(on_fresh_board([how] { return check_files(how); }), 0) << "the base volume";
    std::vector<uint8_t> base(flash->mem, flash->mem + SIM_FLASH_SIZE);
    int cuts = 0, second_cuts = 0;
    for (uint32_t cut = 0;; cut++) {
        memcpy(flash->mem, base.data(), SIM_FLASH_SIZE);
        int ran = on_fresh_board([&] {
            supervisor_flash_init();
            if (scratch_mode) {
                use_up_outer_heap();
            }
            sim_flash_power_cut_after(flash, cut);
            int result = workload(how);
            supervisor_flash_release_cache();
            return flash->power_cut ? 10 : result;
        });
        if (ran != 10) {
            ASSERT_EQ(ran, 0) << "the uninterrupted workload";
            ASSERT_GT(cut, 30u);
            break;
        }
        cuts++;
        std::vector<uint8_t> after_cut(flash->mem, flash->mem + SIM_FLASH_SIZE);
        // Another reset a few steps into the start-up that finishes the page rewrite and, after a cut
        // that left the volume dirty, reclaims lost clusters.
        for (int second_cut : {-1, 1, 6}) {
            memcpy(flash->mem, after_cut.data(), SIM_FLASH_SIZE);
            if (second_cut > 0) {
                on_fresh_board([&] {
                    sim_flash_power_cut_after(flash, (uint32_t)second_cut);
                    supervisor_flash_init();
                    FATFS fs;
                    mount(&fs);
                    supervisor_flash_release_cache();
                    return 0;
                });
                second_cuts++;
            }
            std::string when = "power cut after " + std::to_string(cut) + " steps, then " + std::to_string(second_cut);
            ASSERT_EQ(on_fresh_board([how] { return check_files(how); }), 0) << when;
            ASSERT_EQ(fsck_volume(flash, path), "") << when;
        }
    }
    printf("%d power cuts, %d of them with a second cut during the start-up, all recovered\n", cuts, second_cuts);
}

INSTANTIATE_TEST_SUITE_P(
    CacheKinds, FlashResetDuringWrites,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values(rewrite::in_place, rewrite::truncating)),
    [](const ::testing::TestParamInfo<std::tuple<bool, rewrite>> &info) {
        return std::string(std::get<0>(info.param) ? "ScratchPage" : "Ram") +
               (std::get<1>(info.param) == rewrite::in_place ? "InPlace" : "Truncating");
    });

// A drive formatted by a build without the journal page covers that page: it keeps its size and files
// (page rewrites unprotected) until it is formatted again, which frees the journal page.
TEST_F(FlashReset, DrivesOfEarlierBuildsStayMountableUntilFormatted) {
    std::string vol = path + ".old", src = path + ".code";
    FILE *f = fopen(src.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("print('kept')\n", f);
    fclose(f);
    std::string make = "mkfs.fat -g 1/16 -C '" + vol + "' 2552 >/dev/null && mcopy -i '" + vol + "' '" + src + "' ::code.py";
    ASSERT_EQ(system(make.c_str()), 0) << make;
    f = fopen(vol.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fread(flash->mem + AREA_OFFSET, 512, 5104, f), 5104u);
    fclose(f);
    unlink(vol.c_str());
    unlink(src.c_str());
    EXPECT_EQ(on_fresh_board([] {
                  supervisor_flash_init();
                  FATFS fs;
                  std::string got;
                  if (supervisor_flash_get_block_count() != 5104 || mount(&fs) != 0 ||
                      !read_file(&fs, "/code.py", &got) || got != "print('kept')\n") {
                      return 1;
                  }
                  // Formatting again moves the drive to the journalled layout.
                  return make_base_volume(rewrite::in_place) == 0 && supervisor_flash_get_block_count() == 5096 ? 0 : 2;
              }),
              0);
    EXPECT_EQ(on_fresh_board([] {
                  return check_files(rewrite::in_place) == 0 && supervisor_flash_get_block_count() == 5096 ? 0 : 1;
              }),
              0);
}

// The journal page is read back at every start: what is not a whole, pending record with an intact copy
// (garbage, a torn record, a record naming a page outside the data area) changes nothing.
TEST_F(FlashReset, OnlyAnIntactPendingRecordIsReplayed) {
    ASSERT_EQ(on_fresh_board([] { return make_base_volume(rewrite::in_place); }), 0);
    const uint32_t scratch = AREA_OFFSET + AREA_SIZE - SIM_FLASH_PAGE_SIZE, journal = scratch - SIM_FLASH_PAGE_SIZE;
    auto crc = [](const uint8_t *p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; i++) {
            c ^= p[i];
            for (int k = 0; k < 8; k++) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            }
        }
        return ~c;
    };
    // A record for data page 1 whose copy is the scratch page: intact, then spoilt one way at a time.
    auto record = [&](uint32_t page) {
        std::vector<uint8_t> r(32, 0xFF);
        uint32_t words[3] = {0x4B564A31u, page, crc(flash->mem + scratch, SIM_FLASH_PAGE_SIZE)};
        memcpy(r.data(), words, 12);
        uint32_t self = crc(r.data(), 12);
        memcpy(r.data() + 12, &self, 4);
        return r;
    };
    std::vector<uint8_t> copy(SIM_FLASH_PAGE_SIZE, 0x5C);
    struct variant {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
        bool replayed;
    };
    const variant variants[] = {
        {"intact", [](std::vector<uint8_t> &) {}, true},
        {"torn record", [](std::vector<uint8_t> &r) { r[13] ^= 0x40; }, false},
        {"done", [](std::vector<uint8_t> &r) { memset(r.data() + 28, 0, 4); }, false},
        {"random bytes", [](std::vector<uint8_t> &r) { for (size_t i = 0; i < r.size(); i++) r[i] = (uint8_t)(i * 37 + 11); }, false},
    };
    std::vector<uint8_t> base(flash->mem, flash->mem + SIM_FLASH_SIZE);
    for (const variant &v : variants) {
        memcpy(flash->mem, base.data(), SIM_FLASH_SIZE);
        memcpy(flash->mem + scratch, copy.data(), copy.size());
        memset(flash->mem + journal, 0xFF, SIM_FLASH_PAGE_SIZE);
        std::vector<uint8_t> r = record(SIM_FLASH_PAGE_SIZE);
        v.spoil(r);
        memcpy(flash->mem + journal + 64, r.data(), r.size());  // the third slot: two done ones before it
        memset(flash->mem + journal, 0, 64);
        std::vector<uint8_t> before(flash->mem, flash->mem + SIM_FLASH_SIZE);
        on_fresh_board([] {
            supervisor_flash_init();
            return 0;
        });
        const uint8_t *page = flash->mem + AREA_OFFSET + SIM_FLASH_PAGE_SIZE;
        if (v.replayed) {
            EXPECT_EQ(memcmp(page, copy.data(), copy.size()), 0) << v.what;
        } else {
            EXPECT_EQ(memcmp(before.data(), flash->mem, SIM_FLASH_SIZE), 0) << v.what;
        }
    }
    // A record naming the journal page itself, or a page not on a page boundary.
    for (uint32_t page : {journal - AREA_OFFSET, (uint32_t)SIM_FLASH_PAGE_SIZE + 512}) {
        memcpy(flash->mem, base.data(), SIM_FLASH_SIZE);
        memcpy(flash->mem + scratch, copy.data(), copy.size());
        memset(flash->mem + journal, 0xFF, SIM_FLASH_PAGE_SIZE);
        std::vector<uint8_t> r = record(page);
        memcpy(flash->mem + journal, r.data(), r.size());
        std::vector<uint8_t> before(flash->mem, flash->mem + SIM_FLASH_SIZE);
        on_fresh_board([] {
            supervisor_flash_init();
            return 0;
        });
        EXPECT_EQ(memcmp(before.data(), flash->mem, SIM_FLASH_SIZE), 0) << "page " << page;
    }
}
