// displayio.ColorConverter's state: the input colour space, one optional transparent colour and the cache
// of the last conversion.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/color_convert.h"

#define DISPLAYIO_NO_TRANSPARENT_COLOR (0x1000000u)

typedef struct {
    qn_obj_base_t base;
    bool dither;
    displayio_colorspace_t input_colorspace;
    _displayio_colorspace_t output_colorspace;  // RGB565, for convert()
    uint32_t transparent_color;
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
} displayio_colorconverter_t;

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
