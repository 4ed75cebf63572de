// The internal drive as 512-byte blocks over the flash partition, with a page-sized write-back cache.
// Block results are 0 for success and 1 for an error.
#pragma once
#include <stdbool.h>
#include <stdint.h>

#define FILESYSTEM_BLOCK_SIZE 512

// Opens the area and finishes a page rewrite that a reset interrupted.
void supervisor_flash_init(void);
// Before a fresh volume is made: a drive in the layout of earlier builds (no journal page, so page
// rewrites are not atomic) moves to the current one, one page smaller.
void supervisor_flash_prepare_format(void);
uint32_t supervisor_flash_get_block_size(void);
uint32_t supervisor_flash_get_block_count(void);  // data blocks; 0 before init
uint32_t supervisor_flash_get_blocks_per_page(void);  // blocks in one erase page; 0 before init
uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Writes the cached page back, keeping the RAM cache. False when a read, erase or program failed;
// the cached data then stays cached.
bool port_internal_flash_flush(void);
// Flushes and frees the RAM cache (kept when the flush failed).
bool supervisor_flash_release_cache(void);
void supervisor_flash_mark_dirty(void);
bool supervisor_flash_is_dirty(void);
// Flushes; the dirty mark is cleared only when everything reached flash.
bool supervisor_flash_flush(void);

// The drive as seen by the FAT glue and USB: block 0 is a partition table made up on every read,
// block k >= 1 is data block k - 1.
uint32_t flash_read_blocks(uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
uint32_t flash_write_blocks(const uint8_t *src, uint32_t block_num, uint32_t num_blocks);
#define BLOCKDEV_IOCTL_INIT 1
#define BLOCKDEV_IOCTL_DEINIT 2
#define BLOCKDEV_IOCTL_SYNC 3
#define BLOCKDEV_IOCTL_BLOCK_COUNT 4
#define BLOCKDEV_IOCTL_BLOCK_SIZE 5
// True when the request is known; its answer (a count, a size, or 0 / non-zero status) goes to *result.
bool flash_ioctl(uint32_t cmd, uint32_t *result);

// Installs this device as the native block device (flags 0x01 | 0x04, 512-byte blocks, partition 1)
// of a FAT mount record.
struct _fs_user_mount_t;
void supervisor_flash_init_vfs(struct _fs_user_mount_t *vfs);
