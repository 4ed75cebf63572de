// displayio.ColorConverter: direct colour in one of the input colour spaces to the display's.
#include "shared-module/displayio/ColorConverter.h"
#include <string.h>
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"

// Turns a pixel value into RGB888 by the input colour space and then into the output colour space
// given by the caller. The transparent colour is compared with the raw input value, before the
// cache and before any conversion. With dithering off, the last opaque result is kept under its
// input value and colour space pointer, so a run of equal pixels is converted once.
void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = input_colorspace;
    memset(&self->output_colorspace, 0, sizeof(self->output_colorspace));
    self->output_colorspace.depth = 16;
    // The sentinel 0x1000000 is one above the largest 24-bit value, so no 24-bit input can equal
    // it.
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
    self->cached_colorspace = nullptr;
}

uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color) {
    displayio_input_pixel_t input = {};
    input.pixel = color;
    // A transparent colour leaves this initial pixel untouched, so 0 is returned for it.
    displayio_output_pixel_t output = {0, true};
    displayio_colorconverter_convert(self, &self->output_colorspace, &input, &output);
    return output.pixel;
}

bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self) { return self->dither; }
// The cache can stay: it is filled and read only with dithering off, so it holds an undithered
// result.
void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither) {
    self->dither = dither;
}

void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color) {
    // A second call raises even for the same colour; make_opaque has to come first.
    if (self->transparent_color != DISPLAYIO_NO_TRANSPARENT_COLOR) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    self->transparent_color = color;
    self->cached_colorspace = nullptr;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color) {
    (void)color;  // whatever colour is named, the one transparent colour is cleared
    self->transparent_color = DISPLAYIO_NO_TRANSPARENT_COLOR;
    self->cached_colorspace = nullptr;
}

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t pixel = input->pixel;
    if (pixel == self->transparent_color) {
        output->opaque = false;
        return;
    }
    if (!self->dither && self->cached_colorspace == colorspace && self->cached_input_pixel == pixel) {
        output->pixel = self->cached_output_color;
        return;
    }
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = displayio_colorconverter_to_rgb888(self->input_colorspace, pixel);
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    // Only opaque results are stored, because a cache hit writes the pixel and leaves
    // output->opaque as the caller set it.
    if (!self->dither && output->opaque) {
        self->cached_colorspace = colorspace;
        self->cached_input_pixel = pixel;
        self->cached_output_color = output->pixel;
    }
}
