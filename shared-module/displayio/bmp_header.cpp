// BMP header parsing and pixel addressing (bmp_header.h).
#include "shared-module/displayio/bmp_header.h"

// Checks a BMP header held in memory and works out where each pixel lies in the file.
// displayio_bmp_parse_header fills info step by step and returns at the first failed check, so
// info is complete only after BMP_OK. The other two public functions take that finished info and
// check nothing themselves: one gives the file offset of a pixel, the other turns a value read
// there into RGB888 by the masks. Numbers are put together byte by byte, low byte first, so
// neither alignment nor the host's byte order matters.
static uint32_t read16(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static uint32_t read32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Counts the set bits, which is the field's width because mask_ok has already ruled out gaps.
static uint32_t mask_width(uint32_t mask) {
    uint32_t n = 0;
    for (; mask != 0; mask >>= 1) {
        n += mask & 1;
    }
    return n;
}

static uint32_t mask_shift(uint32_t mask) {
    uint32_t n = 0;
    // The test for zero ends the loop for an empty mask, which has no set bit to stop at.
    while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        n++;
    }
    return n;
}

// A mask must be a non-empty run of bits that fits the pixel.
static bool mask_ok(uint32_t mask, uint32_t bits) {
    // The shift is tried only below 32 bits, as shifting a 32-bit value by 32 is undefined.
    if (mask == 0 || (bits < 32 && (mask >> bits) != 0)) {
        return false;
    }
    uint32_t run = mask >> mask_shift(mask);
    // An unbroken run moved down to bit 0 is one less than a power of two, so adding 1 clears it:
    // 0x7C00 gives 0x1F, and 0x1F & 0x20 is 0. A gap leaves bits behind: 5 & 6 is 4.
    return (run & (run + 1)) == 0;
}

displayio_bmp_result_t displayio_bmp_parse_header(const uint8_t *h, size_t len, uint32_t file_len,
                                                  displayio_bmp_info_t *info) {
    *info = {};
    // 18 bytes cover the 14-byte file header and the 4-byte size field read next.
    if (len < 18 || file_len < 18 || h[0] != 'B' || h[1] != 'M') {
        return BMP_NOT_BMP;
    }
    uint32_t header_size = read32(h + 14);
    // Stored before it is judged, so a caller can report the size that was refused.
    info->header_size = header_size;
    if (header_size != 12 && header_size != 40 && header_size != 108 && header_size != 124) {
        return BMP_BAD_HEADER_SIZE;
    }
    // The header must fit both the file and the bytes actually in memory; the reads below rely on
    // the second test.
    if ((uint64_t)14 + header_size > file_len || 14 + header_size > len) {
        return BMP_TRUNCATED_HEADER;
    }
    info->data_offset = read32(h + 10);
    int64_t width;
    int64_t height;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
    if (header_size == 12) {
        width = read16(h + 18);
        height = read16(h + 20);
        info->bits_per_pixel = (uint16_t)read16(h + 24);
        info->palette_entry_size = 3;
    } else {
        // Signed here, unlike the 12-byte header's 16-bit sizes, since a negative height marks
        // top-down rows. The 64-bit variables let even -2147483648 be negated before the range
        // check refuses it.
        width = (int32_t)read32(h + 18);
        height = (int32_t)read32(h + 22);
        info->bits_per_pixel = (uint16_t)read16(h + 28);
        compression = read32(h + 30);
        colors_used = read32(h + 46);
        info->palette_entry_size = 4;
    }
    if (compression != 0 && compression != 3) {
        return BMP_COMPRESSED;
    }
    uint32_t bits = info->bits_per_pixel;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return BMP_BAD_DEPTH;
    }
    info->bitfield_compressed = compression == 3;
    if (info->bitfield_compressed && bits != 16 && bits != 32) {
        return BMP_BAD_DEPTH;
    }
    if (height < 0) {
        info->top_down = true;
        height = -height;
    }
    if (width < 1 || width > 32767 || height < 1 || height > 32767) {
        return BMP_BAD_SIZE;
    }
    info->width = (uint16_t)width;
    info->height = (uint16_t)height;
    uint32_t tables_offset = 14 + header_size;
    if (bits <= 8) {
        // Rows are padded to whole 4-byte units: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8
        // bytes.
        info->stride = (bits * info->width + 31) / 32 * 4;
        // A count of 0 stands for the full palette of the depth, such as 256 entries at 8 bits.
        info->color_count = colors_used != 0 ? colors_used : (1u << bits);
        if (info->color_count > (1u << bits)) {
            return BMP_BAD_COLOR_COUNT;
        }
        info->palette_offset = tables_offset;
        // The range check is skipped for this case because no palette bytes will be read.
        if (info->color_count == 1) {
            info->black_and_white = true;
            info->color_count = 2;
        } else if ((uint64_t)tables_offset + (uint64_t)info->color_count * info->palette_entry_size > file_len) {
            return BMP_TRUNCATED_PALETTE;
        }
    } else {
        // The same padding counted in bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
        info->stride = ((uint32_t)info->width * (bits / 8) + 3) / 4 * 4;
        bool masks_in_header = header_size > 55;
        bool masks_after_header = header_size == 40 && info->bitfield_compressed;
        // With a 40-byte header the masks are 12 extra bytes after it, not covered by the earlier
        // length check.
        if (masks_after_header && ((uint64_t)tables_offset + 12 > file_len || tables_offset + 12 > len)) {
            return BMP_TRUNCATED_HEADER;
        }
        // One set of offsets serves both layouts: 54 is the end of a 40-byte header (14 + 40) and
        // also lies inside the longer ones.
        if (info->bitfield_compressed || (bits == 16 && masks_in_header)) {
            info->r_bitmask = read32(h + 54);
            info->g_bitmask = read32(h + 58);
            info->b_bitmask = read32(h + 62);
            if (!mask_ok(info->r_bitmask, bits) || !mask_ok(info->g_bitmask, bits) || !mask_ok(info->b_bitmask, bits)) {
                if (info->bitfield_compressed) {
                    return BMP_BAD_MASKS;
                }
                info->r_bitmask = 0;  // a header with room for masks that does not use them
            }
        }
        // A red mask of 0 means no usable masks were found, and all three are then replaced
        // together.
        if (info->r_bitmask == 0) {
            if (bits == 16) {
                info->r_bitmask = 0x7C00;
                info->g_bitmask = 0x03E0;
                info->b_bitmask = 0x001F;
            } else {
                info->r_bitmask = 0xFF0000;
                info->g_bitmask = 0x00FF00;
                info->b_bitmask = 0x0000FF;
            }
        }
    }
    // Summed in 64 bits so that a huge offset cannot wrap and pass. This bound also keeps
    // displayio_bmp_pixel_offset within 32 bits.
    if ((uint64_t)info->data_offset + (uint64_t)info->stride * info->height > file_len) {
        return BMP_TRUNCATED_PIXELS;
    }
    return BMP_OK;
}

static uint32_t field_to_byte(uint32_t pixel, uint32_t mask) {
    uint32_t width = mask_width(mask);
    uint32_t v = (pixel & mask) >> mask_shift(mask);
    // Wide fields lose their low bits (10-bit 0x3FF becomes 0xFF); narrow ones are filled with
    // zeros, so 5-bit 0x1F becomes 0xF8.
    if (width >= 8) {
        return v >> (width - 8);
    }
    return v << (8 - width);
}

uint32_t displayio_bmp_masked_to_rgb888(const displayio_bmp_info_t *info, uint32_t pixel) {
    return (field_to_byte(pixel, info->r_bitmask) << 16) | (field_to_byte(pixel, info->g_bitmask) << 8) |
           field_to_byte(pixel, info->b_bitmask);
}

uint32_t displayio_bmp_pixel_offset(const displayio_bmp_info_t *info, uint32_t x, uint32_t y, uint8_t *shift) {
    // x and y must lie inside the image. Bottom-up files store the last row first, so in an image
    // 10 high y = 0 is stored row 9.
    uint32_t row = info->top_down ? y : info->height - 1 - y;
    uint32_t offset = info->data_offset + info->stride * row;
    uint32_t bits = info->bits_per_pixel;
    *shift = 0;
    if (bits < 8) {
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 4 is in byte 2
        // with shift 4, and x = 5 is in the same byte with shift 0.
        uint32_t per_byte = 8 / bits;
        *shift = (uint8_t)((per_byte - 1 - x % per_byte) * bits);
        return offset + x / per_byte;
    }
    return offset + x * (bits / 8);
}
