// Operations on named objects: stat, unlink, mkdir, rename (within or across directories, in place for
// a change of case), attributes and timestamps.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Resolves a path to a directory entry, reads or edits that entry in the sector window and ends a
// successful change with ff_sync_fs. The DIR filled by the lookup carries the state between steps:
// obj.sclust names the containing directory, sect and dptr locate the short entry, and blk_ofs the
// start of its long-name entries. Edits in the window count only once wflag is set. The limit here
// bounds the climb through parent directories in f_rename.
#define MAX_DIR_DEPTH 128

// Looks up a path that must name an entry (not a directory reached through "/", "." or "..").
static FRESULT find_entry(FATFS *fs, DIR *dj, const TCHAR *path, bool write) {
    FRESULT res = ff_find_volume(fs, write);
    if (res != FR_OK) {
        return res;
    }
    dj->obj.fs = fs;
    res = ff_follow_path(dj, path);
    if (res == FR_OK && (dj->fn[NSFLAG] & NS_NONAME)) {
        res = FR_INVALID_NAME;
    }
    return res;
}

FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno) {
    DIR dj;
    FRESULT res = find_entry(fs, &dj, path, false);
    if (res != FR_OK || fno == nullptr) {
        return res;
    }
    // The lookup compared names case-blind; read the entry again for its stored name.
    if (dj.blk_ofs != NO_OFFSET) {
        // The reread works on a copy and counts only if it ends at the same short entry; otherwise
        // dj still locates the one found first.
        DIR t = dj;
        if (ff_dir_sdi(&t, dj.blk_ofs) == FR_OK && ff_dir_read(&t, false) == FR_OK && t.dptr == dj.dptr) {
            ff_get_fileinfo(&t, fno);
            return FR_OK;
        }
        dj.blk_ofs = NO_OFFSET;
    }
    if ((res = ff_move_window(fs, dj.sect)) != FR_OK) {
        return res;
    }
    ff_get_fileinfo(&dj, fno);
    return FR_OK;
}

FRESULT f_unlink(FATFS *fs, const TCHAR *path) {
    DIR dj;
    FRESULT res = find_entry(fs, &dj, path, true);
    if (res == FR_OK) {
        res = ff_lock_check(fs, dj.obj.sclust, dj.dptr, 2);
    }
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = ff_dir_entry(&dj);
    BYTE attr = e[DIR_Attr];
    if (attr & AM_RDO) {
        return FR_DENIED;
    }
    // Taken now, since reading the subdirectory and removing the entry can both move the window
    // that e points into.
    DWORD dclst = ff_ld_clust(fs, e);
    if (attr & AM_DIR) {
        dclst = ff_dir_start_cluster(fs, e);
        if (dclst == 0 || dclst == fs->cdir) {
            return FR_DENIED;
        }
        // An open directory is recorded under its own start cluster with NO_OFFSET, so the check
        // on its entry above does not find it.
        if (ff_lock_any(fs, dclst, NO_OFFSET)) {
            return FR_LOCKED;
        }
        DIR sub;
        sub.obj.fs = fs;
        sub.obj.sclust = dclst;
        res = ff_dir_sdi(&sub, 0);
        if (res == FR_OK) {
            // One entry found is enough to refuse. f_mkdir writes dot entries into each new
            // directory, so this relies on ff_dir_read passing over them.
            res = ff_dir_read(&sub, false);
            if (res == FR_OK) {
                return FR_DENIED;  // not empty
            }
            if (res == FR_NO_FILE) {
                res = FR_OK;
            }
        }
        if (res != FR_OK) {
            return res;
        }
    }
    // The entry goes first: a reset before its chain is freed leaves lost clusters, reclaimed at the next mount.
    if ((res = ff_mark_dirty(fs)) != FR_OK || (res = ff_dir_remove(&dj)) != FR_OK) {
        return res;
    }
    if (dclst >= 2 && dclst < fs->n_fatent && (res = ff_remove_chain(fs, dclst, 0)) != FR_OK) {
        return res;
    }
    return ff_sync_fs(fs);
}

FRESULT f_mkdir(FATFS *fs, const TCHAR *path) {
    FRESULT res = ff_find_volume(fs, true);
    if (res != FR_OK) {
        return res;
    }
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK) {
        return FR_EXIST;
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    DWORD dcl = ff_create_chain(fs, 0);
    if (dcl == 0) {
        return FR_DENIED;
    }
    if (dcl == 1 || dcl == 0xFFFFFFFF) {
        return ff_chain_error(fs, dcl);
    }
    DWORD tm = get_fattime();
    // A zero first byte marks an unused entry, so old data in the cluster is not taken for names.
    res = ff_clear_cluster(fs, dcl);
    if (res == FR_OK) {
        res = ff_claim_window(fs, ff_clst2sect(fs, dcl));
    }
    if (res == FR_OK) {
        BYTE *e = fs->win;
        memset(e, ' ', 11);
        e[DIR_Name] = '.';
        e[DIR_Attr] = AM_DIR;
        st_dword(e + DIR_CrtTime, tm);
        st_dword(e + DIR_ModTime, tm);
        st_word(e + DIR_LstAccDate, (WORD)(tm >> 16));
        ff_st_clust(fs, e, dcl);
        memcpy(e + SZDIRE, e, SZDIRE);
        e[SZDIRE + 1] = '.';
        ff_st_clust(fs, e + SZDIRE, dj.obj.sclust);  // 0 stands for the root, also on FAT32
        fs->wflag = 1;
        res = ff_dir_register(&dj);
    }
    // Leaving the new directory's sector writes its dot entries, so the parent's entry gets the
    // cluster only once the directory behind it is filled.
    if (res == FR_OK && (res = ff_move_window(fs, dj.sect)) == FR_OK) {
        BYTE *e = ff_dir_entry(&dj);
        st_dword(e + DIR_CrtTime, tm);
        st_dword(e + DIR_ModTime, tm);
        st_word(e + DIR_LstAccDate, (WORD)(tm >> 16));
        ff_st_clust(fs, e, dcl);
        e[DIR_Attr] = AM_DIR;
        fs->wflag = 1;
        return ff_sync_fs(fs);
    }
    // Reached only while no entry has been given the cluster, so it can be freed; res keeps the
    // first error.
    ff_remove_chain(fs, dcl, 0);
    return res;
}

// Puts back the entries of an object removed by ff_dir_remove: its long-name entries (first bytes are
// their order numbers) and its short entry.
static FRESULT restore_entries(FATFS *fs, DWORD dir_clust, DWORD blk, DWORD ptr, BYTE first) {
    DIR d;
    d.obj.fs = fs;
    d.obj.sclust = dir_clust;
    DWORD start = blk != NO_OFFSET ? blk : ptr;
    UINT n = (ptr - start) / SZDIRE;  // long-name entries
    FRESULT res = ff_dir_sdi(&d, start);
    // With blk 64 and ptr 128 there are n = 2 long-name entries: 64 gets 0x42 (last flag plus 2),
    // 96 gets 0x01 and 128 gets first back. Without a long name n is 0 and only first is written.
    for (UINT k = n; res == FR_OK; k--) {
        if ((res = ff_move_window(fs, d.sect)) != FR_OK) {
            break;
        }
        ff_dir_entry(&d)[DIR_Name] = k == 0 ? first : (BYTE)(k | (k == n ? LLEF : 0));
        fs->wflag = 1;
        if (k == 0) {
            break;
        }
        res = ff_dir_next(&d, false);
    }
    return res;
}

// Creates the new entry, copies the old one's data into it and removes the old one last, so an
// interruption leaves the object with two names and not none. Only when both paths find the same
// entry is the old one removed first. The object's clusters stay where they are.
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    DIR djo;
    FRESULT res = find_entry(fs, &djo, path_old, true);
    if (res == FR_OK) {
        res = ff_lock_check(fs, djo.obj.sclust, djo.dptr, 2);
    }
    if (res != FR_OK) {
        return res;
    }
    BYTE saved[SZDIRE];
    memcpy(saved, ff_dir_entry(&djo), SZDIRE);
    bool is_dir = (saved[DIR_Attr] & AM_DIR) != 0;
    DWORD dcl = is_dir ? ff_dir_start_cluster(fs, saved) : 0;
    if (is_dir && dcl == 0) {
        return FR_INT_ERR;
    }

    DIR djn;
    djn.obj.fs = fs;
    res = ff_follow_path(&djn, path_new);
    bool same = false;
    bool taken = false;
    if (res == FR_OK) {
        if ((djn.fn[NSFLAG] & NS_NONAME) || djn.obj.sclust != djo.obj.sclust || djn.dptr != djo.dptr) {
            taken = true;
        } else {
            same = true;  // the new name finds the old entry: a change of case, or no change at all
        }
    } else if (res != FR_NO_FILE) {
        return res;
    }
    bool moves = djn.obj.sclust != djo.obj.sclust;
    if (is_dir && moves) {
        // A directory cannot go below itself.
        DWORD c = djn.obj.sclust;
        // Climbs from the new parent to the root (0). Moving /a to /a/b/c starts at b, reaches a,
        // which is dcl, and is refused. The limit ends the climb if damaged parent links form a
        // loop.
        for (UINT depth = 0; c != 0; depth++) {
            if (c == dcl) {
                return FR_INVALID_NAME;
            }
            if (depth >= MAX_DIR_DEPTH) {
                return FR_INT_ERR;
            }
            if ((res = ff_dir_parent(fs, c, &c)) != FR_OK) {
                return res;
            }
        }
    }
    // Reported only after the climb, so moving /a to an existing /a/b gives FR_INVALID_NAME, not
    // FR_EXIST.
    if (taken) {
        return FR_EXIST;
    }
    if (same) {
        // Free the old entries first so the new name can take their place and their short name.
        DWORD blk = djo.blk_ofs, ptr = djo.dptr;
        if ((res = ff_dir_remove(&djo)) != FR_OK) {
            return res;
        }
        res = ff_dir_register(&djn);
        if (res != FR_OK) {
            restore_entries(fs, djo.obj.sclust, blk, ptr, saved[DIR_Name]);
            ff_sync_fs(fs);
            return res;
        }
    } else if ((res = ff_dir_register(&djn)) != FR_OK) {
        return res;
    }
    if ((res = ff_move_window(fs, djn.sect)) != FR_OK) {
        return res;
    }
    BYTE *e = ff_dir_entry(&djn);
    // Copies bytes 13 to 31, which hold the times, start cluster and size. The name and lower-case
    // flags before them must stay those of the new name.
    memcpy(e + DIR_CrtTime10, saved + DIR_CrtTime10, SZDIRE - DIR_CrtTime10);
    e[DIR_Attr] = is_dir ? saved[DIR_Attr] : (BYTE)(saved[DIR_Attr] | AM_ARC);
    fs->wflag = 1;
    if (is_dir && moves) {
        DIR sub;
        sub.obj.fs = fs;
        sub.obj.sclust = dcl;
        // The second entry is ".." and still names the old parent directory.
        res = ff_dir_sdi(&sub, SZDIRE);
        if (res == FR_OK && (res = ff_move_window(fs, sub.sect)) == FR_OK) {
            BYTE *dotdot = ff_dir_entry(&sub);
            if (memcmp(dotdot, "..         ", 11) == 0) {
                ff_st_clust(fs, dotdot, djn.obj.sclust);
                fs->wflag = 1;
            }
        }
        if (res != FR_OK) {
            return res;
        }
    }
    if (!same && (res = ff_dir_remove(&djo)) != FR_OK) {
        return res;
    }
    return ff_sync_fs(fs);
}

FRESULT f_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask) {
    DIR dj;
    FRESULT res = find_entry(fs, &dj, path, true);
    if (res != FR_OK) {
        return res;
    }
    // Directory and volume bits are masked out, so a call cannot change what kind of entry this
    // is.
    mask &= AM_RDO | AM_HID | AM_SYS | AM_ARC;
    BYTE *e = ff_dir_entry(&dj);
    e[DIR_Attr] = (BYTE)((attr & mask) | (e[DIR_Attr] & ~mask));
    fs->wflag = 1;
    return ff_sync_fs(fs);
}

FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    DIR dj;
    FRESULT res = find_entry(fs, &dj, path, true);
    if (res != FR_OK) {
        return res;
    }
    BYTE *e = ff_dir_entry(&dj);
    st_word(e + DIR_ModTime, fno->ftime);
    st_word(e + DIR_ModDate, fno->fdate);
    fs->wflag = 1;
    return ff_sync_fs(fs);
}
