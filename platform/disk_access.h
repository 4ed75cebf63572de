// The RTOS's disk layer: a named disk with its operations, which the mass-storage class serves.
#pragma once
#include <stdint.h>

#define DISK_STATUS_OK 0x00
#define DISK_STATUS_UNINIT 0x01
#define DISK_STATUS_NOMEDIA 0x02
#define DISK_STATUS_WR_PROTECT 0x04

#define DISK_IOCTL_GET_SECTOR_COUNT 1
#define DISK_IOCTL_GET_SECTOR_SIZE 2
#define DISK_IOCTL_CTRL_SYNC 3

struct disk_info;
// Each returns 0 or a negative errno, except status (DISK_STATUS_*).
struct disk_operations {
    int (*init)(struct disk_info *disk);
    int (*status)(struct disk_info *disk);
    int (*read)(struct disk_info *disk, uint8_t *buf, uint32_t sector, uint32_t count);
    int (*write)(struct disk_info *disk, const uint8_t *buf, uint32_t sector, uint32_t count);
    int (*ioctl)(struct disk_info *disk, uint8_t cmd, void *buf);
};

struct disk_info {
    const char *name;
    const struct disk_operations *ops;
};

// 0, -EINVAL without a name or operations, -EALREADY when the name is taken.
int disk_access_register(struct disk_info *disk);
struct disk_info *disk_access_find(const char *name);
