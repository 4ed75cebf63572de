// Volumes: the sector window, finding and checking the boot sector (whole device or an MBR partition),
// mounting, FSInfo, free space and the volume label.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Finds and mounts a FAT volume and manages the one-sector window through which its structures are
// read and changed. ff_find_volume calls mount_volume when needed; that looks for a boot sector
// with check_fs, leaves it in the window for load_bpb to work out the layout, and then starts the
// reclaiming of lost clusters. Changes are made in win with wflag set and reach the media when the
// window moves or is synchronised. The counter here gives each mount a new id, which ff_validate
// compares so that objects opened under an earlier mount are refused.
static WORD mount_generation;

FRESULT ff_sync_window(FATFS *fs) {
    if (!fs->wflag) {
        return FR_OK;
    }
    if (disk_write(fs->drv, fs->win, fs->winsect, 1) != RES_OK) {
        return FR_DISK_ERR;
    }
    fs->wflag = 0;
    // The second FAT mirrors the first.
    if (fs->n_fats == 2 && fs->winsect - fs->fatbase < fs->fsize) {
        // The difference is unsigned, so only sectors inside the first FAT get here: with fatbase
        // 32 and fsize 200, sector 40 is copied to 240, while sector 31 wraps round and is left
        // alone.
        if (disk_write(fs->drv, fs->win, fs->winsect + fs->fsize, 1) != RES_OK) {
            return FR_DISK_ERR;
        }
    }
    return FR_OK;
}

FRESULT ff_move_window(FATFS *fs, LBA_t sect) {
    if (sect == fs->winsect) {
        return FR_OK;
    }
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    if (disk_read(fs->drv, fs->win, sect, 1) != RES_OK) {
        fs->winsect = NO_OFFSET;
        return FR_DISK_ERR;
    }
    fs->winsect = sect;
    return FR_OK;
}

// The window is not marked changed here: the caller fills it and sets wflag, or nothing is
// written.
FRESULT ff_claim_window(FATFS *fs, LBA_t sect) {
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    memset(fs->win, 0, SS);
    fs->winsect = sect;
    return FR_OK;
}

// Sets or clears the boot sector's dirty flag; the sector goes to the media at once, so that the flag is
// set there before any change it covers and cleared only after all of them.
static FRESULT put_dirty_flag(FATFS *fs, bool on) {
    if (fs->state_ofs == 0) {
        return FR_OK;
    }
    // This can move the window, so pointers into it taken before ff_mark_dirty or ff_sync_fs may
    // no longer hold.
    FRESULT res = ff_move_window(fs, fs->volbase);
    if (res != FR_OK) {
        return res;
    }
    BYTE *state = fs->win + fs->state_ofs;
    BYTE v = on ? (BYTE)(*state | 1) : (BYTE)(*state & ~1);
    if (v != *state) {
        *state = v;
        fs->wflag = 1;
    }
    if ((res = ff_sync_window(fs)) == FR_OK) {
        // Setting keeps the other bits, clearing drops them all. ff_sync_fs clears only when
        // DIRTY_ON_MEDIA stands alone, so a volume awaiting repair keeps its flag.
        fs->dirty = on ? (BYTE)(fs->dirty | DIRTY_ON_MEDIA) : 0;
    }
    return res;
}

FRESULT ff_mark_dirty(FATFS *fs) {
    return (fs->dirty & DIRTY_ON_MEDIA) ? FR_OK : put_dirty_flag(fs, true);
}

// The order matters: changed sectors go out before the flag covering them is cleared, and
// CTRL_SYNC comes last to take in all these writes.
FRESULT ff_sync_fs(FATFS *fs) {
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_FAT32 && (fs->fsi_flag & 1) && fs->fsi_sect != 0) {
        // The sector is rebuilt from zeros, so it needs no read. Its three signatures are the ones
        // load_bpb demands before using the counts; the last one puts bytes 0x55 and 0xAA at 510
        // and 511.
        if ((res = ff_claim_window(fs, fs->volbase + fs->fsi_sect)) != FR_OK) {
            return res;
        }
        st_dword(fs->win + 0, 0x41615252);
        st_dword(fs->win + 484, 0x61417272);
        st_dword(fs->win + 488, fs->free_clst);
        st_dword(fs->win + 492, fs->last_clst);
        st_dword(fs->win + 508, 0xAA550000);
        fs->wflag = 1;
        if ((res = ff_sync_window(fs)) != FR_OK) {
            return res;
        }
    }
    fs->fsi_flag = 0;
    // A file still open for writing may hold clusters its entry does not name yet: the flag stays.
    if (fs->dirty == DIRTY_ON_MEDIA && !ff_lock_writers(fs) && (res = put_dirty_flag(fs, false)) != FR_OK) {
        return res;
    }
    return disk_ioctl(fs->drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}

// What a sector holds: 0 a FAT boot sector, 2 something else with the boot signature (an MBR),
// 3 neither, 4 unreadable. The sector is left in the window.
static int check_fs(FATFS *fs, LBA_t sect) {
    // Drops whatever the window held, unwritten changes included, and forces a fresh read even of
    // the same sector.
    fs->wflag = 0;
    fs->winsect = NO_OFFSET;
    if (ff_move_window(fs, sect) != FR_OK) {
        return 4;
    }
    const BYTE *w = fs->win;
    bool signed_sector = ld_word(w + 510) == 0xAA55;
    BYTE jmp = w[0];
    if (jmp == 0xEB || jmp == 0xE9 || jmp == 0xE8) {
        BYTE spc = w[13];
        // A power of two has one bit set: 8 & 7 is 0, but 6 & 5 is 4. Refusing 0 also keeps
        // load_bpb from dividing by zero.
        if (ld_word(w + 11) == SS && spc != 0 && (spc & (spc - 1)) == 0 && ld_word(w + 14) != 0 &&
            (w[16] == 1 || w[16] == 2) && (ld_word(w + 19) != 0 || ld_dword(w + 32) != 0) &&
            (ld_word(w + 22) != 0 || ld_dword(w + 36) != 0)) {
            return 0;
        }
    }
    return signed_sector ? 2 : 3;
}

// Checks the boot parameter block in the window (the boot sector at bsect) and fills in the volume.
static FRESULT load_bpb(FATFS *fs, LBA_t bsect, LBA_t disk_sectors) {
    // w follows the window, so the boot sector's fields must be read before FSInfo is loaded over
    // them further down.
    const BYTE *w = fs->win;
    DWORD csize = w[13];
    DWORD rsvd = ld_word(w + 14);
    DWORD nfats = w[16];
    DWORD nroot = ld_word(w + 17);
    DWORD tsect = ld_word(w + 19) != 0 ? ld_word(w + 19) : ld_dword(w + 32);
    bool bpb32 = ld_word(w + 22) == 0;
    DWORD fasize = bpb32 ? ld_dword(w + 36) : ld_word(w + 22);
    if (fasize == 0 || fasize > 0x00800000 || nroot % (SS / SZDIRE) != 0 || (bpb32 && nroot != 0) ||
        (!bpb32 && nroot == 0)) {
        return FR_NO_FILESYSTEM;
    }
    DWORD rootsects = nroot * SZDIRE / SS;
    // With 512-byte sectors, 1 reserved sector, two FATs of 200 sectors and 512 root entries this
    // is 1 + 400 + 32 = 433. If tsect is 20433 and csize 4, that leaves 5000 clusters, hence
    // FAT16.
    DWORD sysect = rsvd + fasize * nfats + rootsects;
    if (tsect <= sysect || (disk_sectors != 0 && (bsect >= disk_sectors || tsect > disk_sectors - bsect))) {
        return FR_NO_FILESYSTEM;
    }
    DWORD nclst = (tsect - sysect) / csize;
    if (nclst == 0 || nclst > 0x0FFFFFF5) {
        return FR_NO_FILESYSTEM;
    }
    BYTE type;
    DWORD fat_bytes;
    if (bpb32) {
        if (ld_word(w + 42) != 0) {
            return FR_NO_FILESYSTEM;  // unknown FAT32 version
        }
        type = FS_FAT32;
        fat_bytes = (nclst + 2) * 4;
    } else if (nclst < 4085) {
        type = FS_FAT12;
        // Entries take 12 bits, rounded up to whole bytes: 101 clusters need 103 entries, or 154.5
        // bytes, so 155. Entries 0 and 1 stand for no cluster.
        fat_bytes = ((nclst + 2) * 3 + 1) / 2;
    } else if (nclst < 65525) {
        type = FS_FAT16;
        fat_bytes = (nclst + 2) * 2;
    } else {
        return FR_NO_FILESYSTEM;
    }
    if ((DWORD)fasize * SS < fat_bytes) {
        return FR_NO_FILESYSTEM;
    }
    fs->csize = (WORD)csize;
    fs->n_fats = (BYTE)nfats;
    fs->n_rootdir = (WORD)nroot;
    fs->fsize = fasize;
    fs->n_fatent = nclst + 2;
    fs->volbase = bsect;
    fs->volsize = tsect;
    fs->fatbase = bsect + rsvd;
    fs->database = bsect + sysect;
    fs->free_clst = 0xFFFFFFFF;
    fs->last_clst = 0xFFFFFFFF;
    fs->fsi_flag = 0;
    fs->fsi_sect = 0;
    // The state byte (bit 0: dirty) exists only in a boot sector with the extended boot record.
    UINT ebr = bpb32 ? 64 : 36;
    // The signature follows the state byte: they are bytes 66 and 65 on FAT32, 38 and 37
    // otherwise. An offset of 0 means there is no such byte.
    fs->state_ofs = (w[ebr + 2] == 0x29 || w[ebr + 2] == 0x28) ? (BYTE)(ebr + 1) : 0;
    fs->dirty = fs->state_ofs != 0 && (w[fs->state_ofs] & 1) != 0 ? DIRTY_ON_MEDIA | DIRTY_LOST_CLUSTERS : 0;
    if (type == FS_FAT32) {
        DWORD root = ld_dword(w + 44);
        if (root < 2 || root >= fs->n_fatent) {
            return FR_NO_FILESYSTEM;
        }
        fs->dirbase = root;
        DWORD fsi = ld_word(w + 48);
        fs->fs_type = type;  // the window may now move
        if (fsi >= 1 && fsi < rsvd && ff_move_window(fs, bsect + fsi) == FR_OK &&
            ld_dword(fs->win) == 0x41615252 && ld_dword(fs->win + 484) == 0x61417272 &&
            ld_dword(fs->win + 508) == 0xAA550000) {
            fs->fsi_sect = (WORD)fsi;
            DWORD fc = ld_dword(fs->win + 488);
            DWORD nx = ld_dword(fs->win + 492);
            if (fc <= nclst) {
                fs->free_clst = fc;
            }
            if (nx >= 2 && nx < fs->n_fatent) {
                fs->last_clst = nx;
            }
        }
    } else {
        // dirbase is a sector here but a cluster number on FAT32.
        fs->dirbase = fs->fatbase + fasize * nfats;
    }
    fs->fs_type = type;
    return FR_OK;
}

static FRESULT mount_volume(FATFS *fs) {
    fs->fs_type = 0;
    // With fsize 0, ff_sync_window cannot mirror a sector by the layout of an earlier mount.
    fs->fsize = 0;
    fs->wflag = 0;
    fs->winsect = NO_OFFSET;
    fs->cdir = 0;
    ff_lock_clear(fs);
    DSTATUS st = disk_initialize(fs->drv);
    if (st & STA_NOINIT) {
        return FR_NOT_READY;
    }
    WORD ss = SS;
    if (disk_ioctl(fs->drv, GET_SECTOR_SIZE, &ss) == RES_OK && ss != SS) {
        return FR_DISK_ERR;
    }
    LBA_t disk_sectors = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_COUNT, &disk_sectors) != RES_OK) {
        disk_sectors = 0;
    }
    if (fs->part > 4) {
        return FR_INVALID_DRIVE;
    }
    LBA_t bsect = 0;
    int fmt = check_fs(fs, 0);
    if (fmt == 4) {
        return FR_DISK_ERR;
    }
    if (fs->part != 0 || fmt != 0) {
        if (fmt == 3) {
            return FR_NO_FILESYSTEM;
        }
        LBA_t starts[4];
        for (int i = 0; i < 4; i++) {
            const BYTE *pe = fs->win + 446 + 16 * i;
            // Entry 1 starts at 462, with its type at 466 and its first sector at 470; type 0 is
            // an empty slot. All four starts are copied out because check_fs replaces the window.
            starts[i] = pe[4] != 0 ? ld_dword(pe + 8) : 0;
            if (disk_sectors != 0 && starts[i] >= disk_sectors) {
                starts[i] = 0;
            }
        }
        fmt = 3;
        for (int i = 0; i < 4; i++) {
            if ((fs->part != 0 && i != fs->part - 1) || starts[i] == 0) {
                continue;
            }
            fmt = check_fs(fs, starts[i]);
            // A partition without a FAT boot sector is passed over, while a read error ends the
            // search. On success the boot sector stays in the window for load_bpb.
            if (fmt == 0 || fmt == 4) {
                bsect = starts[i];
                break;
            }
        }
    }
    if (fmt == 4) {
        return FR_DISK_ERR;
    }
    if (fmt != 0) {
        return FR_NO_FILESYSTEM;
    }
    FRESULT res = load_bpb(fs, bsect, disk_sectors);
    if (res != FR_OK) {
        fs->fs_type = 0;
        return res;
    }
    fs->id = ++mount_generation;
    ff_reclaim_lost_clusters(fs);
    return FR_OK;
}

FRESULT ff_find_volume(FATFS *fs, bool write) {
    if (fs == nullptr) {
        return FR_NOT_ENABLED;
    }
    if (fs->fs_type != 0) {
        DSTATUS st = disk_status(fs->drv);
        if (!(st & STA_NOINIT)) {
            if (write && (st & STA_PROTECT)) {
                return FR_WRITE_PROTECTED;
            }
            if (write) {
                ff_reclaim_lost_clusters(fs);  // when the mount could not: the volume was not writable then
            }
            return FR_OK;
        }
    }
    // Not mounted, or the device needs initialising again: a fresh mount gives a new id, so
    // objects still open become invalid.
    FRESULT res = mount_volume(fs);
    if (res == FR_OK && write && (disk_status(fs->drv) & STA_PROTECT)) {
        res = FR_WRITE_PROTECTED;
    }
    return res;
}

FRESULT ff_validate(FFOBJID *obj, FATFS **rfs) {
    *rfs = nullptr;
    if (obj == nullptr || obj->fs == nullptr || obj->fs->fs_type == 0 || obj->id != obj->fs->id ||
        (disk_status(obj->fs->drv) & STA_NOINIT)) {
        return FR_INVALID_OBJECT;
    }
    *rfs = obj->fs;
    return FR_OK;
}

FRESULT f_mount(FATFS *fs) {
    if (fs == nullptr) {
        return FR_NOT_ENABLED;
    }
    return mount_volume(fs);
}

FRESULT f_umount(FATFS *fs) {
    if (fs == nullptr) {
        return FR_NOT_ENABLED;
    }
    FRESULT res = FR_OK;
    if (fs->fs_type != 0) {
        res = ff_sync_fs(fs);
    }
    // Cleared only after ff_sync_fs, which must still see files open for writing so that it leaves
    // a set dirty flag for the next mount.
    ff_lock_clear(fs);
    fs->fs_type = 0;
    return res;
}

FRESULT f_getfree(FATFS *fs, DWORD *nclst) {
    FRESULT res = ff_find_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    // n_fatent - 2 is the number of clusters, so a larger count, such as 0xFFFFFFFF, means unknown
    // and the FAT is scanned. fsi_flag then has the result stored in FAT32's FSInfo at the next
    // ff_sync_fs.
    if (fs->free_clst > fs->n_fatent - 2) {
        DWORD n = 0;
        for (DWORD c = 2; c < fs->n_fatent; c++) {
            DWORD v = ff_get_fat(fs, c);
            if (v == 0xFFFFFFFF) {
                return FR_DISK_ERR;
            }
            if (v == 0) {
                n++;
            }
        }
        fs->free_clst = n;
        fs->fsi_flag |= 1;
    }
    *nclst = fs->free_clst;
    return FR_OK;
}

// Label and serial number fields of the boot sector.
static UINT bpb_label_offset(const FATFS *fs) {
    return fs->fs_type == FS_FAT32 ? 71 : 43;
}

FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn) {
    FRESULT res = ff_find_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    if (label != nullptr) {
        label[0] = 0;
        DIR d;
        d.obj.fs = fs;
        d.obj.sclust = 0;
        res = ff_dir_sdi(&d, 0);
        if (res == FR_OK) {
            res = ff_dir_read(&d, true);
        }
        if (res == FR_OK) {
            const BYTE *e = ff_dir_entry(&d);
            WCHAR w[11];
            UINT n = 0;
            for (UINT i = 0; i < 11; i++) {
                w[i] = ff_oem2uni(e[i]);
                if (e[i] != ' ') {
                    // n ends after the last character that is not a space, so inner spaces stay:
                    // "MY DISK" padded to 11 gives n = 7.
                    n = i + 1;
                }
            }
            // Eleven units of at most 3 UTF-8 bytes plus the NUL make 34, so label needs room for
            // that many.
            ff_utf16_to_utf8(w, n, label, 34);
        } else if (res != FR_NO_FILE) {
            return res;
        }
    }
    if (vsn != nullptr) {
        if ((res = ff_move_window(fs, fs->volbase)) != FR_OK) {
            return res;
        }
        *vsn = ld_dword(fs->win + (fs->fs_type == FS_FAT32 ? 67 : 39));
    }
    return FR_OK;
}

// Writes the label into a boot sector that has the extended boot record.
static FRESULT put_bpb_label(FATFS *fs, LBA_t sect, const BYTE *name) {
    FRESULT res = ff_move_window(fs, sect);
    if (res != FR_OK) {
        return res;
    }
    UINT ofs = bpb_label_offset(fs);
    if (ld_word(fs->win + 510) == 0xAA55 && fs->win[ofs - 5] == 0x29 && memcmp(fs->win + ofs, name, 11) != 0) {
        memcpy(fs->win + ofs, name, 11);
        fs->wflag = 1;
    }
    return FR_OK;
}

FRESULT f_setlabel(FATFS *fs, const TCHAR *label) {
    FRESULT res = ff_find_volume(fs, true);
    if (res != FR_OK) {
        return res;
    }
    if (label == nullptr) {
        return FR_INVALID_NAME;
    }
    BYTE name[11];
    memset(name, ' ', 11);
    UINT n = 0;
    for (const TCHAR *p = label; *p != 0;) {
        WCHAR u[2];
        // Only printable ASCII outside the listed characters passes; malformed text, a character
        // needing two UTF-16 units and a twelfth character are refused.
        if (ff_utf8_next(&p, u) != 1 || u[0] >= 0x80 || u[0] < 0x20 || u[0] == 0x7F ||
            strchr("\"*+,./:;<=>?[\\]|", u[0]) != nullptr || n == 11) {
            return FR_INVALID_NAME;
        }
        name[n++] = (BYTE)ff_wtoupper(u[0]);
    }
    // Trailing spaces are padding, so a label of spaces alone counts as empty and removes the
    // current one.
    while (n > 0 && name[n - 1] == ' ') {
        n--;
    }
    if (n > 0 && name[0] == ' ') {
        return FR_INVALID_NAME;
    }
    DIR d;
    d.obj.fs = fs;
    d.obj.sclust = 0;
    res = ff_dir_sdi(&d, 0);
    if (res == FR_OK) {
        res = ff_dir_read(&d, true);
    }
    if (res == FR_OK) {
        BYTE *e = ff_dir_entry(&d);
        if (n == 0) {
            e[DIR_Name] = DDEM;
        } else {
            memcpy(e, name, 11);
            st_dword(e + DIR_ModTime, get_fattime());
        }
        fs->wflag = 1;
    } else if (res == FR_NO_FILE) {
        res = FR_OK;
        if (n > 0) {
            res = ff_dir_alloc(&d, 1);
            if (res == FR_OK && (res = ff_move_window(fs, d.sect)) == FR_OK) {
                BYTE *e = ff_dir_entry(&d);
                // The slot may hold a deleted entry, whose old cluster and size must not survive.
                memset(e, 0, SZDIRE);
                memcpy(e, name, 11);
                e[DIR_Attr] = AM_VOL;
                st_dword(e + DIR_ModTime, get_fattime());
                fs->wflag = 1;
            }
        }
    }
    if (res != FR_OK) {
        return res;
    }
    // The boot sector (and FAT32's backup) carry the label too; tools compare the copies.
    const BYTE *bpb_name = n > 0 ? name : (const BYTE *)"NO NAME    ";
    if ((res = put_bpb_label(fs, fs->volbase, bpb_name)) != FR_OK) {
        return res;
    }
    // put_bpb_label left the boot sector in the window, so the backup's sector number can be read
    // from it. It is used only on FAT32 and only if it lies in the reserved area before the first
    // FAT.
    DWORD backup = ld_word(fs->win + 50);
    if (fs->fs_type == FS_FAT32 && backup != 0 && backup < fs->fatbase - fs->volbase &&
        (res = put_bpb_label(fs, fs->volbase + backup, bpb_name)) != FR_OK) {
        return res;
    }
    return ff_sync_fs(fs);
}
