// The Windows BMP header as displayio.OnDiskBitmap reads it: every field checked against the others and
// against the file's length before any pixel is read. Plain C++ over bytes, so the fuzzer can drive it.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Bytes to read from the start of a file to parse any header this reader accepts (the largest header,
// 124 bytes, after the 14-byte file header).
#define DISPLAYIO_BMP_HEADER_MAX (14 + 124)

typedef enum {
    BMP_OK = 0,
    BMP_NOT_BMP,            // no "BM", or shorter than the file header
    BMP_BAD_HEADER_SIZE,    // header size not 12, 40, 108 or 124 (see header_size)
    BMP_COMPRESSED,         // compression other than none or bit fields
    BMP_TRUNCATED_HEADER,   // the header runs past the end of the file
    BMP_BAD_DEPTH,          // bits per pixel not 1, 2, 4, 8, 16, 24 or 32, or bit fields below 16
    BMP_BAD_SIZE,           // width or height 0 or beyond 32767
    BMP_BAD_COLOR_COUNT,    // more palette entries than the depth can index
    BMP_TRUNCATED_PALETTE,  // the colour table runs past the end of the file
    BMP_TRUNCATED_PIXELS,   // the pixel rows run past the end of the file
    BMP_BAD_MASKS,          // a bit-field mask that is empty or wider than the pixel
} displayio_bmp_result_t;

typedef struct {
    uint32_t header_size;
    uint16_t width;
    uint16_t height;
    bool top_down;  // a negative height in the file: rows stored from the top
    uint16_t bits_per_pixel;
    bool bitfield_compressed;
    uint32_t data_offset;
    uint32_t stride;  // bytes per row
    // Palette (8 bits and below): where it starts, how many entries, bytes per entry (3 for 12-byte headers).
    uint32_t palette_offset;
    uint32_t color_count;
    uint8_t palette_entry_size;
    bool black_and_white;  // one declared colour: a two-entry black-and-white palette, not read from the file
    uint32_t r_bitmask;
    uint32_t g_bitmask;
    uint32_t b_bitmask;
} displayio_bmp_info_t;

// Parses header (the first len bytes of a file of file_len bytes).
displayio_bmp_result_t displayio_bmp_parse_header(const uint8_t *header, size_t len, uint32_t file_len,
                                                  displayio_bmp_info_t *info);
// An RGB888 value from a 16- or 32-bit pixel by the masks (each field widened or narrowed to 8 bits).
uint32_t displayio_bmp_masked_to_rgb888(const displayio_bmp_info_t *info, uint32_t pixel);
// The file offset of the pixel at (x, y) and, below 8 bits, the bit shift of its value in that byte.
uint32_t displayio_bmp_pixel_offset(const displayio_bmp_info_t *info, uint32_t x, uint32_t y, uint8_t *shift);
