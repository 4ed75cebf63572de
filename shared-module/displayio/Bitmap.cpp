// displayio.Bitmap's storage, pixel access and dirty tracking.
#include "shared-module/displayio/Bitmap.h"
#include <string.h>
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"

uint8_t displayio_bitmap_bits_for_value_count(uint32_t value_count) {
    uint32_t max = value_count - 1;
    uint8_t bits = 1;
    while (bits < 32 && (max >> bits) != 0) {
        bits = (uint8_t)(bits * 2);
    }
    return bits;
}

uint32_t displayio_bitmap_stride(uint32_t width, uint32_t bits_per_value) {
    return (width * bits_per_value + 31) / 32;
}

static void set_geometry(displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits_per_value) {
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->bits_per_value = (uint8_t)bits_per_value;
    self->stride = (uint16_t)displayio_bitmap_stride(width, bits_per_value);
    self->bitmask = bits_per_value >= 32 ? 0xffffffffu : (1u << bits_per_value) - 1;
    self->x_shift = 0;
    self->x_mask = 0;
    if (bits_per_value < 8) {
        uint32_t per_byte = 8 / bits_per_value;
        self->x_mask = (uint8_t)(per_byte - 1);
        while ((1u << self->x_shift) < per_byte) {
            self->x_shift++;
        }
    }
    self->dirty_area = {0, 0, (int16_t)width, (int16_t)height, nullptr};
}

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value) {
    set_geometry(self, width, height, bits_per_value);
    size_t words = (size_t)self->stride * height;
    self->data = (uint32_t *)m_malloc_maybe(words * sizeof(uint32_t));
    if (self->data == nullptr) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
    }
    memset(self->data, 0, words * sizeof(uint32_t));
    self->read_only = false;
    self->data_alloc = true;
}

void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only) {
    set_geometry(self, width, height, bits_per_value);
    self->data = data;
    self->read_only = read_only;
    self->data_alloc = false;
}

void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) {
    if (self->data_alloc && self->data != nullptr) {
        m_free(self->data);
    }
    self->data = nullptr;
}

bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self) {
    return self->data == nullptr;
}

uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self) { return self->width; }
uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self) { return self->height; }
uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self) { return self->bits_per_value; }

uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y) {
    return displayio_bitmap_read(self, x, y);
}

bool displayio_bitmap_has_dirty_area(const displayio_bitmap_t *self) {
    return !self->read_only && !displayio_area_empty(&self->dirty_area);
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *dirty_area) {
    if (self->read_only) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Read-only"));
    }
    displayio_area_t area = *dirty_area;
    displayio_area_canon(&area);
    displayio_area_union(&area, &self->dirty_area, &area);
    displayio_area_t whole = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    if (!displayio_area_compute_overlap(&whole, &area, &self->dirty_area)) {
        self->dirty_area.x2 = self->dirty_area.x1;
    }
}

// Writes without dirty tracking or checks beyond the bitmap's bounds.
static void write_pixel(displayio_bitmap_t *self, int32_t x, int32_t y, uint32_t value) {
    uint8_t *row = (uint8_t *)(self->data + (uint32_t)y * self->stride);
    switch (self->bits_per_value) {
        case 8:
            row[x] = (uint8_t)value;
            break;
        case 16:
            ((uint16_t *)row)[x] = (uint16_t)value;
            break;
        case 32:
            ((uint32_t *)row)[x] = value;
            break;
        default: {
            uint8_t *byte = &row[x >> self->x_shift];
            uint32_t pos = (self->x_mask - ((uint32_t)x & self->x_mask)) * self->bits_per_value;
            *byte = (uint8_t)((*byte & ~(self->bitmask << pos)) | ((value & self->bitmask) << pos));
            break;
        }
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    if (self->read_only) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Read-only"));
    }
    if (x < 0 || y < 0 || x >= self->width || y >= self->height) {
        return;
    }
    displayio_area_t a = {x, y, (int16_t)(x + 1), (int16_t)(y + 1), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    write_pixel(self, x, y, value);
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    if (self->read_only) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Read-only"));
    }
    displayio_area_t a = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    uint32_t word = 0;
    for (uint32_t i = 0; i < 32 / self->bits_per_value; i++) {
        word = self->bits_per_value >= 32 ? value : (word << self->bits_per_value) | (value & self->bitmask);
    }
    size_t words = (size_t)self->stride * self->height;
    for (size_t i = 0; i < words; i++) {
        self->data[i] = word;
    }
}

displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail) {
    if (!displayio_bitmap_has_dirty_area(self)) {
        return tail;
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    if (self->read_only) {
        return;
    }
    self->dirty_area.x1 = 0;
    self->dirty_area.x2 = 0;
}

qn_int_t common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, qn_buffer_info_t *info, qn_uint_t flags) {
    if ((flags & QN_BUF_WRITE) && self->read_only) {
        return 1;
    }
    info->buf = self->data;
    info->len = (size_t)self->stride * self->height * sizeof(uint32_t);
    info->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}
