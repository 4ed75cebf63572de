// Writing one pixel into a refresh buffer in the display's packing, and the coverage mask beside it (one
// bit per buffer pixel: set when a higher layer already drew it).
#pragma once
#include <stdint.h>
#include "shared-module/displayio/pipeline_types.h"

static inline bool displayio_mask_test(const uint32_t *mask, uint32_t offset) {
    return (mask[offset / 32] >> (offset % 32)) & 1;
}
static inline void displayio_mask_set(uint32_t *mask, uint32_t offset) {
    mask[offset / 32] |= 1u << (offset % 32);
}

// Pixel o of a buffer whose rows are row_length pixels long; buffers below 8 bits are OR-ed into zeroes.
static inline void displayio_buffer_write_pixel(const _displayio_colorspace_t *cs, uint32_t *buffer, uint32_t o,
                                                uint32_t row_length, uint32_t value) {
    uint8_t *bytes = (uint8_t *)buffer;
    switch (cs->depth) {
        case 16:
            ((uint16_t *)buffer)[o] = (uint16_t)value;
            return;
        case 32:
            buffer[o] = value;
            return;
        case 24:
            bytes[3 * o] = (uint8_t)value;
            bytes[3 * o + 1] = (uint8_t)(value >> 8);
            bytes[3 * o + 2] = (uint8_t)(value >> 16);
            return;
        case 8:
            bytes[o] = (uint8_t)value;
            return;
        default: {
            uint32_t ppb = 8 / cs->depth;
            if (!cs->pixels_in_byte_share_row) {
                // Consecutive rows share a byte, column after column.
                uint32_t row = o / row_length;
                uint32_t column = o % row_length;
                o = (row % ppb) + ppb * (column + (row / ppb) * row_length);
            }
            uint32_t shift = cs->reverse_pixels_in_byte ? cs->depth * (ppb - 1) - cs->depth * (o % ppb)
                                                        : cs->depth * (o % ppb);
            bytes[o / ppb] |= (uint8_t)((value & ((1u << cs->depth) - 1)) << shift);
            return;
        }
    }
}
