// Flash partitions of the board in the RTOS's flash-map style, over the simulated flash chip.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include "genhdr/board_dt.h"

// From the board description.
#define FLASH_AREA_ID_NVM DT_FLASH_AREA_NVM_ID
#define FLASH_AREA_ID_KORVY DT_FLASH_AREA_KORVY_ID
// Where the drive's area lies in the chip, and so in the image file (PC tools such as mtools need the
// offset: IMAGE@@0x181000).
#define FLASH_AREA_KORVY_OFFSET DT_FLASH_AREA_KORVY_OFFSET
#define FLASH_AREA_KORVY_SIZE DT_FLASH_AREA_KORVY_SIZE

struct flash_area {
    uint8_t fa_id;
    uint8_t fa_device_id;
    uint32_t fa_off;   // offset of the area in the chip
    size_t fa_size;
    const char *fa_label;
};

struct flash_pages_info {
    off_t start_offset;  // offset of the page in the area
    size_t size;
    uint32_t index;      // page number in the area
};

// All return 0 or a negative errno; offsets are relative to the area.
int flash_area_open(uint8_t id, const struct flash_area **fa);
void flash_area_close(const struct flash_area *fa);
int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len);
int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len);
int flash_area_erase(const struct flash_area *fa, off_t off, size_t len);
size_t flash_area_get_size(const struct flash_area *fa);
// Smallest unit that may be programmed.
uint32_t flash_area_align(const struct flash_area *fa);
uint8_t flash_area_erased_val(const struct flash_area *fa);
int flash_area_get_page_info(const struct flash_area *fa, off_t off, struct flash_pages_info *info);
