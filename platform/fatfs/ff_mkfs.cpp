// Formatting: chooses FAT12, FAT16 or FAT32 and the cluster size from the volume size, lays out the
// reserved area, FATs and root directory, and optionally writes an MBR with one partition.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Cluster counts near the type limits are avoided: tools disagree by a few clusters there.
#define FAT12_MAX_CLUSTERS (4085 - 16)
// Counts from 4070 to 4100 fit neither FAT12 nor FAT16 here. A count of 4080 makes the planner try
// a larger cluster, or fail if the caller fixed the size.
#define FAT16_MIN_CLUSTERS (4085 + 16)
#define FAT16_MAX_CLUSTERS (65525 - 16)
#define FAT32_MIN_CLUSTERS (65525 + 16)
#define FAT32_MAX_CLUSTERS 0x0FFFFFF5

// A candidate layout. Sizes are in sectors, nclst is in clusters, and rsvd includes alignment
// padding.
typedef struct {
    BYTE type;
    DWORD csize;
    DWORD rsvd;
    DWORD fatsz;
    DWORD rootsects;
    DWORD nclst;
} layout_t;

static DWORD fat_sectors(BYTE type, DWORD nclst) {
    // The first two FAT entries belong to no cluster, hence the 2. For 4000 clusters FAT12 needs
    // 4002 entries of 12 bits, 6003 bytes or 12 sectors of 512; FAT16 needs 8004 bytes, 16
    // sectors.
    DWORD entries = nclst + 2;
    DWORD bytes = type == FS_FAT12 ? (entries * 3 + 1) / 2 : type == FS_FAT16 ? entries * 2 : entries * 4;
    return (bytes + SS - 1) / SS;
}

// Fills lay for a type and cluster size; false when the volume is too small for it.
static bool plan(layout_t *lay, BYTE type, DWORD csize, DWORD sz_vol, DWORD n_fat, DWORD n_root, DWORD align) {
    lay->type = type;
    lay->csize = csize;
    lay->rsvd = type == FS_FAT32 ? 32 : 1;
    if (lay->rsvd < align) {
        lay->rsvd = align;  // the boot sector alone in its erase block: the FAT's rewrites never touch it
    }
    lay->rootsects = type == FS_FAT32 ? 0 : n_root * SZDIRE / SS;
    // Keeps the unsigned subtraction below from wrapping on a tiny volume.
    if (lay->rsvd + lay->rootsects >= sz_vol) {
        return false;
    }
    // The FAT is sized for every cluster that could fit without it: never too small.
    DWORD guess = (sz_vol - lay->rsvd - lay->rootsects) / csize;
    lay->fatsz = fat_sectors(type, guess);
    DWORD sysect = lay->rsvd + n_fat * lay->fatsz + lay->rootsects;
    if (align > 1 && sysect % align != 0) {
        // Padding goes into the reserved area, which pushes the FATs back and starts the data area
        // on a multiple of align, counted from the volume's start. With align 8, reserved 8, one
        // FAT of 20 and a root of 32 the sum is 60, so reserved becomes 12 and data starts at 64.
        lay->rsvd += align - sysect % align;
        sysect += align - sysect % align;
    }
    if (sysect >= sz_vol) {
        return false;
    }
    lay->nclst = (sz_vol - sysect) / csize;
    return lay->nclst > 0;
}

static bool count_fits(BYTE type, DWORD nclst) {
    switch (type) {
        case FS_FAT12:
            return nclst <= FAT12_MAX_CLUSTERS;
        case FS_FAT16:
            return nclst >= FAT16_MIN_CLUSTERS && nclst <= FAT16_MAX_CLUSTERS;
        default:
            return nclst >= FAT32_MIN_CLUSTERS && nclst <= FAT32_MAX_CLUSTERS;
    }
}

// FAT12/16: the smallest cluster that keeps the count in FAT16 range, then the type by count.
static bool plan_fat16(layout_t *lay, DWORD au, DWORD sz_vol, DWORD n_fat, DWORD n_root, DWORD align) {
    // With a size given by the caller there is one attempt; otherwise the cluster doubles from 1
    // to 128 sectors until a plan fits.
    for (DWORD csize = au ? au : 1; csize <= 128; csize *= 2) {
        if (plan(lay, FS_FAT16, csize, sz_vol, n_fat, n_root, align) && lay->nclst <= FAT16_MAX_CLUSTERS) {
            // Drivers tell the type from the cluster count, and below 4085 it means FAT12. The
            // volume is planned again, since FAT12's smaller table frees sectors and can raise the
            // count: 2048 sectors with one FAT and 512 root entries give 2007 clusters as FAT16
            // and 2009 as FAT12.
            if (lay->nclst < 4085) {
                layout_t l12;
                if (plan(&l12, FS_FAT12, csize, sz_vol, n_fat, n_root, align) && count_fits(FS_FAT12, l12.nclst)) {
                    *lay = l12;
                    return true;
                }
            } else if (count_fits(FS_FAT16, lay->nclst)) {
                return true;
            }
        }
        if (au) {
            return false;
        }
    }
    return false;
}

static bool plan_fat32(layout_t *lay, DWORD au, DWORD sz_vol, DWORD n_fat, DWORD align) {
    DWORD csize = au;
    if (csize == 0) {
        // Starting size by volume sectors: 1,000,000 sectors get clusters of 8, about 125,000 of
        // them, well above the FAT32 minimum.
        csize = sz_vol <= 532480 ? 1 : sz_vol <= 16777216 ? 8 : sz_vol <= 33554432 ? 16 : sz_vol <= 67108864 ? 32 : 64;
    }
    for (;;) {
        if (plan(lay, FS_FAT32, csize, sz_vol, n_fat, 0, align) && count_fits(FS_FAT32, lay->nclst)) {
            return true;
        }
        if (au || csize == 1) {
            return false;
        }
        csize /= 2;  // too few clusters: smaller ones
    }
}

static FRESULT write_sectors(void *drv, const BYTE *buf, LBA_t sect, UINT n) {
    return disk_write(drv, buf, sect, n) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// Writes n sectors of zeros, the first one replaced by first when it is not NULL.
static FRESULT fill_zero(void *drv, BYTE *work, UINT work_sects, LBA_t sect, DWORD n, const BYTE *first) {
    // The whole buffer is cleared before first is copied in, so first must not point into work.
    // Later passes reuse the zeros: 100 sectors with room for 32 go out as 32, 32, 32 and 4.
    memset(work, 0, (size_t)work_sects * SS);
    while (n > 0) {
        UINT k = n < work_sects ? (UINT)n : work_sects;
        if (first != nullptr) {
            memcpy(work, first, SS);
        }
        FRESULT res = write_sectors(drv, work, sect, k);
        if (first != nullptr) {
            // The buffer's first sector must be zero again, or the next pass would repeat first in
            // the middle of the area.
            memset(work, 0, SS);
            first = nullptr;
        }
        if (res != FR_OK) {
            return res;
        }
        sect += k;
        n -= k;
    }
    return FR_OK;
}

static void build_boot_sector(BYTE *b, const layout_t *lay, LBA_t b_vol, DWORD sz_vol, DWORD n_fat, DWORD n_root,
                              DWORD serial) {
    memset(b, 0, SS);
    bool fat32 = lay->type == FS_FAT32;
    // A short jump to the boot code, counted from the end of its two bytes: 0x58 + 2 = 90 for
    // FAT32 and 0x3C + 2 = 62 for the others. Both equal ebr + 26 below, so the offsets have to
    // change together.
    b[0] = 0xEB;
    b[1] = fat32 ? 0x58 : 0x3C;
    b[2] = 0x90;
    memcpy(b + 3, "MSWIN4.1", 8);
    st_word(b + 11, SS);
    b[13] = (BYTE)lay->csize;
    st_word(b + 14, (WORD)lay->rsvd);
    b[16] = (BYTE)n_fat;
    st_word(b + 17, fat32 ? 0 : (WORD)n_root);
    // The sector count goes in the 16-bit field if it fits and in the 32-bit one otherwise; the
    // unused field stays 0, which tells readers to look at the other.
    if (sz_vol < 0x10000) {
        st_word(b + 19, (WORD)sz_vol);
    } else {
        st_dword(b + 32, sz_vol);
    }
    b[21] = 0xF8;
    // Zero here sends FAT32 readers to the 32-bit FAT size at offset 36.
    st_word(b + 22, fat32 ? 0 : (WORD)lay->fatsz);
    st_word(b + 24, 63);
    st_word(b + 26, 255);
    st_dword(b + 28, b_vol);
    UINT ebr;
    if (fat32) {
        st_dword(b + 36, lay->fatsz);
        st_dword(b + 44, 2);  // root directory cluster
        st_word(b + 48, 1);   // FSInfo
        st_word(b + 50, 6);   // backup boot sector
        ebr = 64;
    } else {
        ebr = 36;
    }
    b[ebr] = 0x80;
    // Signature announcing that the serial number, label and type text follow.
    b[ebr + 2] = 0x29;
    st_dword(b + ebr + 3, serial);
    memcpy(b + ebr + 7, "NO NAME    ", 11);
    memcpy(b + ebr + 18, fat32 ? "FAT32   " : lay->type == FS_FAT16 ? "FAT16   " : "FAT12   ", 8);
    // Boot code: tell the BIOS to try the next device (int 18h).
    UINT code = ebr + 26;
    b[code] = 0xCD;
    b[code + 1] = 0x18;
    st_word(b + 510, 0xAA55);
}

static void build_fsinfo(BYTE *b, DWORD free_clst) {
    memset(b, 0, SS);
    st_dword(b + 0, 0x41615252);
    st_dword(b + 484, 0x61417272);
    st_dword(b + 488, free_clst);
    st_dword(b + 492, 2);
    st_dword(b + 508, 0xAA550000);
}

// Checks the parameters and the drive, picks a layout, then writes the boot sector, FATs, root
// directory and, if wanted, the MBR. work needs room for at least one sector; a larger buffer
// means fewer disk writes. The volume is left unmounted.
FRESULT f_mkfs(FATFS *fs, const MKFS_PARM *opt, void *work, UINT len) {
    static const MKFS_PARM defaults = {FM_ANY, 0, 0, 0, 0, 0};
    if (fs == nullptr) {
        return FR_NOT_ENABLED;
    }
    if (opt == nullptr) {
        opt = &defaults;
    }
    if (work == nullptr || len < SS) {
        return FR_NOT_ENOUGH_CORE;
    }
    BYTE *buf = (BYTE *)work;
    UINT work_sects = len / SS;
    void *drv = fs->drv;
    // Drops the mounted state and cached sector before the disk changes, so no old sector is
    // flushed over the new volume. This precedes the parameter checks, so a refused call unmounts
    // the volume too.
    if (fs->fs_type != 0) {
        ff_lock_clear(fs);
    }
    fs->fs_type = 0;
    fs->wflag = 0;
    fs->winsect = NO_OFFSET;

    BYTE fmt = opt->fmt & (FM_FAT | FM_FAT32 | FM_SFD);
    if ((fmt & (FM_FAT | FM_FAT32)) == 0) {
        return FR_INVALID_PARAMETER;
    }
    DWORD n_fat = opt->n_fat == 0 ? 1 : opt->n_fat;
    DWORD n_root = opt->n_root == 0 ? 512 : opt->n_root;
    DWORD au = opt->au_size / SS;
    // Cluster size is given in bytes and must be a power of two sectors, at most 128; 0 leaves the
    // choice to the planner.
    if (n_fat > 2 || (opt->au_size != 0 && (opt->au_size % SS != 0 || au > 128 || (au & (au - 1)) != 0)) ||
        n_root > 0xFFF0) {
        return FR_INVALID_PARAMETER;
    }
    // Rounds the root up to whole sectors. With 16 entries per sector 500 becomes 512, and the
    // limit of 0xFFF0 is itself a multiple of 16, so the result still fits the 16-bit field.
    n_root = (n_root + SS / SZDIRE - 1) / (SS / SZDIRE) * (SS / SZDIRE);

    DSTATUS st = disk_initialize(drv);
    if (st & STA_NOINIT) {
        return FR_NOT_READY;
    }
    if (st & STA_PROTECT) {
        return FR_WRITE_PROTECTED;
    }
    WORD ss = SS;
    if (disk_ioctl(drv, GET_SECTOR_SIZE, &ss) == RES_OK && ss != SS) {
        return FR_DISK_ERR;
    }
    DWORD align = opt->align;
    // With no alignment requested, the driver's block size is used if it is a power of two up to
    // 32768. Otherwise 1 stands for no alignment.
    if (align == 0 && (disk_ioctl(drv, GET_BLOCK_SIZE, &align) != RES_OK || align == 0 || align > 32768 ||
                       (align & (align - 1)) != 0)) {
        align = 1;
    }
    LBA_t sz_drv = 0;
    if (disk_ioctl(drv, GET_SECTOR_COUNT, &sz_drv) != RES_OK) {
        return FR_DISK_ERR;
    }
    LBA_t b_vol, sz_vol;
    bool write_mbr = false;
    if (fs->part != 0) {
        // Format inside the existing partition.
        if (fs->part > 4) {
            return FR_INVALID_DRIVE;
        }
        if (disk_read(drv, buf, 0, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
        // Entries are 16 bytes each from offset 446, so partition 2 is at 462. The MBR is read but
        // not rewritten in this mode, and the entry keeps its type byte.
        const BYTE *pe = buf + 446 + 16 * (fs->part - 1);
        b_vol = ld_dword(pe + 8);
        sz_vol = ld_dword(pe + 12);
        // The size is compared with the space left after b_vol instead of adding the two, which
        // could wrap. The test b_vol >= sz_drv comes first to keep that subtraction valid.
        if (ld_word(buf + 510) != 0xAA55 || pe[4] == 0 || b_vol == 0 || sz_vol == 0 || b_vol >= sz_drv ||
            sz_vol > sz_drv - b_vol) {
            return FR_MKFS_ABORTED;
        }
    } else if (fmt & FM_SFD) {
        b_vol = 0;
        sz_vol = sz_drv;
    } else {
        b_vol = sz_drv >= 131072 ? 2048 : 63;
        if (sz_drv <= b_vol) {
            return FR_MKFS_ABORTED;
        }
        sz_vol = sz_drv - b_vol;
        write_mbr = true;
    }
    if (sz_vol < 128) {
        return FR_MKFS_ABORTED;
    }

    layout_t lay;
    bool ok = false;
    // FAT32 goes first when it is the one type allowed or the volume has at least 0x40000 sectors.
    // With both allowed, the other type is the fallback: 100,000 sectors try FAT12/16 first and
    // FAT32 if that fails.
    bool fat32_first = (fmt & FM_FAT32) && (!(fmt & FM_FAT) || sz_vol >= 0x40000);
    if (fat32_first) {
        ok = plan_fat32(&lay, au, sz_vol, n_fat, align);
    }
    if (!ok && (fmt & FM_FAT)) {
        ok = plan_fat16(&lay, au, sz_vol, n_fat, n_root, align);
    }
    if (!ok && !fat32_first && (fmt & FM_FAT32)) {
        ok = plan_fat32(&lay, au, sz_vol, n_fat, align);
    }
    if (!ok) {
        return FR_MKFS_ABORTED;
    }

    DWORD serial = opt->serial != 0 ? opt->serial : (get_fattime() ^ (sz_vol * 0x9E3779B9u));
    FRESULT res;
    // Reserved area: boot sector, then zeros (FAT32: FSInfo at 1, backups at 6 and 7).
    BYTE boot[SS];
    build_boot_sector(boot, &lay, b_vol, sz_vol, n_fat, n_root, serial);
    if ((res = fill_zero(drv, buf, work_sects, b_vol, lay.rsvd, boot)) != FR_OK) {
        return res;
    }
    if (lay.type == FS_FAT32) {
        // Comes after the zero fill, which would erase these copies. FAT32 reserves at least 32
        // sectors, so sectors 1, 6 and 7 lie inside the reserved area.
        if ((res = write_sectors(drv, boot, b_vol + 6, 1)) != FR_OK) {
            return res;
        }
        BYTE fsinfo[SS];
        // One cluster fewer than the total is free, because the root directory occupies cluster 2.
        build_fsinfo(fsinfo, lay.nclst - 1);
        if ((res = write_sectors(drv, fsinfo, b_vol + 1, 1)) != FR_OK ||
            (res = write_sectors(drv, fsinfo, b_vol + 7, 1)) != FR_OK) {
            return res;
        }
    }
    // FATs: media byte and end marks in the first entries (FAT32: the root directory's cluster too).
    BYTE fat0[SS];
    memset(fat0, 0, SS);
    if (lay.type == FS_FAT12) {
        // Two packed 12-bit entries, 0xFF8 and 0xFFF, in three bytes.
        fat0[0] = 0xF8;
        fat0[1] = 0xFF;
        fat0[2] = 0xFF;
    } else if (lay.type == FS_FAT16) {
        st_dword(fat0, 0xFFFFFFF8);
    } else {
        st_dword(fat0 + 0, 0x0FFFFFF8);
        st_dword(fat0 + 4, 0x0FFFFFFF);
        st_dword(fat0 + 8, 0x0FFFFFFF);
    }
    LBA_t sect = b_vol + lay.rsvd;
    for (DWORD i = 0; i < n_fat; i++) {
        if ((res = fill_zero(drv, buf, work_sects, sect, lay.fatsz, fat0)) != FR_OK) {
            return res;
        }
        // After the last FAT, sect points at the root directory, or at cluster 2 on FAT32; the
        // fill below depends on that.
        sect += lay.fatsz;
    }
    // Root directory: the fixed area, or FAT32's first cluster.
    DWORD root_sects = lay.type == FS_FAT32 ? lay.csize : lay.rootsects;
    if ((res = fill_zero(drv, buf, work_sects, sect, root_sects, nullptr)) != FR_OK) {
        return res;
    }
    // Written last, so a failure before this point leaves the old sector 0 in place. The work
    // buffer can be reused because the volume's areas are already on disk.
    if (write_mbr) {
        BYTE *mbr = buf;
        memset(mbr, 0, SS);
        BYTE *pe = mbr + 446;
        BYTE sys;
        if (lay.type == FS_FAT32) {
            sys = 0x0C;
        } else if (sz_vol >= 0x10000) {
            sys = 0x06;
        } else {
            sys = lay.type == FS_FAT16 ? 0x04 : 0x01;
        }
        pe[1] = 0xFE;  // CHS fields unused: the maximum values send readers to the LBA fields
        pe[2] = 0xFF;
        pe[3] = 0xFF;
        pe[4] = sys;
        pe[5] = 0xFE;
        pe[6] = 0xFF;
        pe[7] = 0xFF;
        st_dword(pe + 8, b_vol);
        st_dword(pe + 12, sz_vol);
        st_word(mbr + 510, 0xAA55);
        if ((res = write_sectors(drv, mbr, 0, 1)) != FR_OK) {
            return res;
        }
    }
    // Success is reported after the driver has confirmed the flush of its pending writes.
    return disk_ioctl(drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}
