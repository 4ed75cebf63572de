// The RAM disk behind the FAT library in tests, and file helpers over a mounted volume.
#include "unit/fatfs/ram_disk.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fatfs/diskio.h"

// Implements the FAT library's disk interface over a vector in memory, with helpers that tests use
// above it. The drive pointer passed to the disk calls must point to a RamDisk, whose data is
// addressed in sectors of 512 bytes. Flags and countdowns in that struct decide whether a transfer
// is refused before bytes move. The file helpers open, use and close their object within one call,
// so they need a volume that is already mounted. Zero here selects the fixed default time.
DWORD test_fattime = 0;

DWORD fat_time(int year, int month, int day, int hour, int minute, int second) {
    // The year counts from 1980, so 2024 is stored as 44, and an earlier year would wrap to a huge
    // unsigned value. Seconds are kept in units of two: 44 becomes 22, and an odd second is lost.
    return ((DWORD)(year - 1980) << 25) | ((DWORD)month << 21) | ((DWORD)day << 16) | ((DWORD)hour << 11) |
           ((DWORD)minute << 5) | (DWORD)(second / 2);
}

DWORD get_fattime(void) {
    return test_fattime != 0 ? test_fattime : fat_time(2024, 5, 17, 12, 30, 44);
}

static RamDisk *disk_of(void *drv) {
    return (RamDisk *)drv;
}

DSTATUS disk_initialize(void *drv) {
    return disk_status(drv);
}

DSTATUS disk_status(void *drv) {
    RamDisk *d = disk_of(drv);
    return (DSTATUS)((d->noinit ? STA_NOINIT : 0) | (d->protect ? STA_PROTECT : 0));
}

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    RamDisk *d = disk_of(drv);
    // Zero means the allowance is used up, while a negative value passes both tests and never runs
    // out. Starting from 2, two calls get through and the third fails, as do later ones until the
    // field is changed. A request that then fails the range check has still used one up.
    if (d->fail_reads_after == 0) {
        return RES_ERROR;
    }
    if (d->fail_reads_after > 0) {
        d->fail_reads_after--;
    }
    // The sum is taken in 64 bits so that a sector near the 32-bit limit cannot wrap round and
    // pass.
    if ((uint64_t)sector + count > d->sectors()) {
        return RES_PARERR;
    }
    d->reads++;
    memcpy(buff, d->data.data() + (size_t)sector * 512, (size_t)count * 512);
    return RES_OK;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    RamDisk *d = disk_of(drv);
    // Protection is tested first, so a refused write leaves the failure countdown and the
    // statistics as they were.
    if (d->protect) {
        return RES_WRPRT;
    }
    if (d->fail_writes_after == 0) {
        return RES_ERROR;
    }
    if (d->fail_writes_after > 0) {
        d->fail_writes_after--;
    }
    if ((uint64_t)sector + count > d->sectors()) {
        return RES_PARERR;
    }
    d->writes++;
    if (d->track_writes) {
        for (UINT i = 0; i < count; i++) {
            d->written.push_back(sector + i);
        }
    }
    memcpy(d->data.data() + (size_t)sector * 512, buff, (size_t)count * 512);
    return RES_OK;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    RamDisk *d = disk_of(drv);
    switch (cmd) {
        case CTRL_SYNC:
            return RES_OK;
        case GET_SECTOR_COUNT:
            *(LBA_t *)buff = d->sectors();
            return RES_OK;
        case GET_SECTOR_SIZE:
            *(WORD *)buff = 512;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = d->block_size;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

bool RamDisk::save(const std::string &path) const {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // The stream is closed even after a short write, and the result of closing counts because
    // buffered bytes may fail to reach the file until then.
    return fclose(f) == 0 && ok;
}

bool RamDisk::load(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    data.assign((size_t)n, 0);
    bool ok = fread(data.data(), 1, (size_t)n, f) == (size_t)n;
    fclose(f);
    return ok;
}

FRESULT write_file(FATFS *fs, const char *path, const std::string &content, BYTE mode) {
    FIL f;
    FRESULT res = f_open(fs, &f, path, mode);
    if (res != FR_OK) {
        return res;
    }
    UINT bw = 0;
    res = f_write(&f, content.data(), (UINT)content.size(), &bw);
    FRESULT cres = f_close(&f);
    // A full volume makes f_write return FR_OK with a short count, which is turned into an error
    // here. The file is already closed by now, and a write error takes precedence over a close
    // error.
    if (res == FR_OK && bw != content.size()) {
        res = FR_DENIED;
    }
    return res != FR_OK ? res : cres;
}

std::string read_file(FATFS *fs, const char *path, FRESULT *res_out) {
    FIL f;
    std::string out;
    FRESULT res = f_open(fs, &f, path, FA_READ);
    if (res == FR_OK) {
        char buf[1500];
        UINT br;
        while ((res = f_read(&f, buf, sizeof(buf), &br)) == FR_OK && br > 0) {
            out.append(buf, br);
        }
        FRESULT cres = f_close(&f);
        if (res == FR_OK) {
            res = cres;
        }
    }
    if (res_out != nullptr) {
        *res_out = res;
    } else {
        EXPECT_EQ(res, FR_OK) << "reading " << path;
    }
    return out;
}

std::vector<std::string> list_dir(FATFS *fs, const char *path) {
    std::vector<std::string> names;
    DIR d;
    FRESULT res = f_opendir(fs, &d, path);
    EXPECT_EQ(res, FR_OK) << "opening directory " << path;
    if (res != FR_OK) {
        return names;
    }
    static FILINFO fno;
    while ((res = f_readdir(&d, &fno)) == FR_OK && fno.fname[0] != 0) {
        names.push_back(std::string(fno.fname) + ((fno.fattrib & AM_DIR) ? "/" : ""));
    }
    EXPECT_EQ(res, FR_OK);
    f_closedir(&d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string temp_path(const std::string &name) {
    const char *dir = getenv("TMPDIR");
    std::string base = (dir != nullptr && *dir != 0) ? dir : "/tmp";
    return base + "/kv_fatfs_" + std::to_string(getpid()) + "_" + name;
}

int run_command(const std::string &cmd, std::string *out) {
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        text.append(buf, n);
    }
    int status = pclose(p);
    if (out != nullptr) {
        *out = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
