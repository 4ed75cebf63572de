// Directory entries: walking a directory (the fixed FAT12/16 root or a cluster chain), long-name entry
// sequences with their checksums, lookup, creation and removal of entries, and the f_*dir calls.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Positions of the 13 UTF-16 characters in a long-name entry.
static const BYTE lfn_ofs[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The high word counts on FAT32 alone: high 0x0001 and low 0x0002 give 0x00010002 there, but
// 0x0002 on FAT12/16.
DWORD ff_ld_clust(FATFS *fs, const BYTE *dir) {
    DWORD cl = ld_word(dir + DIR_FstClusLO);
    if (fs->fs_type == FS_FAT32) {
        cl |= (DWORD)ld_word(dir + DIR_FstClusHI) << 16;
    }
    return cl;
}

// Does not set wflag, so a caller that passes an entry inside win has to mark the window changed
// itself.
void ff_st_clust(FATFS *fs, BYTE *dir, DWORD cl) {
    st_word(dir + DIR_FstClusLO, (WORD)cl);
    st_word(dir + DIR_FstClusHI, fs->fs_type == FS_FAT32 ? (WORD)(cl >> 16) : 0);
}

// A FAT32 root has a real cluster number, but the library names every root 0. Mapping it here
// gives the root one identity, whichever way it was reached.
DWORD ff_dir_start_cluster(FATFS *fs, const BYTE *dir) {
    DWORD cl = ff_ld_clust(fs, dir);
    return (fs->fs_type == FS_FAT32 && cl == fs->dirbase) ? 0 : cl;
}

// The pointer is good only while win holds dp->sect; moving the window to another sector puts
// other data under it.
BYTE *ff_dir_entry(DIR *dp) {
    return dp->obj.fs->win + dp->dptr % SS;
}

// Places dp on byte offset ofs, walking the chain from its start. It sets the position only: the
// caller still has to load dp->sect into the window.
FRESULT ff_dir_sdi(DIR *dp, DWORD ofs) {
    FATFS *fs = dp->obj.fs;
    if (ofs >= MAX_DIR_BYTES || ofs % SZDIRE != 0) {
        return FR_INT_ERR;
    }
    dp->dptr = ofs;
    DWORD clst = dp->obj.sclust;
    if (clst == 0 && fs->fs_type == FS_FAT32) {
        clst = fs->dirbase;
    }
    // Still 0 means the fixed FAT12/16 root, which lies in consecutive sectors and has no chain;
    // clust 0 tells ff_dir_next() so.
    if (clst == 0) {
        if (ofs / SZDIRE >= fs->n_rootdir) {
            return FR_INT_ERR;
        }
        dp->clust = 0;
        dp->sect = fs->dirbase + ofs / SS;
        return FR_OK;
    }
    DWORD csz = (DWORD)fs->csize * SS;
    // With 4 sectors of 512 bytes per cluster, offset 5024 follows two links and leaves 928, which
    // is sector 1 of the third cluster.
    while (ofs >= csz) {
        clst = ff_get_fat(fs, clst);
        if (clst == 0xFFFFFFFF) {
            return FR_DISK_ERR;
        }
        if (clst < 2 || clst >= fs->n_fatent) {
            return FR_INT_ERR;
        }
        ofs -= csz;
    }
    LBA_t sect = ff_clst2sect(fs, clst);
    if (sect == 0) {
        return FR_INT_ERR;
    }
    dp->clust = clst;
    dp->sect = sect + ofs / SS;
    return FR_OK;
}

// Steps to the next entry. At the end it sets sect to 0, which later calls and ff_dir_read() take
// as the end. With stretch a full cluster chain grows by a cluster instead; the fixed root cannot
// grow.
FRESULT ff_dir_next(DIR *dp, bool stretch) {
    FATFS *fs = dp->obj.fs;
    DWORD ofs = dp->dptr + SZDIRE;
    if (dp->sect == 0 || ofs >= MAX_DIR_BYTES) {
        dp->sect = 0;
        return FR_NO_FILE;
    }
    if (ofs % SS == 0) {
        dp->sect++;
        if (dp->clust == 0) {
            if (ofs / SZDIRE >= fs->n_rootdir) {
                dp->sect = 0;
                return FR_NO_FILE;
            }
        } else if ((ofs / SS) % fs->csize == 0) {
            // Crossed a cluster boundary: with 4 sectors per cluster, offset 2048 is sector 4, and
            // 4 % 4 is 0.
            DWORD clst = ff_get_fat(fs, dp->clust);
            if (clst == 0xFFFFFFFF) {
                return FR_DISK_ERR;
            }
            if (clst < 2) {
                return FR_INT_ERR;
            }
            // A value past the table is the end-of-chain mark.
            if (clst >= fs->n_fatent) {
                if (!stretch) {
                    dp->sect = 0;
                    return FR_NO_FILE;
                }
                clst = ff_create_chain(fs, dp->clust);
                if (clst == 0) {
                    return FR_DENIED;
                }
                if (clst == 1 || clst == 0xFFFFFFFF) {
                    return ff_chain_error(fs, clst);
                }
                // A zero first byte marks the end of a directory, so old data left in the new
                // cluster would be read as entries.
                FRESULT res = ff_clear_cluster(fs, clst);
                if (res != FR_OK) {
                    return res;
                }
            }
            dp->clust = clst;
            dp->sect = ff_clst2sect(fs, clst);
        }
    }
    dp->dptr = ofs;
    return FR_OK;
}

// Finds n free entries in a row, growing the directory if needed, and leaves dp on the last of
// them; ff_dir_register() counts back from there.
FRESULT ff_dir_alloc(DIR *dp, UINT n) {
    FATFS *fs = dp->obj.fs;
    UINT count = 0;
    FRESULT res = ff_dir_sdi(dp, 0);
    while (res == FR_OK) {
        if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
            return res;
        }
        BYTE c = ff_dir_entry(dp)[DIR_Name];
        if (c == DDEM || c == 0) {
            if (++count == n) {
                return FR_OK;
            }
        } else {
            // A long name and its short entry must be adjacent, so an entry in use starts the
            // count again.
            count = 0;
        }
        res = ff_dir_next(dp, true);
    }
    // Even with stretch the walk can end, at the fixed root's last entry or the size limit: the
    // directory is full.
    return res == FR_NO_FILE ? FR_DENIED : res;
}

// Copies the characters of a long-name entry; returns how many come before a terminator.
static UINT lfn_chars(const BYTE *e, WCHAR out[13]) {
    // 13 also stands for no terminator seen yet, so only the first zero sets the count; the
    // padding after it is copied but not counted.
    UINT n = 13;
    for (UINT s = 0; s < 13; s++) {
        out[s] = ld_word(e + lfn_ofs[s]);
        if (out[s] == 0 && n == 13) {
            n = s;
        }
    }
    return n;
}

// A long-name entry that starts a sequence: its order number, or 0 when it is malformed.
static UINT lfn_seq_start(const BYTE *e) {
    BYTE c = e[LDIR_Ord];
    UINT n = c & 0x1F;
    // The order number may reach (255 + 12) / 13 = 20, the entries needed for the longest name.
    if (!(c & LLEF) || (c & 0x20) || n == 0 || n > (FF_MAX_LFN + 12) / 13 || ld_word(e + DIR_FstClusLO) != 0) {
        return 0;
    }
    return n;
}

// Moves dp to the next short entry that is a volume label (vol) or is not one. Long-name entries
// precede their short entry, highest order first, so ord counts down to 0 while lfnbuf fills from
// the back. ord is 0xFF outside a valid sequence. On success blk_ofs is the sequence's start, or
// NO_OFFSET when no valid long name belongs to the entry.
FRESULT ff_dir_read(DIR *dp, bool vol) {
    FATFS *fs = dp->obj.fs;
    UINT ord = 0xFF;
    BYTE sum = 0;
    dp->blk_ofs = NO_OFFSET;
    FRESULT res = FR_NO_FILE;
    while (dp->sect != 0) {
        if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
            return res;
        }
        const BYTE *e = ff_dir_entry(dp);
        BYTE c = e[DIR_Name];
        if (c == 0) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        BYTE a = e[DIR_Attr] & AM_MASK;
        // In a long-name entry the first byte is the order, not a character, so the dot test
        // leaves those out.
        if (c == DDEM || (c == '.' && a != AM_LFN)) {
            ord = 0xFF;
        } else if (a == AM_LFN) {
            UINT n = lfn_seq_start(e);
            // A new start replaces any sequence that was left unfinished.
            if (n != 0) {
                ord = n;
                sum = e[LDIR_Chksum];
                dp->blk_ofs = dp->dptr;
            }
            // A continuation must have the expected order and the checksum of the start entry; a
            // second LLEF mark is accepted only where a sequence starts.
            bool in_seq = ord != 0xFF && ord != 0 && (c & 0x1F) == ord && (n != 0 || !(c & LLEF)) &&
                          (c & 0x20) == 0 && e[LDIR_Chksum] == sum && ld_word(e + DIR_FstClusLO) == 0;
            if (in_seq) {
                WCHAR w[13];
                UINT k = lfn_chars(e, w);
                UINT i = (ord - 1) * 13;  // at most 247: ord was checked against the name limit
                if (n != 0) {
                    // Order 20 begins at unit 247, so it may add at most 8 units to stay within
                    // 255.
                    if (i + k > FF_MAX_LFN) {
                        in_seq = false;
                    } else {
                        // The terminator goes in first, because the parts arrive from the end of
                        // the name to its beginning.
                        fs->lfnbuf[i + k] = 0;
                    }
                } else {
                    k = 13;
                }
                for (UINT s = 0; in_seq && s < k; s++) {
                    fs->lfnbuf[i + s] = w[s];
                }
            }
            ord = in_seq ? ord - 1 : 0xFF;
        } else {
            bool is_vol = (a & AM_VOL) != 0;
            if (is_vol == vol) {
                // A long name counts only if all its parts were seen and its checksum fits this
                // short name; otherwise it is a leftover from another entry.
                if (ord != 0 || sum != ff_sum_sfn(e) || fs->lfnbuf[0] == 0) {
                    dp->blk_ofs = NO_OFFSET;
                }
                return FR_OK;
            }
            ord = 0xFF;
        }
        if (ord == 0xFF) {
            dp->blk_ofs = NO_OFFSET;
        }
        res = ff_dir_next(dp, false);
        if (res != FR_OK) {
            return res;
        }
    }
    return res;
}

// Whether a long-name entry's characters equal the matching part of name (case-blind).
static bool lfn_matches(const BYTE *e, const WCHAR *name, UINT len) {
    WCHAR w[13];
    UINT k = lfn_chars(e, w);
    // The caller has checked that the order is at least 1, so this does not wrap below zero.
    UINT i = ((e[LDIR_Ord] & 0x1F) - 1) * 13;
    if (e[LDIR_Ord] & LLEF) {
        // The entry with LLEF settles the length: for a 20-unit name it has order 2 and 7
        // characters, 13 + 7 = 20.
        if (i + k != len) {
            return false;
        }
    } else if (k != 13 || i + 13 > len) {
        return false;
    }
    for (UINT s = 0; s < k; s++) {
        if (ff_wtoupper(w[s]) != ff_wtoupper(name[i + s])) {
            return false;
        }
    }
    return true;
}

// Looks for the name in lfnbuf and its short form in dp->fn. Long-name parts are compared in
// place, since assembling them as ff_dir_read() does would overwrite the name sought. On success
// dp is on the short entry, its sector is in the window and blk_ofs is set for ff_dir_remove().
FRESULT ff_dir_find(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    const WCHAR *name = fs->lfnbuf;
    UINT len = 0;
    while (name[len] != 0) {
        len++;
    }
    FRESULT res = ff_dir_sdi(dp, 0);
    if (res != FR_OK) {
        return res;
    }
    UINT ord = 0xFF;
    BYTE sum = 0;
    bool match = false;
    DWORD blk = NO_OFFSET;
    for (;;) {
        if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
            return res;
        }
        const BYTE *e = ff_dir_entry(dp);
        BYTE c = e[DIR_Name];
        if (c == 0) {
            return FR_NO_FILE;
        }
        BYTE a = e[DIR_Attr] & AM_MASK;
        if (c == DDEM || (a != AM_LFN && (a & AM_VOL))) {
            ord = 0xFF;
        } else if (a == AM_LFN) {
            UINT n = lfn_seq_start(e);
            if (n != 0) {
                ord = n;
                sum = e[LDIR_Chksum];
                blk = dp->dptr;
                // Assumed to match until one part differs.
                match = true;
            }
            if (ord != 0xFF && ord != 0 && (c & 0x1F) == ord && (n != 0 || !(c & LLEF)) && (c & 0x20) == 0 &&
                e[LDIR_Chksum] == sum) {
                if (match && !lfn_matches(e, name, len)) {
                    match = false;
                }
                // Counts on even after a mismatch: the short name may still match, and blk_ofs
                // must then cover these long-name entries too.
                ord--;
            } else {
                ord = 0xFF;
            }
        } else {
            bool has_lfn = ord == 0 && sum == ff_sum_sfn(e);
            // With NS_LOSS set the short form is not compared, and only the long name can match.
            if ((has_lfn && match) || (!(dp->fn[NSFLAG] & NS_LOSS) && memcmp(e, dp->fn, 11) == 0)) {
                dp->blk_ofs = has_lfn ? blk : NO_OFFSET;
                return FR_OK;
            }
            ord = 0xFF;
        }
        res = ff_dir_next(dp, false);
        if (res != FR_OK) {
            return res;
        }
    }
}

// Fills one 13-unit part. After the name come one 0 and then 0xFFFF: part 2 of a 15-unit name
// holds units 13 and 14, a 0 and ten fillers. A 13-unit name fills its part with no terminator.
static void put_lfn(const WCHAR *lfn, BYTE *e, UINT ord, BYTE sum, bool last) {
    e[DIR_Attr] = AM_LFN;
    e[DIR_NTres] = 0;
    e[LDIR_Chksum] = sum;
    st_word(e + DIR_FstClusLO, 0);
    UINT i = (ord - 1) * 13;
    WCHAR wc = 1;
    for (UINT s = 0; s < 13; s++) {
        // Once filling has begun, lfn is no longer read, so the index does not run past its
        // terminator.
        if (wc != 0xFFFF) {
            wc = lfn[i++];
        }
        st_word(e + lfn_ofs[s], wc);
        if (wc == 0) {
            wc = 0xFFFF;
        }
    }
    e[LDIR_Ord] = (BYTE)(ord | (last ? LLEF : 0));
}

// Creates the entry for the name in dp->fn and, with NS_LFN, the long-name entries from lfnbuf in
// front of it. The caller must have made sure that the name does not exist yet, as nothing here
// looks for it.
FRESULT ff_dir_register(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    if (dp->fn[NSFLAG] & (NS_DOT | NS_NONAME)) {
        return FR_INVALID_NAME;
    }
    FRESULT res;
    UINT nent = 1;
    if (dp->fn[NSFLAG] & NS_LFN) {
        // Must come before the checksum below, which has to be that of the final short name.
        if ((res = ff_gen_short_name(dp)) != FR_OK) {
            return res;
        }
        UINT len = 0;
        while (fs->lfnbuf[len] != 0) {
            len++;
        }
        // 15 units take (15 + 12) / 13 = 2 long-name entries, 3 in all.
        nent += (len + 12) / 13;
    }
    if ((res = ff_dir_alloc(dp, nent)) != FR_OK) {
        return res;
    }
    dp->blk_ofs = NO_OFFSET;
    if (nent > 1) {
        // dp is on the last entry of the run: with 3 entries and dptr 160 the first is at 96.
        DWORD first = dp->dptr - (nent - 1) * SZDIRE;
        if ((res = ff_dir_sdi(dp, first)) != FR_OK) {
            return res;
        }
        dp->blk_ofs = first;
        BYTE sum = ff_sum_sfn(dp->fn);
        for (UINT ord = nent - 1; ord >= 1; ord--) {
            if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
                return res;
            }
            put_lfn(fs->lfnbuf, ff_dir_entry(dp), ord, sum, ord == nent - 1);
            // Set before the next move of the window, which would otherwise drop the change.
            fs->wflag = 1;
            if ((res = ff_dir_next(dp, false)) != FR_OK) {
                return res;
            }
        }
    }
    if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
        return res;
    }
    BYTE *e = ff_dir_entry(dp);
    // Attributes, start cluster, times and size stay 0 for the caller to fill in; dp and the
    // window are still on this entry.
    memset(e, 0, SZDIRE);
    memcpy(e, dp->fn, 11);
    e[DIR_NTres] = dp->fn[NSFLAG] & (NS_BODY | NS_EXT);
    fs->wflag = 1;
    return FR_OK;
}

// Marks the short entry and its long-name entries, from blk_ofs on, as deleted. dp must come from
// a lookup or read that set blk_ofs. The object's clusters are not freed here.
FRESULT ff_dir_remove(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    DWORD last = dp->dptr;
    DWORD start = (dp->blk_ofs != NO_OFFSET && dp->blk_ofs < last) ? dp->blk_ofs : last;
    FRESULT res = ff_dir_sdi(dp, start);
    while (res == FR_OK) {
        if ((res = ff_move_window(fs, dp->sect)) != FR_OK) {
            break;
        }
        ff_dir_entry(dp)[DIR_Name] = DDEM;
        fs->wflag = 1;
        if (dp->dptr >= last) {
            break;
        }
        res = ff_dir_next(dp, false);
    }
    // The directory ended before the entry that dp had stood on, so the chain is inconsistent.
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

FRESULT ff_dir_parent(FATFS *fs, DWORD clst, DWORD *parent) {
    *parent = 0;
    if (clst == 0) {
        return FR_OK;
    }
    DIR d;
    // Only the fields that ff_dir_sdi() reads are set; d is not a full directory object.
    d.obj.fs = fs;
    d.obj.sclust = clst;
    // The ".." entry is the second one, and the check below refuses a cluster that does not have
    // it there.
    FRESULT res = ff_dir_sdi(&d, SZDIRE);
    if (res == FR_OK) {
        res = ff_move_window(fs, d.sect);
    }
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = ff_dir_entry(&d);
    if (memcmp(e, "..         ", 11) != 0 || !(e[DIR_Attr] & AM_DIR)) {
        return FR_INT_ERR;
    }
    *parent = ff_dir_start_cluster(fs, e);
    return FR_OK;
}

// Reads the entry from the window and the long name from lfnbuf, so it must run before either is
// reused; f_readdir() therefore calls it before stepping on.
void ff_get_fileinfo(DIR *dp, FILINFO *fno) {
    FATFS *fs = dp->obj.fs;
    fno->fname[0] = 0;
    fno->altname[0] = 0;
    if (dp->sect == 0) {
        return;
    }
    const BYTE *e = ff_dir_entry(dp);
    ff_sfn_text(e, false, fno->altname);
    if (dp->blk_ofs != NO_OFFSET && fs->lfnbuf[0] != 0) {
        UINT n = 0;
        while (fs->lfnbuf[n] != 0) {
            n++;
        }
        ff_utf16_to_utf8(fs->lfnbuf, n, fno->fname, sizeof(fno->fname));
    }
    // No long name, or none that could be converted: the short one serves as the name.
    if (fno->fname[0] == 0) {
        ff_sfn_text(e, true, fno->fname);
    }
    fno->fattrib = e[DIR_Attr] & AM_MASK;
    fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld_dword(e + DIR_FileSize);
    fno->ftime = ld_word(e + DIR_ModTime);
    fno->fdate = ld_word(e + DIR_ModDate);
}

FRESULT f_opendir(FATFS *fs, DIR *dp, const TCHAR *path) {
    if (dp == nullptr) {
        return FR_INVALID_OBJECT;
    }
    // Stays null unless the open succeeds, so that a failed open leaves no volume in the object.
    dp->obj.fs = nullptr;
    FRESULT res = ff_find_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    dp->obj.fs = fs;
    res = ff_follow_path(dp, path);
    if (res == FR_OK) {
        // With NS_NONAME the path led to a directory without naming an entry, and sclust already
        // holds its start.
        if (!(dp->fn[NSFLAG] & NS_NONAME)) {
            const BYTE *e = ff_dir_entry(dp);
            if (!(e[DIR_Attr] & AM_DIR)) {
                res = FR_NO_PATH;
            } else {
                dp->obj.sclust = ff_dir_start_cluster(fs, e);
            }
        }
    }
    if (res == FR_OK) {
        dp->obj.id = fs->id;
        dp->obj.attr = AM_DIR;
        res = ff_dir_sdi(dp, 0);
    }
    if (res == FR_OK) {
        // Takes a place in the open-object table, keyed by the directory's start cluster;
        // f_closedir() gives it back.
        dp->lockid = ff_lock_inc(fs, dp->obj.sclust, NO_OFFSET, 0);
        if (dp->lockid == 0) {
            res = FR_TOO_MANY_OPEN_FILES;
        }
    }
    if (res == FR_NO_FILE) {
        res = FR_NO_PATH;
    }
    if (res != FR_OK) {
        dp->obj.fs = nullptr;
    }
    return res;
}

FRESULT f_closedir(DIR *dp) {
    FATFS *fs;
    FRESULT res = ff_validate(&dp->obj, &fs);
    if (res == FR_OK) {
        res = ff_lock_dec(dp->lockid);
        dp->obj.fs = nullptr;
    }
    return res;
}

// A null fno rewinds, as f_rewinddir() does. The end is not an error: it gives FR_OK with an empty
// fname.
FRESULT f_readdir(DIR *dp, FILINFO *fno) {
    FATFS *fs;
    FRESULT res = ff_validate(&dp->obj, &fs);
    if (res != FR_OK) {
        return res;
    }
    if (fno == nullptr) {
        return ff_dir_sdi(dp, 0);
    }
    res = ff_dir_read(dp, false);
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) {
        return res;
    }
    ff_get_fileinfo(dp, fno);
    res = ff_dir_next(dp, false);
    // Reaching the end while stepping on must not spoil the entry just returned; sect is now 0, so
    // the next call reports it.
    return res == FR_NO_FILE ? FR_OK : res;
}
