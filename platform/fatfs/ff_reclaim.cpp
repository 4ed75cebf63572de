// Recovery at the mount of a volume whose dirty flag was left set: the second FAT made equal to the first
// and lost clusters (allocated, reached by no entry) freed. Anything unexpected leaves the volume untouched.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

#define CLUSTERS_PER_PASS (SS * 8)  // one sector-sized bitmap on the stack per pass
#define MAX_RECLAIM_DEPTH 16        // deeper trees are left to a PC's checker
// Each pass walks the whole tree: larger volumes (big SD cards) are left to a PC's checker too.
#define MAX_RECLAIM_PASSES 32

typedef struct {
    FATFS *fs;
    DWORD first;  // the pass covers clusters first .. first + CLUSTERS_PER_PASS - 1
    BYTE reached[SS];
} reclaim_pass_t;

// Marks the chain from clst as reached. A chain that runs into a free cluster, out of range or into a
// cluster already reached (a cross-link or a loop) means damage this code does not repair.
static FRESULT mark_chain(reclaim_pass_t *p, DWORD clst) {
    FATFS *fs = p->fs;
    for (DWORD steps = 0; steps < fs->n_fatent; steps++) {
        if (clst < 2 || clst >= fs->n_fatent) {
            return FR_INT_ERR;
        }
        if (clst - p->first < CLUSTERS_PER_PASS) {
            DWORD bit = clst - p->first;
            if (p->reached[bit / 8] & (1 << (bit % 8))) {
                return FR_INT_ERR;
            }
            p->reached[bit / 8] |= (BYTE)(1 << (bit % 8));
        }
        DWORD next = ff_get_fat(fs, clst);
        if (next == 0xFFFFFFFF) {
            return FR_DISK_ERR;
        }
        if (next < 2) {
            return FR_INT_ERR;
        }
        if (next >= fs->n_fatent) {
            return FR_OK;  // end of chain
        }
        clst = next;
    }
    return FR_INT_ERR;
}

// Marks everything the directory starting at sclust (0: the root) reaches. Every slot is looked at, also
// past an end mark, so that nothing a checker might count as used is freed.
static FRESULT mark_directory(reclaim_pass_t *p, DWORD sclust, int depth) {
    FATFS *fs = p->fs;
    if (depth > MAX_RECLAIM_DEPTH) {
        return FR_INT_ERR;
    }
    DIR d;
    d.obj.fs = fs;
    d.obj.sclust = sclust;
    FRESULT res = ff_dir_sdi(&d, 0);
    while (res == FR_OK) {
        if ((res = ff_move_window(fs, d.sect)) != FR_OK) {
            return res;
        }
        const BYTE *e = ff_dir_entry(&d);
        BYTE attr = e[DIR_Attr] & AM_MASK;
        if (e[DIR_Name] != 0 && e[DIR_Name] != DDEM && e[DIR_Name] != '.' && attr != AM_LFN && !(attr & AM_VOL)) {
            DWORD cl = ff_ld_clust(fs, e);
            if (cl != 0) {
                if ((res = mark_chain(p, cl)) != FR_OK) {
                    return res;
                }
                if ((attr & AM_DIR) && (res = mark_directory(p, cl, depth + 1)) != FR_OK) {
                    return res;
                }
            }
        }
        res = ff_dir_next(&d, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

static bool is_bad_cluster_mark(const FATFS *fs, DWORD v) {
    return v == (fs->fs_type == FS_FAT12 ? 0xFF7u : fs->fs_type == FS_FAT16 ? 0xFFF7u : 0x0FFFFFF7u);
}

// A reset between the two copies of a FAT sector leaves the second one behind: the first is written first.
static FRESULT mirror_fat(FATFS *fs, BYTE *buf) {
    if (fs->n_fats != 2) {
        return FR_OK;
    }
    for (DWORD i = 0; i < fs->fsize; i++) {
        FRESULT res = ff_move_window(fs, fs->fatbase + i);
        if (res != FR_OK) {
            return res;
        }
        if (disk_read(fs->drv, buf, fs->fatbase + fs->fsize + i, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
        if (memcmp(buf, fs->win, SS) != 0 && disk_write(fs->drv, fs->win, fs->fatbase + fs->fsize + i, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
    }
    return FR_OK;
}

static FRESULT reclaim(FATFS *fs) {
    reclaim_pass_t p;
    p.fs = fs;
    FRESULT res = FR_OK;
    DWORD free_count = 0;
    // The first pass's walk covers the whole tree, so damage is found before anything is written.
    for (p.first = 2; p.first < fs->n_fatent; p.first += CLUSTERS_PER_PASS) {
        memset(p.reached, 0, sizeof p.reached);
        if (fs->fs_type == FS_FAT32 && (res = mark_chain(&p, fs->dirbase)) != FR_OK) {
            break;
        }
        if ((res = mark_directory(&p, 0, 0)) != FR_OK) {
            break;
        }
        for (DWORD bit = 0; bit < CLUSTERS_PER_PASS && p.first + bit < fs->n_fatent; bit++) {
            DWORD clst = p.first + bit;
            DWORD v = ff_get_fat(fs, clst);
            if (v == 0xFFFFFFFF) {
                res = FR_DISK_ERR;
                break;
            }
            bool reached = (p.reached[bit / 8] >> (bit % 8)) & 1;
            if (v != 0 && !reached && !is_bad_cluster_mark(fs, v)) {
                if ((res = ff_put_fat(fs, clst, 0)) != FR_OK) {
                    break;
                }
                v = 0;
            }
            free_count += v == 0;
        }
        if (res != FR_OK) {
            break;
        }
    }
    if (res != FR_OK || (res = ff_sync_window(fs)) != FR_OK || (res = mirror_fat(fs, p.reached)) != FR_OK) {
        return res;
    }
    fs->free_clst = free_count;
    fs->fsi_flag |= 1;
    fs->dirty = DIRTY_ON_MEDIA;
    return ff_sync_fs(fs);  // clears the flag: no file is open for writing
}

void ff_reclaim_lost_clusters(FATFS *fs) {
    if (!(fs->dirty & DIRTY_LOST_CLUSTERS) || (disk_status(fs->drv) & STA_PROTECT) || ff_lock_writers(fs)) {
        return;
    }
    if (fs->n_fatent - 2 > MAX_RECLAIM_PASSES * CLUSTERS_PER_PASS || reclaim(fs) != FR_OK) {
        // What was written stays written (only lost clusters were freed); the window's rest is dropped.
        fs->winsect = NO_OFFSET;
        fs->wflag = 0;
        fs->dirty = DIRTY_ON_MEDIA | DIRTY_UNREPAIRED;
    }
}
