// The records the pixel pipeline passes around: a display's colour space, the transform from group to
// display coordinates, and the input and output pixel of a shader lookup.
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef struct {
    uint8_t depth;  // bits per pixel
    uint8_t bytes_per_cell;
    uint8_t tricolor_hue;
    uint8_t fourcolor_hue;
    uint8_t grayscale_bit;  // 8 - depth
    bool grayscale;
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;
    bool dither;
} _displayio_colorspace_t;

#define DISPLAYIO_MAX_SCALE (32767)

// Group coordinates to display coordinates: display x = x + group x * dx and display y = y + group y * dy,
// or display x = x + group y * dx and display y = y + group x * dy when transposed (the steps carry the
// scale and the mirroring). Origin and sizes are 32 bits wide so that no coordinate of a large or
// scaled scene is cut.
typedef struct {
    int32_t x;
    int32_t y;
    int32_t dx;  // display pixels per unit along x: +scale or -scale
    int32_t dy;
    uint32_t scale;  // at most DISPLAYIO_MAX_SCALE
    int32_t width;
    int32_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
} displayio_buffer_transform_t;

typedef struct {
    uint32_t pixel;  // the source value
    int16_t x;
    int16_t y;
    uint8_t tile;
    uint16_t tile_x;  // position inside the bitmap
    uint16_t tile_y;
} displayio_input_pixel_t;

typedef struct {
    uint32_t pixel;
    bool opaque;
} displayio_output_pixel_t;
