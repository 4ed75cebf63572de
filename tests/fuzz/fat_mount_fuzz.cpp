// libFuzzer target: a small FAT volume with some sectors (boot sector, FAT, root directory, first
// clusters) from the fuzzer, mounted and walked by our FAT library. Relies on tests/fuzz/fat_walk.h.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fat_walk.h"
#include "platform/fatfs/diskio.h"

#define IMAGE_SECTORS 256

static uint8_t image[IMAGE_SECTORS * 512];
static uint8_t template_image[IMAGE_SECTORS * 512];
static unsigned reads_left;

DSTATUS disk_initialize(void *drv) {
    return 0;
}

DSTATUS disk_status(void *drv) {
    return 0;
}

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    // A walk of this volume needs a few thousand reads; many more means a loop.
    if (reads_left == 0) {
        __builtin_trap();
    }
    reads_left--;
    if (sector >= IMAGE_SECTORS || count > IMAGE_SECTORS - sector) {
        return RES_PARERR;
    }
    memcpy(buff, image + sector * 512, count * 512);
    return RES_OK;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    if (sector >= IMAGE_SECTORS || count > IMAGE_SECTORS - sector) {
        return RES_PARERR;
    }
    memcpy(image + sector * 512, buff, count * 512);
    return RES_OK;
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    switch (cmd) {
        case CTRL_SYNC:
            return RES_OK;
        case GET_SECTOR_COUNT:
            *(LBA_t *)buff = IMAGE_SECTORS;
            return RES_OK;
        case GET_SECTOR_SIZE:
            *(WORD *)buff = 512;
            return RES_OK;
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

DWORD get_fattime(void) {
    return (44u << 25) | (1u << 21) | (1u << 16);
}

// A valid starting point: a FAT12 volume with a small root directory, a subdirectory and files.
static void build_template(void) {
    static BYTE work[4096];
    FATFS fs = {};
    MKFS_PARM opt = {FM_FAT | FM_SFD, 1, 1, 32, 512, 0x11223344};
    if (f_mkfs(&fs, &opt, work, sizeof(work)) != FR_OK || f_mount(&fs) != FR_OK) {
        __builtin_trap();
    }
    f_setlabel(&fs, "SEED");
    f_mkdir(&fs, "Sub Directory");
    FIL f;
    const char *names[] = {"code.py", "Sub Directory/long file name.txt", "Sub Directory/x", "B.TXT"};
    for (int i = 0; i < 4; i++) {
        if (f_open(&fs, &f, names[i], FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
            UINT bw;
            f_write(&f, work, 300 + 600 * i, &bw);
            f_close(&f);
        }
    }
    f_umount(&fs);
    memcpy(template_image, image, sizeof(image));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        reads_left = 1000000;
        build_template();
        ready = true;
    }
    memcpy(image, template_image, sizeof(image));
    // The first byte picks the sector where the rest lands: short inputs reach the FAT and directories too.
    if (size > 0) {
        // Its top bit leaves the volume marked dirty, so that the mount walks it to reclaim lost clusters.
        if (data[0] & 0x80) {
            image[37] |= 1;
        }
        size_t start = (size_t)(data[0] % 12) * 512;
        size_t n = size - 1 < sizeof(image) - start ? size - 1 : sizeof(image) - start;
        memcpy(image + start, data + 1, n);
    }
    reads_left = 200000;
    FATFS fs = {};
    fat_walk::exercise(&fs);
    return 0;
}
