// Files: open (with create, truncate and append), read, write, seek (growing a file opened for writing,
// with the gap zeroed; the cluster link map for fast seeks), truncate, sync and close.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Moves bytes between the caller's buffer and a file's cluster chain, and keeps the file's
// directory entry in step. f_open resolves the path, creates or empties the entry if asked, takes
// a lock slot and fills the FIL. Reads and writes then send whole sectors straight to the disk and
// partial ones through the volume's single shared window. Both rely on one convention kept by the
// seek code: at a cluster boundary fp->clust still names the cluster before the pointer. Size and
// start cluster change in memory first and reach the directory entry in f_sync, so a written file
// has to be synced or closed.
static const BYTE zero_sector[SS] = {};

// Makes an error stick: check_open_file returns fp->err from then on, so reads, writes, seeks and
// truncation fail until the file is opened again. f_sync and f_close do not look at it, so the
// entry can still be written and the lock released.
static FRESULT abort_file(FIL *fp, FRESULT res) {
    fp->err = (BYTE)res;
    return res;
}

// Cluster holding byte ofs, from the link map; 0 when the map does not reach it.
static DWORD clmt_clust(FIL *fp, FSIZE_t ofs) {
    // The first word is the table's size; after it come pairs of run length and first cluster,
    // ended by a zero length. With runs of 3 clusters from 10 and 2 from 50, cluster index 4 skips
    // the first run (4 - 3 = 1) and gives 50 + 1 = 51.
    const DWORD *tbl = fp->cltbl + 1;
    DWORD cl = ofs / SS / fp->obj.fs->csize;
    for (;;) {
        DWORD ncl = *tbl++;
        if (ncl == 0) {
            return 0;
        }
        if (cl < ncl) {
            break;
        }
        cl -= ncl;
        tbl++;
    }
    return cl + *tbl;
}

// The entry of a file whose content is being replaced: created now, empty, archive only.
static void start_new_content(FATFS *fs, BYTE *e) {
    DWORD tm = get_fattime();
    st_dword(e + DIR_CrtTime, tm);
    st_dword(e + DIR_ModTime, tm);
    st_word(e + DIR_LstAccDate, (WORD)(tm >> 16));
    e[DIR_CrtTime10] = 0;
    e[DIR_Attr] = AM_ARC;
    ff_st_clust(fs, e, 0);
    st_dword(e + DIR_FileSize, 0);
    fs->wflag = 1;
}

// Frees the content a truncating open replaced, once the entry no longer names it on the media.
static FRESULT free_old_content(FIL *fp) {
    DWORD cl = fp->old_sclust;
    fp->old_sclust = 0;  // freed at most once, even when freeing fails half way (the rest is lost clusters)
    return ff_remove_chain(fp->obj.fs, cl, 0);
}

// For a volume too full to hold the old and the new content at once: the entry is emptied and
// synchronised, then the old content freed, so the write can go on (that file is then no longer old or new
// after a reset, as with any in-place write).
static FRESULT give_up_old_content(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    FRESULT res = ff_mark_dirty(fs);  // from the sync on, the old chain is reached by nothing
    if (res == FR_OK) {
        res = ff_move_window(fs, fp->dir_sect);
    }
    if (res != FR_OK) {
        return res;
    }
    start_new_content(fs, fs->win + fp->dir_ofs);
    if ((res = ff_sync_fs(fs)) != FR_OK) {
        return res;
    }
    return free_old_content(fp);
}

FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    if (fp == nullptr) {
        return FR_INVALID_OBJECT;
    }
    fp->obj.fs = nullptr;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_APPEND;
    bool wants_write = (mode & ~FA_READ) != 0;
    FRESULT res = ff_find_volume(fs, wants_write);
    if (res != FR_OK) {
        return res;
    }
    DIR dj;
    dj.obj.fs = fs;
    DWORD old_sclust = 0;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK) {
        if (dj.fn[NSFLAG] & NS_NONAME) {
            res = FR_INVALID_NAME;
        } else {
            res = ff_lock_check(fs, dj.obj.sclust, dj.dptr, wants_write ? 1 : 0);
        }
    }
    if (mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW)) {
        if (res == FR_NO_FILE) {
            res = ff_lock_check(fs, 0, NO_OFFSET - 1, 1);  // a free slot for the new file
            if (res == FR_OK) {
                res = ff_dir_register(&dj);
            }
            mode |= FA_CREATE_ALWAYS;
        } else if (res == FR_OK) {
            BYTE attr = ff_dir_entry(&dj)[DIR_Attr];
            if (attr & (AM_RDO | AM_DIR)) {
                res = FR_DENIED;
            } else if (mode & FA_CREATE_NEW) {
                res = FR_EXIST;
            }
        }
        if (res == FR_OK && (mode & FA_CREATE_ALWAYS)) {
            res = ff_move_window(fs, dj.sect);
            if (res == FR_OK) {
                BYTE *e = ff_dir_entry(&dj);
                old_sclust = ff_ld_clust(fs, e);
                if (old_sclust == 0) {
                    start_new_content(fs, e);
                } else if (old_sclust < 2 || old_sclust >= fs->n_fatent) {
                    old_sclust = 0;  // a broken start cluster: nothing to keep or free
                }
                // An entry with content keeps it until the new content is committed (f_sync).
            }
            mode |= FA_MODIFIED;
        }
    } else if (res == FR_OK) {
        BYTE attr = ff_dir_entry(&dj)[DIR_Attr];
        if (attr & AM_DIR) {
            res = FR_NO_FILE;
        } else if ((mode & FA_WRITE) && (attr & AM_RDO)) {
            res = FR_DENIED;
        }
    }
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = ff_dir_entry(&dj);
    fp->obj.fs = fs;
    fp->obj.id = fs->id;
    fp->obj.attr = e[DIR_Attr];
    fp->obj.sclust = ff_ld_clust(fs, e);
    fp->obj.objsize = ld_dword(e + DIR_FileSize);
    fp->dir_sect = dj.sect;
    fp->dir_ofs = dj.dptr % SS;
    fp->dir_clust = dj.obj.sclust;
    fp->dir_ptr = dj.dptr;
    fp->flag = mode;
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->cltbl = nullptr;
    fp->old_sclust = old_sclust;
    if (old_sclust != 0) {
        fp->obj.attr = AM_ARC;
        fp->obj.sclust = 0;
        fp->obj.objsize = 0;
    }
    if (fp->obj.sclust != 0 && (fp->obj.sclust < 2 || fp->obj.sclust >= fs->n_fatent)) {
        fp->obj.fs = nullptr;
        return FR_INT_ERR;
    }
    fp->lockid = ff_lock_inc(fs, dj.obj.sclust, dj.dptr, wants_write ? 1 : 0);
    if (fp->lockid == 0) {
        fp->obj.fs = nullptr;
        return FR_INT_ERR;
    }
    if ((mode & FA_OPEN_APPEND & ~FA_OPEN_ALWAYS) && fp->obj.objsize > 0) {
        res = f_lseek(fp, fp->obj.objsize);
        if (res != FR_OK) {
            ff_lock_dec(fp->lockid);
            fp->obj.fs = nullptr;
        }
    }
    return res;
}

// The checks every operation on an open file starts with: a valid object, no earlier hard error, the access
// the operation needs (FA_READ, FA_WRITE or 0), and for writing a volume that is not write-protected.
static FRESULT check_open_file(FIL *fp, FATFS **fs, BYTE access) {
    FRESULT res = ff_validate(&fp->obj, fs);
    if (res != FR_OK) {
        return res;
    }
    if (fp->err != FR_OK) {
        return (FRESULT)fp->err;
    }
    // All requested bits must be present. An access of 0, as f_lseek passes, always gets through.
    if ((fp->flag & access) != access) {
        return FR_DENIED;
    }
    if ((access & FA_WRITE) && (disk_status((*fs)->drv) & STA_PROTECT)) {
        return FR_WRITE_PROTECTED;
    }
    return FR_OK;
}

// Reads and writes go a cluster's sectors at a time. The sector at the file position (sector csect of the
// current cluster) in *sect, and as many whole sectors of `bytes` as fit from there to the cluster's end moved
// straight between buf and the medium, with the window kept in step; *moved is 0 when less than a sector
// is left to move.
static FRESULT transfer_sectors(FATFS *fs, const FIL *fp, UINT csect, BYTE *buf, UINT bytes, bool write,
                                LBA_t *sect, UINT *moved) {
    *moved = 0;
    *sect = ff_clst2sect(fs, fp->clust);
    if (*sect == 0) {
        return FR_INT_ERR;  // not a data cluster
    }
    *sect += csect;
    UINT cc = bytes / SS;
    if (csect + cc > fs->csize) {
        cc = fs->csize - csect;
    }
    if (cc == 0) {
        return FR_OK;
    }
    if ((write ? disk_write(fs->drv, buf, *sect, cc) : disk_read(fs->drv, buf, *sect, cc)) != RES_OK) {
        return FR_DISK_ERR;
    }
    if (fs->winsect - *sect < cc) {
        BYTE *over_window = buf + (fs->winsect - *sect) * SS;
        if (write) {
            memcpy(fs->win, over_window, SS);  // the window now holds what the medium does
            fs->wflag = 0;
        } else if (fs->wflag) {
            memcpy(over_window, fs->win, SS);  // the window holds newer contents than the medium
        }
    }
    *moved = SS * cc;
    return FR_OK;
}

// The file's current sector in the window for a part-sector transfer: the offset of the position in it and
// in *part how many of `bytes` fall in this sector.
static FRESULT window_part(FATFS *fs, const FIL *fp, UINT bytes, UINT *ofs, UINT *part) {
    FRESULT res = ff_move_window(fs, fp->sect);
    if (res != FR_OK) {
        return res;
    }
    *ofs = fp->fptr % SS;
    *part = SS - *ofs < bytes ? SS - *ofs : bytes;
    return FR_OK;
}

FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br) {
    *br = 0;
    FATFS *fs;
    FRESULT res = check_open_file(fp, &fs, FA_READ);
    if (res != FR_OK) {
        return res;
    }
    BYTE *rbuff = (BYTE *)buff;
    FSIZE_t remain = fp->obj.objsize - fp->fptr;
    if (fp->fptr > fp->obj.objsize) {
        remain = 0;
    }
    if (btr > remain) {
        btr = remain;
    }
    while (btr > 0) {
        UINT rcnt = 0;  // whole sectors straight into the buffer, else a part through the window
        if (fp->fptr % SS == 0) {
            UINT csect = (fp->fptr / SS) & (fs->csize - 1);
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                } else if (fp->cltbl != nullptr) {
                    clst = clmt_clust(fp, fp->fptr);
                } else {
                    clst = ff_get_fat(fs, fp->clust);
                }
                if (clst < 2 || clst >= fs->n_fatent) {
                    // The chain ends before the size does.
                    return abort_file(fp, clst == 0xFFFFFFFF ? FR_DISK_ERR : FR_INT_ERR);
                }
                fp->clust = clst;
            }
            LBA_t sect;
            if ((res = transfer_sectors(fs, fp, csect, rbuff, btr, false, &sect, &rcnt)) != FR_OK) {
                return abort_file(fp, res);
            }
            if (rcnt == 0) {
                fp->sect = sect;
            }
        }
        if (rcnt == 0) {
            UINT ofs;
            if ((res = window_part(fs, fp, btr, &ofs, &rcnt)) != FR_OK) {
                return abort_file(fp, res);
            }
            memcpy(rbuff, fs->win + ofs, rcnt);
        }
        rbuff += rcnt;
        fp->fptr += rcnt;
        *br += rcnt;
        btr -= rcnt;
    }
    return FR_OK;
}

// The cluster the write at fp->fptr (a cluster boundary) goes to, extending the chain as needed; 0 when
// the volume is full.
static DWORD next_cluster_for_writing(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    if (fp->fptr == 0 && fp->obj.sclust != 0) {
        return fp->obj.sclust;
    }
    DWORD prev = fp->fptr == 0 ? 0 : fp->clust;
    DWORD clst = ff_create_chain(fs, prev);
    if (clst == 0 && fp->old_sclust != 0) {
        FRESULT res = give_up_old_content(fp);
        if (res != FR_OK) {
            return res == FR_DISK_ERR ? 0xFFFFFFFF : 1;
        }
        clst = ff_create_chain(fs, prev);
    }
    return clst;
}

FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw) {
    *bw = 0;
    FATFS *fs;
    FRESULT res = check_open_file(fp, &fs, FA_WRITE);
    if (res != FR_OK) {
        return res;
    }
    const BYTE *wbuff = (const BYTE *)buff;
    if ((FSIZE_t)(fp->fptr + btw) < fp->fptr) {
        btw = (UINT)(0xFFFFFFFF - fp->fptr);  // a FAT file is smaller than 4 GiB
    }
    while (btw > 0) {
        UINT wcnt = 0;  // whole sectors straight from the buffer, else a part through the window
        if (fp->fptr % SS == 0) {
            UINT csect = (fp->fptr / SS) & (fs->csize - 1);
            if (csect == 0) {
                DWORD clst = 0;
                if (fp->cltbl != nullptr && fp->fptr != 0) {
                    clst = clmt_clust(fp, fp->fptr);
                }
                if (clst == 0) {
                    clst = next_cluster_for_writing(fp);
                }
                if (clst == 0) {
                    break;  // the volume is full
                }
                if (clst == 1 || clst == 0xFFFFFFFF) {
                    return abort_file(fp, ff_chain_error(fs, clst));
                }
                fp->clust = clst;
                if (fp->obj.sclust == 0) {
                    fp->obj.sclust = clst;
                }
                fp->flag |= FA_MODIFIED;
            }
            LBA_t sect;
            if ((res = transfer_sectors(fs, fp, csect, (BYTE *)wbuff, btw, true, &sect, &wcnt)) != FR_OK) {
                return abort_file(fp, res);
            }
            if (wcnt == 0) {
                // A sector wholly past the end holds nothing worth reading.
                res = fp->fptr >= fp->obj.objsize ? ff_claim_window(fs, sect) : ff_move_window(fs, sect);
                if (res != FR_OK) {
                    return abort_file(fp, res);
                }
                fp->sect = sect;
            }
        }
        if (wcnt == 0) {
            UINT ofs;
            if ((res = window_part(fs, fp, btw, &ofs, &wcnt)) != FR_OK) {
                return abort_file(fp, res);
            }
            memcpy(fs->win + ofs, wbuff, wcnt);
            fs->wflag = 1;
        }
        wbuff += wcnt;
        fp->fptr += wcnt;
        *bw += wcnt;
        btw -= wcnt;
        if (fp->fptr > fp->obj.objsize) {
            fp->obj.objsize = fp->fptr;
        }
        fp->flag |= FA_MODIFIED;
    }
    return FR_OK;
}

FRESULT f_sync(FIL *fp) {
    FATFS *fs;
    FRESULT res = ff_validate(&fp->obj, &fs);
    if (res != FR_OK || !(fp->flag & FA_MODIFIED)) {
        return res;
    }
    // Once the entry is on the media, the old chain is reached by nothing until it is freed.
    if (fp->old_sclust != 0 && (res = ff_mark_dirty(fs)) != FR_OK) {
        return res;
    }
    if ((res = ff_move_window(fs, fp->dir_sect)) != FR_OK) {
        return res;
    }
    // The new chain and data are on their way to the media already; the entry, one sector, follows them
    // and commits the content. What it replaced is freed only once that is synchronised.
    BYTE *e = fs->win + fp->dir_ofs;
    if (fp->old_sclust != 0) {
        start_new_content(fs, e);
    }
    DWORD tm = get_fattime();
    e[DIR_Attr] |= AM_ARC;
    ff_st_clust(fs, e, fp->obj.sclust);
    st_dword(e + DIR_FileSize, fp->obj.objsize);
    st_dword(e + DIR_ModTime, tm);
    st_word(e + DIR_LstAccDate, (WORD)(tm >> 16));
    fs->wflag = 1;
    res = ff_sync_fs(fs);
    if (res == FR_OK && fp->old_sclust != 0) {
        res = free_old_content(fp);
        if (res == FR_OK) {
            res = ff_sync_fs(fs);
        }
    }
    if (res == FR_OK) {
        fp->flag &= (BYTE)~FA_MODIFIED;
    }
    return res;
}

FRESULT f_close(FIL *fp) {
    FRESULT res = FR_OK;
    if (fp->flag & FA_WRITE) {
        res = f_sync(fp);
    }
    FATFS *fs;
    FRESULT vres = ff_validate(&fp->obj, &fs);
    if (vres != FR_OK) {
        return vres;
    }
    // The object is released even when the final sync failed: nobody would close it again.
    ff_lock_dec(fp->lockid);
    fp->obj.fs = nullptr;
    if (res == FR_OK && (fp->flag & FA_WRITE) && fs->dirty == DIRTY_ON_MEDIA) {
        res = ff_sync_fs(fs);  // the last writer gone, the volume is marked clean
    }
    return res;
}

// The caller puts the table's capacity in its first word; on return that word holds the size
// needed, 2 plus 2 per run. Clusters 10, 11, 12, 50, 51 give 6, 3, 10, 2, 50, 0. If the capacity
// is too small the size is still reported, with FR_NOT_ENOUGH_CORE.
static FRESULT build_link_map(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    DWORD *tbl = fp->cltbl;
    DWORD tlen = *tbl++;
    DWORD ulen = 2;
    DWORD cl = fp->obj.sclust;
    DWORD steps = 0;
    if (cl != 0) {
        do {
            DWORD tcl = cl, ncl = 0, pcl;
            ulen += 2;
            do {
                pcl = cl;
                ncl++;
                cl = ff_get_fat(fs, cl);
                if (cl == 0xFFFFFFFF) {
                    return abort_file(fp, FR_DISK_ERR);
                }
                // The step count ends the walk on a chain that loops back on itself, which would
                // otherwise never reach an end mark.
                if (cl <= 1 || ++steps > fs->n_fatent) {
                    return abort_file(fp, FR_INT_ERR);
                }
            } while (cl == pcl + 1);
            // Runs that no longer fit are counted but not stored, so the reported size covers the
            // whole file.
            if (ulen <= tlen) {
                *tbl++ = ncl;
                *tbl++ = tcl;
            }
        } while (cl < fs->n_fatent);
    }
    *fp->cltbl = ulen;
    if (ulen > tlen) {
        return FR_NOT_ENOUGH_CORE;
    }
    *tbl = 0;
    return FR_OK;
}

// Moves the file pointer within the existing chain.
static FRESULT seek_in_chain(FIL *fp, FSIZE_t ofs) {
    FATFS *fs = fp->obj.fs;
    if (ofs == 0) {
        fp->fptr = 0;
        fp->clust = 0;
        fp->sect = 0;
        return FR_OK;
    }
    DWORD bcs = (DWORD)fs->csize * SS;
    // The cluster of the last byte before ofs, which keeps the convention that reads and writes
    // expect at a boundary. With 2048-byte clusters, offset 2048 gives index 0 and offset 2049
    // gives index 1.
    DWORD target = (ofs - 1) / bcs;
    DWORD idx;
    DWORD clst;
    if (fp->cltbl != nullptr) {
        clst = clmt_clust(fp, ofs - 1);
        idx = target;
        if (clst == 0) {
            return abort_file(fp, FR_INT_ERR);
        }
    } else if (fp->fptr > 0 && fp->clust >= 2 && target >= (fp->fptr - 1) / bcs) {
        // A forward seek continues from the current cluster. FAT chains link one way, so a
        // backward seek without a map starts over at the first cluster.
        idx = (fp->fptr - 1) / bcs;
        clst = fp->clust;
    } else {
        idx = 0;
        clst = fp->obj.sclust;
    }
    if (clst < 2 || clst >= fs->n_fatent) {
        return abort_file(fp, FR_INT_ERR);
    }
    while (idx < target) {
        clst = ff_get_fat(fs, clst);
        if (clst < 2 || clst >= fs->n_fatent) {
            return abort_file(fp, clst == 0xFFFFFFFF ? FR_DISK_ERR : FR_INT_ERR);
        }
        idx++;
    }
    // The position changes once the walk has succeeded. On a sector boundary fp->sect needs no
    // update, since the next read or write works it out anew.
    fp->clust = clst;
    fp->fptr = ofs;
    if (ofs % SS != 0) {
        LBA_t sect = ff_clst2sect(fs, clst);
        if (sect == 0) {
            return abort_file(fp, FR_INT_ERR);
        }
        fp->sect = sect + ((ofs / SS) & (fs->csize - 1));
    }
    return FR_OK;
}

// Offsets within the file move the pointer, and larger ones grow a file opened for writing. A
// read-only file, or one with a link map, stops at its end instead and returns FR_OK, so callers
// check fptr to see where they landed.
FRESULT f_lseek(FIL *fp, FSIZE_t ofs) {
    FATFS *fs;
    FRESULT res = check_open_file(fp, &fs, 0);
    if (res != FR_OK) {
        return res;
    }
    if (fp->cltbl != nullptr && ofs == CREATE_LINKMAP) {
        return build_link_map(fp);
    }
    if (ofs <= fp->obj.objsize) {
        return seek_in_chain(fp, ofs);
    }
    if (!(fp->flag & FA_WRITE) || fp->cltbl != nullptr) {
        return seek_in_chain(fp, fp->obj.objsize);
    }
    // Growing the file: the new bytes read as zeros, never as old contents of reused clusters.
    if ((res = seek_in_chain(fp, fp->obj.objsize)) != FR_OK) {
        return res;
    }
    while (fp->fptr < ofs) {
        FSIZE_t gap = ofs - fp->fptr;
        UINT chunk = gap > SS ? SS : (UINT)gap;
        UINT bw;
        // Going through f_write allocates the clusters and raises the size along the way.
        if ((res = f_write(fp, zero_sector, chunk, &bw)) != FR_OK) {
            return res;
        }
        if (bw < chunk) {
            break;  // the volume is full: the pointer stays at the new end
        }
    }
    return FR_OK;
}

FRESULT f_truncate(FIL *fp) {
    FATFS *fs;
    FRESULT res = check_open_file(fp, &fs, FA_WRITE);
    if (res != FR_OK) {
        return res;
    }
    if (fp->fptr >= fp->obj.objsize) {
        return FR_OK;
    }
    if (fp->fptr == 0) {
        // Emptied like a truncating open: the entry may still name the chain on the media.
        if (fp->old_sclust == 0) {
            fp->old_sclust = fp->obj.sclust;
        } else if (fp->obj.sclust != 0) {
            res = ff_remove_chain(fs, fp->obj.sclust, 0);  // never committed
        }
        fp->obj.sclust = 0;
    } else {
        DWORD ncl = ff_get_fat(fs, fp->clust);
        if (ncl == 0xFFFFFFFF) {
            res = FR_DISK_ERR;
        } else if (ncl < 2) {
            res = FR_INT_ERR;
        } else if (ncl < fs->n_fatent) {
            res = ff_remove_chain(fs, ncl, fp->clust);
        }
    }
    if (res != FR_OK) {
        return abort_file(fp, res);
    }
    fp->obj.objsize = fp->fptr;
    fp->flag |= FA_MODIFIED;
    return FR_OK;
}
