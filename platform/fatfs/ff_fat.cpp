// Cluster chains in the file allocation table: reading and writing entries, allocation and freeing.
// Every cluster number read from the media is range-checked; chain walks are bounded by the table size.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Maps data clusters to sectors, numbering them from 2 at fs->database, and edits the table
// entries that link them into chains. Entries are reached through the shared sector window in fs,
// so moving it can replace the bytes a pointer into fs->win refers to, and a change there needs
// wflag set. Allocation and freeing are built on ff_get_fat and ff_put_fat and call ff_mark_dirty
// before changing an entry. Errors travel in the cluster value itself: 1 for a broken chain or bad
// argument, 0xFFFFFFFF for a disk failure.
LBA_t ff_clst2sect(FATFS *fs, DWORD clst) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return 0;
    }
    return fs->database + (LBA_t)fs->csize * (clst - 2);
}

// A result at or above n_fatent that is not 0xFFFFFFFF ends the chain. The FAT32 mask keeps a
// stored entry from looking like the disk failure value.
DWORD ff_get_fat(FATFS *fs, DWORD clst) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return 1;
    }
    switch (fs->fs_type) {
        case FS_FAT12: {
            // Entries take one and a half bytes: cluster 5 starts at byte 5 + 2 = 7 and, being
            // odd, uses the top 12 bits of bytes 7 and 8.
            UINT bc = clst + clst / 2;
            if (ff_move_window(fs, fs->fatbase + bc / SS) != FR_OK) {
                return 0xFFFFFFFF;
            }
            // Saved before the second move, because the entry's two bytes may lie in different
            // sectors.
            UINT lo = fs->win[bc % SS];
            bc++;
            if (ff_move_window(fs, fs->fatbase + bc / SS) != FR_OK) {
                return 0xFFFFFFFF;
            }
            UINT w = lo | ((UINT)fs->win[bc % SS] << 8);
            return (clst & 1) ? (w >> 4) : (w & 0xFFF);
        }
        case FS_FAT16:
            if (ff_move_window(fs, fs->fatbase + clst / (SS / 2)) != FR_OK) {
                return 0xFFFFFFFF;
            }
            return ld_word(fs->win + clst * 2 % SS);
        case FS_FAT32:
            if (ff_move_window(fs, fs->fatbase + clst / (SS / 4)) != FR_OK) {
                return 0xFFFFFFFF;
            }
            return ld_dword(fs->win + clst * 4 % SS) & 0x0FFFFFFF;
        default:
            return 1;
    }
}

FRESULT ff_put_fat(FATFS *fs, DWORD clst, DWORD val) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    FRESULT res;
    switch (fs->fs_type) {
        case FS_FAT12: {
            UINT bc = clst + clst / 2;
            if ((res = ff_move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
                return res;
            }
            // Neighbouring entries share a byte, so half of it is preserved. Writing 0xABC to
            // cluster 5 puts C in the high half of byte 7 and AB in byte 8.
            BYTE *p = fs->win + bc % SS;
            *p = (clst & 1) ? (BYTE)((*p & 0x0F) | ((val & 0x0F) << 4)) : (BYTE)val;
            // Set before the window moves on, or the first half of the entry could be lost.
            fs->wflag = 1;
            bc++;
            if ((res = ff_move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
                return res;
            }
            p = fs->win + bc % SS;
            *p = (clst & 1) ? (BYTE)(val >> 4) : (BYTE)((*p & 0xF0) | ((val >> 8) & 0x0F));
            fs->wflag = 1;
            return FR_OK;
        }
        case FS_FAT16:
            if ((res = ff_move_window(fs, fs->fatbase + clst / (SS / 2))) != FR_OK) {
                return res;
            }
            st_word(fs->win + clst * 2 % SS, (WORD)val);
            fs->wflag = 1;
            return FR_OK;
        case FS_FAT32: {
            if ((res = ff_move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) {
                return res;
            }
            BYTE *p = fs->win + clst * 4 % SS;
            // The top four bits are reserved and kept.
            st_dword(p, (val & 0x0FFFFFFF) | (ld_dword(p) & 0xF0000000));
            fs->wflag = 1;
            return FR_OK;
        }
        default:
            return FR_INT_ERR;
    }
}

// Only for values already known to be failures: 0, which ff_create_chain returns for a full
// volume, would also become FR_INT_ERR.
FRESULT ff_chain_error(FATFS *fs, DWORD val) {
    if (val == 0xFFFFFFFF) {
        return FR_DISK_ERR;
    }
    return FR_INT_ERR;
}

static void note_free_change(FATFS *fs, int delta) {
    // A count above the number of data clusters means unknown and stays so. Taking 1 from 0 wraps
    // round and also becomes unknown.
    if (fs->free_clst <= fs->n_fatent - 2) {
        fs->free_clst = (DWORD)((int)fs->free_clst + delta);
        if (fs->free_clst > fs->n_fatent - 2) {
            fs->free_clst = 0xFFFFFFFF;
        }
    }
    fs->fsi_flag |= 1;
}

// With clst 0 a new chain is started, otherwise clst is extended. Returns the new or already
// linked next cluster, or 0 when no cluster is free.
DWORD ff_create_chain(FATFS *fs, DWORD clst) {
    DWORD scl;
    if (clst == 0) {
        scl = fs->last_clst;
        if (scl < 2 || scl >= fs->n_fatent) {
            // The search increments first, so it begins at cluster 2.
            scl = 1;
        }
    } else {
        DWORD cs = ff_get_fat(fs, clst);
        if (cs < 2) {
            return 1;  // clst is free or out of range: the chain is broken
        }
        if (cs == 0xFFFFFFFF) {
            return cs;
        }
        if (cs < fs->n_fatent) {
            return cs;  // already followed by a cluster
        }
        scl = clst;
    }
    // Look at every cluster once, starting after the hint (FSInfo's free count is only a hint too).
    DWORD ncl = scl;
    for (DWORD n = 0;; n++) {
        // With n_fatent 10 and a start of 7, the order is 8, 9, then 2 to 7: eight tries, then
        // full.
        if (n >= fs->n_fatent - 2) {
            return 0;
        }
        ncl++;
        if (ncl >= fs->n_fatent) {
            ncl = 2;
        }
        DWORD cs = ff_get_fat(fs, ncl);
        if (cs == 0) {
            break;
        }
        if (cs == 0xFFFFFFFF || cs == 1) {
            return cs;
        }
    }
    // The new cluster is marked as the chain's end before anything links to it, so a failed link
    // never leaves clst pointing at a free entry.
    if (ff_mark_dirty(fs) != FR_OK || ff_put_fat(fs, ncl, 0x0FFFFFFF) != FR_OK) {
        return 0xFFFFFFFF;
    }
    if (clst != 0 && ff_put_fat(fs, clst, ncl) != FR_OK) {
        return 0xFFFFFFFF;
    }
    fs->last_clst = ncl;
    note_free_change(fs, -1);
    return ncl;
}

// Frees from clst onwards. A nonzero pclst is the cluster before it, which becomes the new end of
// the kept part.
FRESULT ff_remove_chain(FATFS *fs, DWORD clst, DWORD pclst) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    FRESULT res = ff_mark_dirty(fs);
    if (res != FR_OK) {
        return res;
    }
    // Cut off first, so the kept part does not lead into clusters being freed.
    if (pclst != 0 && (res = ff_put_fat(fs, pclst, 0x0FFFFFFF)) != FR_OK) {
        return res;
    }
    // A chain cannot be longer than the table; a longer walk means a loop.
    for (DWORD steps = 0; steps < fs->n_fatent; steps++) {
        // Read before the entry is zeroed, since that erases the only link to the rest.
        DWORD nxt = ff_get_fat(fs, clst);
        if (nxt == 0) {
            return FR_OK;  // already free: a cross-link or a damaged chain ends here
        }
        if (nxt == 1 || nxt == 0xFFFFFFFF) {
            return ff_chain_error(fs, nxt);
        }
        if ((res = ff_put_fat(fs, clst, 0)) != FR_OK) {
            return res;
        }
        // Counted per cluster, so the count still matches if a later step fails.
        note_free_change(fs, +1);
        if (nxt >= fs->n_fatent) {
            return FR_OK;
        }
        clst = nxt;
    }
    return FR_INT_ERR;
}

FRESULT ff_clear_cluster(FATFS *fs, DWORD clst) {
    LBA_t sect = ff_clst2sect(fs, clst);
    if (sect == 0) {
        return FR_INT_ERR;
    }
    for (UINT i = 0; i < fs->csize; i++) {
        FRESULT res = ff_claim_window(fs, sect + i);
        if (res != FR_OK) {
            return res;
        }
        fs->wflag = 1;
    }
    // No further claim follows the last sector, so it is synchronised here.
    return ff_sync_window(fs);
}
