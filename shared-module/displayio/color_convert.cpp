// Colour conversion rules of the display stack (color_convert.h).
#include "shared-module/displayio/color_convert.h"

// Turns source pixel values into RGB888, and RGB888 into the bit patterns a display takes.
// displayio_colorconverter_to_rgb888 does the first; displayio_convert_color does the second,
// adding noise when asked and then choosing the output form from the colour space's depth and
// flags. The forms with a few fixed colours look at chroma before trusting hue, which says nothing
// about a near-grey, and use luma to tell light from dark. No state is kept between calls, so the
// same pixel at the same tile position gives the same result.
static uint8_t red(uint32_t c) { return (uint8_t)(c >> 16); }
static uint8_t green(uint32_t c) { return (uint8_t)(c >> 8); }
static uint8_t blue(uint32_t c) { return (uint8_t)c; }

uint8_t displayio_colorconverter_compute_luma(uint32_t c) {
    // The weights add up to 255, so white gives exactly 255 and the result fits a byte.
    return (uint8_t)((red(c) * 19u + green(c) * 182u + blue(c) * 54u) / 255u);
}

static uint8_t max3(uint8_t a, uint8_t b, uint8_t c) {
    uint8_t m = a > b ? a : b;
    return m > c ? m : c;
}
static uint8_t min3(uint8_t a, uint8_t b, uint8_t c) {
    uint8_t m = a < b ? a : b;
    return m < c ? m : c;
}

uint8_t displayio_colorconverter_compute_chroma(uint32_t c) {
    return (uint8_t)(max3(red(c), green(c), blue(c)) - min3(red(c), green(c), blue(c)));
}

// The wheel has 240 units, 40 per sixth: red 0, yellow 40, green 80, cyan 120, blue 160, magenta
// 200.
uint8_t displayio_colorconverter_compute_hue(uint32_t c) {
    int32_t r = red(c), g = green(c), b = blue(c);
    int32_t max = max3((uint8_t)r, (uint8_t)g, (uint8_t)b);
    int32_t chroma = displayio_colorconverter_compute_chroma(c);
    // Avoids dividing by zero. Greys thus share hue 0 with red, which is why callers also test
    // chroma.
    if (chroma == 0) {
        return 0;
    }
    int32_t hue;
    if (max == r) {
        // The remainder keeps its sign in C++, so hues on the magenta side of red come out
        // negative: magenta gives -40, moved to 200 below.
        hue = (40 * (g - b) / chroma) % 240;
        if (hue < 0) {
            hue += 240;
        }
    } else if (max == g) {
        hue = 40 * (b - r + 2 * chroma) / chroma;
    } else {
        hue = 40 * (r - g + 4 * chroma) / chroma;
    }
    if (hue < 0) {
        hue += 240;
    }
    return (uint8_t)hue;
}

uint16_t displayio_colorconverter_compute_rgb565(uint32_t c) {
    // Keeps the top 5, 6 and 5 bits: 0xFF8000 gives 31, 32 and 0, packed as 0xFC00.
    return (uint16_t)(((red(c) >> 3) << 11) | ((green(c) >> 2) << 5) | (blue(c) >> 3));
}

uint8_t displayio_colorconverter_compute_rgb332(uint32_t c) {
    return (uint8_t)(((red(c) >> 5) << 5) | ((green(c) >> 5) << 2) | (blue(c) >> 6));
}

uint8_t displayio_colorconverter_compute_rgbd(uint32_t c) {
    // Each channel becomes one bit, set from 128 upward, in bits 3 to 1. Bit 0 stays clear, so
    // white is 14.
    return (uint8_t)(((red(c) >> 7) << 3) | ((green(c) >> 7) << 2) | ((blue(c) >> 7) << 1));
}

uint8_t displayio_colorconverter_compute_sixcolor(uint32_t c) {
    // Weakly coloured pixels become 0 or 1, split at luma 128.
    if (displayio_colorconverter_compute_chroma(c) < 64) {
        return displayio_colorconverter_compute_luma(c) >> 7;
    }
    uint8_t hue = displayio_colorconverter_compute_hue(c);
    // The bands follow the 240-unit wheel: yellow (40) gives 2, green (80) gives 6, blue (160)
    // gives 5. Red lies across the wrap, so hues below 10 and from 212 up both give 3.
    if (hue < 10) {
        return 3;
    } else if (hue < 63) {
        return 2;
    } else if (hue < 127) {
        return 6;
    } else if (hue < 212) {
        return 5;
    }
    return 3;
}

// Works like the six-colour rule but with its own codes and one more band, 10 to 30: 0xFF8000 has
// hue 20 and gives 6.
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t c) {
    if (displayio_colorconverter_compute_chroma(c) < 64) {
        return displayio_colorconverter_compute_luma(c) >> 7;
    }
    uint8_t hue = displayio_colorconverter_compute_hue(c);
    if (hue < 10) {
        return 4;
    } else if (hue <= 30) {
        return 6;
    } else if (hue < 63) {
        return 5;
    } else if (hue < 127) {
        return 2;
    } else if (hue < 212) {
        return 3;
    }
    return 4;
}

// Integer hash of the usual "n * (n * n * 60493 + 19990303) + 1376312589" form, in unsigned arithmetic so
// that its wrap-around is defined.
static uint32_t hash(uint32_t n) {
    n ^= n >> 13;
    uint32_t r = (n * (n * n * 60493u + 19990303u) + 1376312589u) & 0x7fffffffu;
    // Scales the 31-bit hash to 0 through 254; the product needs 64 bits.
    return (uint32_t)(((uint64_t)r * 255u) >> 31);
}

uint32_t displayio_colorconverter_noise(uint32_t x, uint32_t y) {
    return hash(x + y * 0xFFFFu);
}

static uint16_t swap_bytes(uint32_t v) {
    return (uint16_t)(((v & 0xff) << 8) | ((v >> 8) & 0xff));
}

static uint8_t widen5(uint32_t f) {
    // Repeats the top bits in the gap so the full range is reached: 31 becomes 255, 16 becomes 132
    // and 0 stays 0.
    return (uint8_t)((f << 3) | (f >> 2));
}

uint32_t displayio_colorconverter_to_rgb888(displayio_colorspace_t cs, uint32_t v) {
    switch (cs) {
        case DISPLAYIO_COLORSPACE_RGB888:
            return v & 0xffffff;
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565: {
            // Byte order is settled first, so the field extraction below is shared by the swapped
            // and plain forms.
            uint32_t w = (cs == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED)
                             ? swap_bytes(v) : (v & 0xffff);
            // The low bits are left at zero here, so 0xFFFF becomes 0xF8FCF8, whereas a full 555
            // value widens to 0xFFFFFF.
            uint32_t hi = (w >> 11) << 3, g = ((w >> 5) & 0x3f) << 2, lo = (w & 0x1f) << 3;
            bool bgr = cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
            return bgr ? (lo << 16) | (g << 8) | hi : (hi << 16) | (g << 8) | lo;
        }
        case DISPLAYIO_COLORSPACE_RGB555_SWAPPED:
        case DISPLAYIO_COLORSPACE_RGB555:
        case DISPLAYIO_COLORSPACE_BGR555_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR555: {
            uint32_t w = (cs == DISPLAYIO_COLORSPACE_RGB555_SWAPPED || cs == DISPLAYIO_COLORSPACE_BGR555_SWAPPED)
                             ? swap_bytes(v) : (v & 0xffff);
            // Bit 15 belongs to no field and is ignored.
            uint32_t hi = widen5((w >> 10) & 0x1f), g = widen5((w >> 5) & 0x1f), lo = widen5(w & 0x1f);
            bool bgr = cs == DISPLAYIO_COLORSPACE_BGR555 || cs == DISPLAYIO_COLORSPACE_BGR555_SWAPPED;
            return bgr ? (lo << 16) | (g << 8) | hi : (hi << 16) | (g << 8) | lo;
        }
        case DISPLAYIO_COLORSPACE_L8: {
            uint32_t l = v & 0xff;
            return (l << 16) | (l << 8) | l;
        }
    }
    return 0;
}

// Near when the signed 16-bit distance is within 10 units, either way round the wheel.
static bool hue_near(uint8_t target, uint8_t hue) {
    int16_t d = (int16_t)(target - hue);
    // The outer two tests catch pairs on opposite sides of the wrap: target 235 and hue 3 differ
    // by 232 but are 8 apart on the wheel.
    return (d >= -10 && d <= 10) || d < -219 || d > 219;
}

static uint8_t saturating_add(uint8_t v, uint32_t n) {
    // Without the limit, noise added to a bright channel would wrap it round to nearly black.
    uint32_t s = v + n;
    return s > 255 ? 255 : (uint8_t)s;
}

void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
                             const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t c = input->pixel & 0xffffff;
    if (dither) {
        // Each channel samples the noise at a different position, so the three are not all pushed
        // by the same amount.
        uint32_t nr = displayio_colorconverter_noise(input->tile_x, input->tile_y);
        uint32_t ng = displayio_colorconverter_noise(input->tile_x + 33u, input->tile_y);
        uint32_t nb = displayio_colorconverter_noise(input->tile_x, input->tile_y + 33u);
        uint8_t r = red(c), g = green(c), b = blue(c);
        // The noise spans just the bits that conversion to 565 drops. Red 12 stays at level 1 with
        // noise up to 3 and reaches level 2 with noise of 4 or more.
        if (colorspace->depth == 16) {
            r = saturating_add(r, nr & 7);
            g = saturating_add(g, ng & 3);
            b = saturating_add(b, nb & 7);
        } else if (colorspace->depth < 8) {
            // Fewer output bits get more noise: up to 127 at depth 1, up to 15 at depth 4. Depths
            // of 8, 24 and 32 get none.
            uint32_t mask = 0xffu >> colorspace->depth;
            r = saturating_add(r, nr & mask);
            g = saturating_add(g, ng & mask);
            b = saturating_add(b, nb & mask);
        }
        c = ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
    }
    output->opaque = true;
    // Tested before the flags, so at depth 16 the grey and accent settings have no effect.
    if (colorspace->depth == 16) {
        uint16_t v = displayio_colorconverter_compute_rgb565(c);
        output->pixel = colorspace->reverse_bytes_in_word ? swap_bytes(v) : v;
        return;
    }
    if (colorspace->tricolor || colorspace->fourcolor) {
        uint8_t luma = displayio_colorconverter_compute_luma(c);
        // Keeps the top depth bits of luma, such as 3 for luma 200 at depth 2; the test avoids a
        // negative shift count.
        uint32_t value = colorspace->depth >= 8 ? luma : (uint32_t)(luma >> (8 - colorspace->depth));
        uint8_t chroma = displayio_colorconverter_compute_chroma(c);
        uint8_t hue = displayio_colorconverter_compute_hue(c);
        // The grayscale flag chooses which of two planes is produced: the grey one, where accent
        // pixels are 0, or the accent one, where they are 1 and the rest 0.
        if (colorspace->tricolor) {
            bool coloured = chroma > 16 && hue_near(colorspace->tricolor_hue, hue);
            if (colorspace->grayscale) {
                output->pixel = coloured ? 0 : value;
            } else {
                output->pixel = coloured ? 1 : 0;
            }
        } else {
            // Halving the grey range at depth 2 leaves 0 and 1 for grey, freeing 2 and 3 for the
            // accents. A hue near both targets ends as 3, since that test comes last.
            value >>= 1;
            if (chroma > 16) {
                if (hue_near(colorspace->tricolor_hue, hue)) {
                    value = 2;
                }
                if (hue_near(colorspace->fourcolor_hue, hue)) {
                    value = 3;
                }
            }
            output->pixel = value;
        }
        return;
    }
    if (colorspace->grayscale && colorspace->depth <= 8) {
        uint8_t luma = displayio_colorconverter_compute_luma(c);
        // grayscale_bit sets the lowest luma bit kept: with bit 4 and depth 4, luma 0xB7 gives
        // 0xB.
        output->pixel = (uint32_t)(luma >> colorspace->grayscale_bit) & ((1u << colorspace->depth) - 1);
        return;
    }
    switch (colorspace->depth) {
        case 24:
        case 32:
            output->pixel = c;
            return;
        case 8:
            output->pixel = displayio_colorconverter_compute_rgb332(c);
            return;
        case 4:
            if (colorspace->sixcolor) {
                output->pixel = displayio_colorconverter_compute_sixcolor(c);
            } else if (colorspace->sevencolor) {
                output->pixel = displayio_colorconverter_compute_sevencolor(c);
            } else {
                output->pixel = displayio_colorconverter_compute_rgbd(c);
            }
            return;
        default:
            // output->pixel is not written here, so the caller must look at opaque before using
            // it.
            output->opaque = false;
            return;
    }
}
