// The storage of displayio.Bitmap: rows of 32-bit words holding values of 1 to 32 bits, and the area
// changed since the last refresh.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/area.h"

typedef struct {
    qn_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t *data;
    uint16_t stride;  // words per row
    uint8_t bits_per_value;
    uint8_t x_shift;  // log2 of values per byte, for fewer than 8 bits
    uint8_t x_mask;   // values per byte - 1
    displayio_area_t dirty_area;  // bitmap coordinates; x1 == x2 when clean
    uint32_t bitmask;
    bool read_only;
    bool data_alloc;  // data was allocated by this object and is freed by deinit
} displayio_bitmap_t;

// Bits per value for a value count (the smallest of 1, 2, 4, 8, 16 that holds value_count - 1).
uint8_t displayio_bitmap_bits_for_value_count(uint32_t value_count);
// Words per row for a width at bits per value.
uint32_t displayio_bitmap_stride(uint32_t width, uint32_t bits_per_value);

// Refresh tracking used by tile grids.
bool displayio_bitmap_has_dirty_area(const displayio_bitmap_t *self);
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);
// A value at a position known to be inside the bitmap (the pipeline's tile positions).
static inline uint32_t displayio_bitmap_read_inside(const displayio_bitmap_t *self, uint32_t x, uint32_t y) {
    const uint8_t *row = (const uint8_t *)(self->data + (uint32_t)y * self->stride);
    switch (self->bits_per_value) {
        case 8:
            return row[x];
        case 16:
            return ((const uint16_t *)row)[x];
        case 32:
            return ((const uint32_t *)row)[x];
        default: {
            uint8_t byte = row[x >> self->x_shift];
            uint32_t pos = (self->x_mask - (x & self->x_mask)) * self->bits_per_value;
            return (byte >> pos) & self->bitmask;
        }
    }
}

// A value, 0 outside the bitmap.
static inline uint32_t displayio_bitmap_read(const displayio_bitmap_t *self, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height) {
        return 0;
    }
    return displayio_bitmap_read_inside(self, (uint32_t)x, (uint32_t)y);
}
