// The board's flash partitions, mapped onto the simulated chip of sim/flash.h.
#include "platform/flash_map.h"

#include <errno.h>

#include "sim/flash.h"

// Looks up a partition by ID in a fixed table and turns area offsets into chip offsets by adding
// fa_off. Callers get a pointer into the table from flash_area_open, which needs the chip to be
// open already. Read, write and erase check the range before they touch the chip, then return the
// chip model's result.
static const struct flash_area flash_areas[] = {
    {FLASH_AREA_ID_NVM, 0, DT_FLASH_AREA_NVM_OFFSET, DT_FLASH_AREA_NVM_SIZE, "nvm"},
    {FLASH_AREA_ID_KORVY, 0, FLASH_AREA_KORVY_OFFSET, FLASH_AREA_KORVY_SIZE, "korvy"},
};

int flash_area_open(uint8_t id, const struct flash_area **fa) {
    for (const struct flash_area &area : flash_areas) {
        if (area.fa_id == id) {
            // A known ID with the chip closed gives -ENODEV, an unknown ID -ENOENT; both leave *fa
            // unwritten.
            if (!sim_flash_is_open(sim_flash_board())) {
                return -ENODEV;
            }
            *fa = &area;
            return 0;
        }
    }
    return -ENOENT;
}

void flash_area_close(const struct flash_area *fa) {
    (void)fa;
}

static bool area_range_ok(const struct flash_area *fa, off_t off, size_t len) {
    // Subtracting, rather than adding off and len, keeps a huge len from wrapping past the check.
    // In an area of 4096 bytes, offset 4000 allows up to 96 bytes and offset 4096 only a length of
    // 0.
    return fa != nullptr && off >= 0 && (size_t)off <= fa->fa_size && len <= fa->fa_size - (size_t)off;
}

int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len) {
    if (!area_range_ok(fa, off, len)) {
        return -EINVAL;
    }
    return sim_flash_read(sim_flash_board(), fa->fa_off + (uint32_t)off, dst, len);
}

int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len) {
    if (!area_range_ok(fa, off, len)) {
        return -EINVAL;
    }
    return sim_flash_program(sim_flash_board(), fa->fa_off + (uint32_t)off, src, len);
}

int flash_area_erase(const struct flash_area *fa, off_t off, size_t len) {
    if (!area_range_ok(fa, off, len)) {
        return -EINVAL;
    }
    return sim_flash_erase(sim_flash_board(), fa->fa_off + (uint32_t)off, len);
}

size_t flash_area_get_size(const struct flash_area *fa) {
    return fa->fa_size;
}

uint32_t flash_area_align(const struct flash_area *fa) {
    (void)fa;
    return 1;
}

uint8_t flash_area_erased_val(const struct flash_area *fa) {
    (void)fa;
    return SIM_FLASH_ERASE_VALUE;
}

int flash_area_get_page_info(const struct flash_area *fa, off_t off, struct flash_pages_info *info) {
    // Stricter than area_range_ok: the end offset is refused too, as no page starts there.
    if (fa == nullptr || off < 0 || (size_t)off >= fa->fa_size) {
        return -EINVAL;
    }
    // Areas start on page boundaries of the chip.
    info->index = (uint32_t)off / SIM_FLASH_PAGE_SIZE;
    info->start_offset = (off_t)(info->index * SIM_FLASH_PAGE_SIZE);
    info->size = SIM_FLASH_PAGE_SIZE;
    return 0;
}
