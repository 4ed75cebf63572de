// RGB888 into every display colour space (with optional dithering), the ten input colour spaces into
// RGB888, and the measures the e-paper rules use (luma, chroma, hue).
#pragma once
#include "shared-module/displayio/pipeline_types.h"

// Input colour spaces, in the order of displayio.Colorspace.
typedef enum {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
} displayio_colorspace_t;

uint8_t displayio_colorconverter_compute_luma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t rgb888);
uint16_t displayio_colorconverter_compute_rgb565(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_rgb332(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_rgbd(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_sixcolor(uint32_t rgb888);
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t rgb888);
// The noise value of a position, 0-255 (32-bit unsigned arithmetic throughout).
uint32_t displayio_colorconverter_noise(uint32_t x, uint32_t y);
// A source value of input colour space cs as RGB888.
uint32_t displayio_colorconverter_to_rgb888(displayio_colorspace_t cs, uint32_t value);

// input->pixel (RGB888) into output for colorspace; output->opaque is cleared for a depth it cannot make.
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
                             const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
