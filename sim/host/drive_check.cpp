// The drive tool's fsck: every file's and folder's cluster chain followed from the directory tree (broken,
// looping or shared chains, sizes that do not fit), clusters in use that nothing owns, and FAT copies that
// differ. Reads only. Relies on the FAT library's internals for the chains and the raw sectors.
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "platform/fatfs/ff_internal.h"
#include "sim/host/drive_tool.h"

// Recurses through the tree with check_folder and check_entry calling each other, while
// follow_chain marks each cluster it passes in a shared ownership map. That map is what reveals
// loops and shared clusters, and check_lost reads it afterwards, so the walk has to come first.
// Faults are printed as they are found, and their count is the result.
#define MAX_DEPTH 16

typedef struct {
    FATFS *fs;
    // Holds n_fatent entries, so a cluster number that passed the range test in follow_chain is a
    // valid index.
    std::vector<bool> owned;  // by cluster number
    DWORD end_of_chain;       // entries from here on end a chain
    int faults;
} check_t;

static void fault(check_t *c, const std::string &path, const char *what) {
    printf("%s: %s\n", path.c_str(), what);
    c->faults++;
}

// Follows the chain from start; returns its length in clusters, or -1 after reporting a fault.
static long follow_chain(check_t *c, const std::string &path, DWORD start) {
    long length = 0;
    for (DWORD cl = start;;) {
        // Data clusters are numbered from 2 to n_fatent - 1. The test also guards the index into
        // owned on the next step.
        if (cl < 2 || cl >= c->fs->n_fatent) {
            fault(c, path, "its cluster chain points outside the drive");
            return -1;
        }
        if (c->owned[cl]) {
            fault(c, path, "its cluster chain loops or shares a cluster with another file");
            return -1;
        }
        c->owned[cl] = true;
        length++;
        DWORD next = ff_get_fat(c->fs, cl);
        // Must come before the end-of-chain test, since the error value 0xFFFFFFFF is also above
        // every end mark.
        if (next == 0xFFFFFFFF) {
            fault(c, path, "the FAT cannot be read");
            return -1;
        }
        if (next >= c->end_of_chain) {
            return length;
        }
        if (next == 0) {
            fault(c, path, "its cluster chain runs into a free cluster");
            return -1;
        }
        cl = next;
    }
}

static void check_folder(check_t *c, const std::string &path, int depth);

static void check_entry(check_t *c, const std::string &path, const FILINFO *info, int depth) {
    DWORD cluster_bytes = (DWORD)c->fs->csize * FF_SECTOR_SIZE;
    if (info->fattrib & AM_DIR) {
        DIR dir;
        if (f_opendir(c->fs, &dir, path.c_str()) != FR_OK) {
            fault(c, path, "the folder cannot be opened");
            return;
        }
        DWORD start = dir.obj.sclust;
        f_closedir(&dir);
        // A folder is read only once its chain has proved sound. Below a broken one nothing is
        // visited, so clusters used there also show up in the lost count.
        if (start == 0 || follow_chain(c, path, start) >= 0) {
            check_folder(c, path, depth + 1);
        }
        return;
    }
    FIL file;
    if (f_open(c->fs, &file, path.c_str(), FA_READ) != FR_OK) {
        fault(c, path, "the file cannot be opened");
        return;
    }
    DWORD start = file.obj.sclust;
    f_close(&file);
    // Rounds up to whole clusters: with 4096-byte clusters, 5000 bytes give 9095 / 4096 = 2. An
    // empty file needs 0 and has no start cluster, so it matches.
    long need = (long)((info->fsize + cluster_bytes - 1) / cluster_bytes);
    long have = start == 0 ? 0 : follow_chain(c, path, start);
    // A negative length was already reported by follow_chain and is not reported twice.
    if (have >= 0 && have != need) {
        char why[96];
        snprintf(why, sizeof why, "its size needs %ld clusters but its chain holds %ld", need, have);
        fault(c, path, why);
    }
}

static void check_folder(check_t *c, const std::string &path, int depth) {
    if (depth > MAX_DEPTH) {
        fault(c, path, "folders nested too deeply");
        return;
    }
    DIR dir;
    if (f_opendir(c->fs, &dir, path.c_str()) != FR_OK) {
        fault(c, path, "the folder cannot be read");
        return;
    }
    // The listing is gathered and the folder closed before descending, so nesting does not pile up
    // open folders.
    std::vector<std::pair<std::string, FILINFO>> entries;
    FILINFO info;
    FRESULT r;
    while ((r = f_readdir(&dir, &info)) == FR_OK && info.fname[0] != '\0') {
        if (strcmp(info.fname, ".") != 0 && strcmp(info.fname, "..") != 0) {
            entries.push_back({(path == "/" ? "/" : path + "/") + info.fname, info});
        }
    }
    f_closedir(&dir);
    if (r != FR_OK) {
        fault(c, path, "the folder's entries cannot be read");
    }
    for (const auto &e : entries) {
        check_entry(c, e.first, &e.second, depth);
    }
}

// Clusters marked in use that no file or folder reaches.
static void check_lost(check_t *c) {
    DWORD lost = 0;
    for (DWORD cl = 2; cl < c->fs->n_fatent; cl++) {
        DWORD v = ff_get_fat(c->fs, cl);
        // An entry that cannot be read is left out of the count, as its state is unknown.
        lost += v != 0 && v != 0xFFFFFFFF && !c->owned[cl];
    }
    if (lost != 0) {
        char why[64];
        snprintf(why, sizeof why, "%lu clusters are in use but belong to no file", (unsigned long)lost);
        fault(c, "/", why);
    }
}

static void check_fat_copies(check_t *c) {
    FATFS *fs = c->fs;
    BYTE a[FF_SECTOR_SIZE], b[FF_SECTOR_SIZE];
    for (BYTE copy = 1; copy < fs->n_fats; copy++) {
        for (DWORD s = 0; s < fs->fsize; s++) {
            // disk_read bypasses the library's cached sector, so that is flushed first. With
            // fatbase 1 and fsize 32, sector 5 of the FAT is compared at 6 and 38.
            if (ff_sync_window(fs) != FR_OK || disk_read(fs->drv, a, fs->fatbase + s, 1) != RES_OK ||
                disk_read(fs->drv, b, fs->fatbase + copy * fs->fsize + s, 1) != RES_OK) {
                fault(c, "/", "the FAT cannot be read");
                return;
            }
            if (memcmp(a, b, sizeof a) != 0) {
                fault(c, "/", "the FAT's copies differ");
                return;
            }
        }
    }
}

int sim_drive_check(FATFS *fs) {
    check_t c = {fs, std::vector<bool>(fs->n_fatent, false), 0, 0};
    c.end_of_chain = fs->fs_type == FS_FAT12 ? 0xFF8 : fs->fs_type == FS_FAT16 ? 0xFFF8 : 0x0FFFFFF8;
    // A FAT32 root is itself a cluster chain and must be marked as owned, or check_lost would
    // count it. On FAT12 and FAT16 the root has a fixed area and no chain. If the root's chain is
    // broken, the remaining checks are skipped.
    if (fs->fs_type == FS_FAT32 && follow_chain(&c, "/", fs->dirbase) < 0) {
        return c.faults;
    }
    check_folder(&c, "/", 0);
    check_lost(&c);
    check_fat_copies(&c);
    return c.faults;
}
