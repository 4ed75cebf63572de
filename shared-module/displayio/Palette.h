// displayio.Palette's storage: indexed RGB888 colours with transparency, each caching its value in the
// last display colour space it was converted for.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/pipeline_types.h"

typedef struct {
    uint32_t rgb888;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_color;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
} _displayio_color_t;

typedef struct {
    qn_obj_base_t base;
    _displayio_color_t *colors;
    uint32_t color_count;
    bool needs_refresh;
    bool dither;
} displayio_palette_t;

// The display-ready value of input->pixel as an index; output->opaque cleared for a transparent entry or
// an index past the end. The cached value is looked up inline; a miss converts (and caches) out of line.
void displayio_palette_convert_entry(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                     const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
static inline void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                               const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t index = input->pixel;
    if (index >= self->color_count || self->colors[index].transparent) {
        output->opaque = false;
        return;
    }
    const _displayio_color_t *entry = &self->colors[index];
    if (!self->dither && entry->cached_colorspace == colorspace &&
        entry->cached_colorspace_grayscale == colorspace->grayscale &&
        entry->cached_colorspace_grayscale_bit == colorspace->grayscale_bit) {
        output->pixel = entry->cached_color;
        return;
    }
    displayio_palette_convert_entry(self, colorspace, input, output);
}
bool displayio_palette_needs_refresh(displayio_palette_t *self);
void displayio_palette_finish_refresh(displayio_palette_t *self);
