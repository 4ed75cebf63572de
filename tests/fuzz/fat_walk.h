// Exercises a FAT volume of unknown integrity: mount, walk every directory, read every file, and make
// a few changes. Shared by the corrupted-image tests and the fuzz target; it must never crash or hang.
#pragma once
#include <string.h>

#include "platform/fatfs/ff.h"

namespace fat_walk {

static FILINFO walk_info[8];

// Depth-limited: a damaged directory may contain itself.
inline void walk_dir(FATFS *fs, char *path, size_t len, int depth) {
    DIR d;
    if (depth >= 6 || f_opendir(fs, &d, path) != FR_OK) {
        return;
    }
    FILINFO *fno = &walk_info[depth];
    for (int n = 0; n < 300 && f_readdir(&d, fno) == FR_OK && fno->fname[0] != 0; n++) {
        size_t nlen = strlen(fno->fname);
        if (len + 1 + nlen + 1 > 1024) {
            continue;
        }
        path[len] = '/';
        memcpy(path + len + 1, fno->fname, nlen + 1);
        FILINFO st;
        f_stat(fs, path, &st);
        if (fno->fattrib & AM_DIR) {
            walk_dir(fs, path, len + 1 + nlen, depth + 1);
        } else {
            FIL f;
            if (f_open(fs, &f, path, FA_READ) == FR_OK) {
                static BYTE buf[2048];
                UINT br;
                for (int k = 0; k < 64 && f_read(&f, buf, sizeof(buf), &br) == FR_OK && br > 0; k++) {
                }
                f_lseek(&f, f_size(&f) / 2);
                f_read(&f, buf, 100, &br);
                f_close(&f);
            }
        }
        path[len] = 0;
    }
    f_closedir(&d);
}

// Returns the result of the mount; everything after it only has to survive.
inline FRESULT exercise(FATFS *fs) {
    FRESULT res = f_mount(fs);
    if (res != FR_OK) {
        return res;
    }
    static char path[1100];
    path[0] = 0;
    walk_dir(fs, path, 0, 0);
    DWORD nfree;
    f_getfree(fs, &nfree);
    TCHAR label[40];
    DWORD vsn;
    f_getlabel(fs, label, &vsn);
    FIL f;
    if (f_open(fs, &f, "/new file with a long name.txt", FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        static const char text[3000] = "fuzz";
        UINT bw;
        f_write(&f, text, sizeof(text), &bw);
        f_lseek(&f, 5000);
        f_truncate(&f);
        f_close(&f);
    }
    f_mkdir(fs, "/made dir");
    f_chdir(fs, "/made dir");
    TCHAR cwd[256];
    f_getcwd(fs, cwd, sizeof(cwd));
    f_chdir(fs, "/");
    // Changes to whatever the image holds.
    DIR d;
    FILINFO *fno = &walk_info[0];
    if (f_opendir(fs, &d, "/") == FR_OK) {
        for (int n = 0; n < 8 && f_readdir(&d, fno) == FR_OK && fno->fname[0] != 0; n++) {
            char from[FF_LFN_BUF + 2] = "/";
            strcpy(from + 1, fno->fname);
            if (n % 3 == 0) {
                f_unlink(fs, from);
            } else if (n % 3 == 1) {
                f_rename(fs, from, "/made dir/renamed");
            } else {
                f_open(fs, &f, from, FA_WRITE | FA_OPEN_APPEND);
                UINT bw;
                f_write(&f, "more", 4, &bw);
                f_close(&f);
            }
        }
        f_closedir(&d);
    }
    f_setlabel(fs, "FUZZED");
    f_umount(fs);
    return FR_OK;
}

}  // namespace fat_walk
