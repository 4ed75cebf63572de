// The nvm area over the flash map: opened on first use, written page by page (read, patch, erase, write).
// Every range is checked against the area before anything is read or written.
#include "shared-bindings/nvm/ByteArray.h"
#include "platform/flash_map.h"
#include "py/gc.h"
#include "py/misc.h"
#include <string.h>

static const struct flash_area *nvm_area;
static size_t nvm_erase_size;

static bool ensure_nvm_open(void) {
    if (nvm_area != nullptr) {
        return true;
    }
    const struct flash_area *area;
    if (flash_area_open(FLASH_AREA_ID_NVM, &area) != 0) {
        return false;
    }
    struct flash_pages_info info;
    if (flash_area_get_page_info(area, 0, &info) != 0 || info.size == 0) {
        return false;
    }
    nvm_erase_size = info.size;
    nvm_area = area;
    return true;
}

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *self) {
    return ensure_nvm_open() ? (uint32_t)flash_area_get_size(nvm_area) : 0;
}

static bool range_ok(uint32_t start, uint32_t len) {
    uint32_t size = (uint32_t)flash_area_get_size(nvm_area);
    return start <= size && len <= size - start;
}

void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, uint32_t len,
                                        uint8_t *values) {
    if (!ensure_nvm_open() || !range_ok(start_index, len)) {
        return;
    }
    flash_area_read(nvm_area, start_index, values, len);
}

bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, const uint8_t *values,
                                        uint32_t len) {
    if (!ensure_nvm_open() || !range_ok(start_index, len)) {
        return false;
    }
    while (len > 0) {
        uint8_t *page = m_new(uint8_t, nvm_erase_size);
        uint32_t page_start = start_index - start_index % (uint32_t)nvm_erase_size;
        uint32_t in_page = start_index - page_start;
        uint32_t n = (uint32_t)nvm_erase_size - in_page < len ? (uint32_t)nvm_erase_size - in_page : len;
        bool ok = flash_area_read(nvm_area, page_start, page, nvm_erase_size) == 0;
        if (ok) {
            memcpy(page + in_page, values, n);
            ok = flash_area_erase(nvm_area, page_start, nvm_erase_size) == 0 &&
                 flash_area_write(nvm_area, page_start, page, nvm_erase_size) == 0;
        }
        m_del(uint8_t, page, nvm_erase_size);
        if (!ok) {
            return false;
        }
        start_index += n;
        values += n;
        len -= n;
    }
    return true;
}
