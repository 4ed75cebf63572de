// Path walking from the root or the volume's current directory, with "." and "..", and the current
// directory calls f_chdir/f_getcwd.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Resolves paths one component at a time, starting at the root or at fs->cdir, and keeps the
// current directory as a start cluster in which 0 means the root. ff_follow_path parses with
// ff_create_name, looks the name up and descends into its cluster. f_chdir stores the cluster
// reached, and since no path text is kept, f_getcwd rebuilds it by climbing back through the
// parents.
#define MAX_DIR_DEPTH 128  // deeper nesting (or a loop of ".." links) is treated as damage

// The caller must set dp->obj.fs. When a lookup fails, FR_NO_FILE means the last component is
// missing and obj.sclust is its parent, which f_mkdir and f_rename build on; a gap earlier in the
// path gives FR_NO_PATH.
FRESULT ff_follow_path(DIR *dp, const TCHAR *path) {
    FATFS *fs = dp->obj.fs;
    if (path == nullptr) {
        return FR_INVALID_NAME;
    }
    if (*path == '/' || *path == '\\') {
        while (*path == '/' || *path == '\\') {
            path++;
        }
        dp->obj.sclust = 0;
    } else {
        dp->obj.sclust = fs->cdir;
    }
    dp->blk_ofs = NO_OFFSET;
    for (;;) {
        if (*path == 0) {
            // The path names the directory reached so far.
            dp->fn[NSFLAG] = NS_NONAME;
            return ff_dir_sdi(dp, 0);
        }
        FRESULT res = ff_create_name(dp, &path);
        if (res != FR_OK) {
            return res;
        }
        BYTE ns = dp->fn[NSFLAG];
        if (ns & NS_DOT) {
            if (dp->fn[1] == '.') {
                DWORD parent;
                if ((res = ff_dir_parent(fs, dp->obj.sclust, &parent)) != FR_OK) {
                    return res;
                }
                dp->obj.sclust = parent;
            }
            // Dot names need no lookup, so a path ending in one comes out at the top as NS_NONAME.
            continue;
        }
        res = ff_dir_find(dp);
        if (res != FR_OK) {
            return (res == FR_NO_FILE && !(ns & NS_LAST)) ? FR_NO_PATH : res;
        }
        if (ns & NS_LAST) {
            return FR_OK;
        }
        const BYTE *e = ff_dir_entry(dp);
        if (!(e[DIR_Attr] & AM_DIR)) {
            return FR_NO_PATH;
        }
        dp->obj.sclust = ff_dir_start_cluster(fs, e);
    }
}

FRESULT f_chdir(FATFS *fs, const TCHAR *path) {
    FRESULT res = ff_find_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK && !(dj.fn[NSFLAG] & NS_NONAME)) {
        const BYTE *e = ff_dir_entry(&dj);
        if (!(e[DIR_Attr] & AM_DIR)) {
            res = FR_NO_PATH;
        } else {
            dj.obj.sclust = ff_dir_start_cluster(fs, e);
            res = ff_dir_sdi(&dj, 0);
        }
    }
    if (res == FR_OK) {
        // Set only here, after the checks, so a failed call leaves the current directory alone.
        fs->cdir = dj.obj.sclust;
    }
    return res == FR_NO_FILE ? FR_NO_PATH : res;
}

// Finds the entry of directory clst inside its parent and writes its name to name.
static FRESULT dir_name_in_parent(FATFS *fs, DWORD parent, DWORD clst, FILINFO *fno) {
    DIR d;
    d.obj.fs = fs;
    d.obj.sclust = parent;
    FRESULT res = ff_dir_sdi(&d, 0);
    while (res == FR_OK) {
        res = ff_dir_read(&d, false);
        if (res != FR_OK) {
            break;
        }
        const BYTE *e = ff_dir_entry(&d);
        // Matched by start cluster, because climbing through ".." yields a cluster but no name.
        if ((e[DIR_Attr] & AM_DIR) && ff_dir_start_cluster(fs, e) == clst) {
            ff_get_fileinfo(&d, fno);
            return FR_OK;
        }
        res = ff_dir_next(&d, false);
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len) {
    if (buff == nullptr || len < 2) {
        return FR_NOT_ENOUGH_CORE;
    }
    buff[0] = 0;
    FRESULT res = ff_find_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    // Builds from the end of the buffer leftwards, as names turn up deepest first. With len 16 and
    // /a/bc, bc lands at 13, '/' at 12, a at 11 and '/' at 10; then six bytes, terminator
    // included, move to the front.
    UINT i = len;
    buff[--i] = 0;
    FILINFO fno;
    DWORD cl = fs->cdir;
    for (UINT depth = 0; cl != 0; depth++) {
        DWORD parent;
        if (depth >= MAX_DIR_DEPTH) {
            return FR_INT_ERR;
        }
        if ((res = ff_dir_parent(fs, cl, &parent)) != FR_OK ||
            (res = dir_name_in_parent(fs, parent, cl, &fno)) != FR_OK) {
            return res;
        }
        UINT n = (UINT)strlen(fno.fname);
        if (i < n + 1) {
            buff[0] = 0;
            return FR_NOT_ENOUGH_CORE;
        }
        i -= n;
        memcpy(buff + i, fno.fname, n);
        buff[--i] = '/';
        cl = parent;
    }
    // Nothing was written, so this is the root; len >= 2 guarantees the room.
    if (i == len - 1) {
        buff[--i] = '/';
    }
    memmove(buff, buff + i, len - i);
    return FR_OK;
}
