// The media interface the FAT library calls: one sector-addressed device per volume, named by the
// volume's drv pointer. The application supplies these functions and the FAT clock.
#pragma once
#include "platform/fatfs/ff.h"

typedef BYTE DSTATUS;
#define STA_NOINIT 0x01
#define STA_NODISK 0x02
#define STA_PROTECT 0x04

typedef enum {
    RES_OK = 0,
    RES_ERROR,
    RES_WRPRT,
    RES_NOTRDY,
    RES_PARERR,
} DRESULT;

// disk_ioctl commands.
#define CTRL_SYNC 0         // finish pending writes
#define GET_SECTOR_COUNT 1  // LBA_t
#define GET_SECTOR_SIZE 2   // WORD
#define GET_BLOCK_SIZE 3    // DWORD: erase block in sectors
#define CTRL_TRIM 4

DSTATUS disk_initialize(void *drv);
DSTATUS disk_status(void *drv);
DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff);

// Current time packed as FAT date and time: bits 31-25 year since 1980, 24-21 month, 20-16 day,
// 15-11 hour, 10-5 minute, 4-0 seconds / 2.
DWORD get_fattime(void);
