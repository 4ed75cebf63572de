// displayio.Bitmap: a two-dimensional array of values of 1 to 16 bits, the usual source of tile grids.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

extern const qn_obj_type_t displayio_bitmap_type;

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                           uint32_t bits_per_value);
// Over storage another object owns (a font's glyphs): not freed by deinit; read_only refuses writes.
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits_per_value, uint32_t *data, bool read_only);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
bool common_hal_displayio_bitmap_deinited(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_width(displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_height(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_pixel(displayio_bitmap_t *self, int16_t x, int16_t y);
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);
qn_int_t common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, qn_buffer_info_t *info, qn_uint_t flags);
