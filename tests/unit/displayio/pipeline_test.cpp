// The display stack's arithmetic without an interpreter: areas, colour conversion into every display
// colour space, the packing of pixels into refresh buffers, BMP headers and initialisation sequences.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/bmp_header.h"
#include "shared-module/displayio/color_convert.h"
#include "shared-module/displayio/pixel_buffer.h"

// The casts narrow explicitly, because braces reject an implicit int to int16_t conversion. x2 and
// y2 are exclusive: (0, 0, 10, 10) covers 0 to 9 on both axes.
static displayio_area_t area(int x1, int y1, int x2, int y2) {
    return {(int16_t)x1, (int16_t)y1, (int16_t)x2, (int16_t)y2, nullptr};
}

TEST(DisplayArea, OverlapUnionAndSizesOfLargeAreas) {
    displayio_area_t out;
    displayio_area_t a = area(0, 0, 10, 10), b = area(5, 5, 20, 20);
    ASSERT_TRUE(displayio_area_compute_overlap(&a, &b, &out));
    // The cast binds the temporary to a const reference so that its address can be taken; it lives
    // until the end of the full expression, long enough for the comparison.
    EXPECT_TRUE(displayio_area_equal(&out, &(const displayio_area_t &)area(5, 5, 10, 10)));
    displayio_area_t touching = area(10, 0, 12, 10);
    EXPECT_FALSE(displayio_area_compute_overlap(&a, &touching, &out));  // half-open: x = 10 is outside a
    displayio_area_t empty = area(3, 3, 3, 8);
    // x1 equals x2, so this area holds no pixels and must not stretch the union: plain minima and
    // maxima would give (3, 3, 20, 20) instead of b.
    displayio_area_union(&empty, &b, &out);
    EXPECT_TRUE(displayio_area_equal(&out, &b));
    displayio_area_union(&a, &b, &out);
    EXPECT_TRUE(displayio_area_equal(&out, &(const displayio_area_t &)area(0, 0, 20, 20)));
    // The whole coordinate range: widths and sizes that 16 bits cannot hold.
    displayio_area_t huge = area(-32768, -32768, 32767, 32767);
    // 32767 - (-32768) is 65535, and its square, 4294836225, still fits in 32 unsigned bits but
    // would overflow a signed int.
    EXPECT_EQ(displayio_area_width(&huge), 65535u);
    EXPECT_EQ(displayio_area_size(&huge), 65535u * 65535u);
}

TEST(DisplayArea, TransformWithinMirrorsAndTransposes) {
    displayio_area_t whole = area(0, 0, 100, 50), part = area(10, 5, 30, 15), out;
    // Mirroring x measures from the far edge of whole: 100 - 30 = 70 and 100 - 10 = 90, while y is
    // untouched.
    displayio_area_transform_within(true, false, false, &part, &whole, &out);
    EXPECT_TRUE(displayio_area_equal(&out, &(const displayio_area_t &)area(70, 5, 90, 15)));
    // Mirroring comes before the transposition: y 5..15 becomes 50 - 15 = 35 to 50 - 5 = 45, then
    // the axes swap, leaving x 35..45 and y 10..30.
    displayio_area_transform_within(false, true, true, &part, &whole, &out);
    EXPECT_TRUE(displayio_area_equal(&out, &(const displayio_area_t &)area(35, 10, 45, 30)));
}

// One conversion and its outcome. opaque is the expected flag after the call; when it is false,
// expected is not compared.
struct ConvertCase {
    const char *what;
    uint8_t depth;
    bool grayscale, reverse_bytes, tricolor, sixcolor, sevencolor;
    uint32_t rgb;
    bool opaque;
    uint32_t expected;
};

TEST(DisplayColour, Rgb888IntoEveryDisplayColourSpace) {
    // Two rows by hand: 0x123456 in 5-6-5 keeps 2, 13 and 10, so 0x1000 + 0x1A0 + 0xA = 0x11AA;
    // 0xFF8040 in 3-3-2 keeps 7, 4 and 1, so 0xE0 + 0x10 + 1 = 0xF1.
    const ConvertCase cases[] = {
        {"565 white", 16, false, false, false, false, false, 0xFFFFFF, true, 0xFFFF},
        {"565 white swapped", 16, false, true, false, false, false, 0xFFFFFF, true, 0xFFFF},
        {"565", 16, false, false, false, false, false, 0x123456, true, 0x11AA},
        {"565 swapped", 16, false, true, false, false, false, 0x123456, true, 0xAA11},
        {"24", 24, false, false, false, false, false, 0x123456, true, 0x123456},
        {"332", 8, false, false, false, false, false, 0xFF8040, true, 0xF1},
        {"grey 8", 8, true, false, false, false, false, 0x808080, true, 0x80},
        {"grey 4", 4, true, false, false, false, false, 0xFFFFFF, true, 0xF},
        {"grey 1 dark", 1, true, false, false, false, false, 0x102040, true, 0},
        {"grey 1 light", 1, true, false, false, false, false, 0x6080C0, true, 1},
        {"rgbd", 4, false, false, false, false, false, 0xFF00FF, true, 0xA},
        {"six red", 4, false, false, false, true, false, 0xFF0000, true, 3},
        {"seven red", 4, false, false, false, false, true, 0xFF0000, true, 4},
        {"seven grey", 4, false, false, false, false, true, 0xC0C0C0, true, 1},
        {"tricolor red on the colour plane", 1, false, false, true, false, false, 0xFF0000, true, 1},
        {"tricolor red on the black plane", 1, true, false, true, false, false, 0xFF0000, true, 0},
        {"tricolor white on the black plane", 1, true, false, true, false, false, 0xFFFFFF, true, 1},
        {"2 bits, no greyscale", 2, false, false, false, false, false, 0xFFFFFF, false, 0},
    };
    for (const ConvertCase &c : cases) {
        _displayio_colorspace_t cs = {};
        cs.depth = c.depth;
        cs.grayscale = c.grayscale;
        // Position of the lowest grey bit kept out of eight: 4 at depth 4, 7 at depth 1. Depths 16
        // and 24 wrap in the cast, but their rows leave grayscale false.
        cs.grayscale_bit = (uint8_t)(8 - c.depth);
        cs.reverse_bytes_in_word = c.reverse_bytes;
        // With tricolor set, grayscale selects the plane: true for black, false for colour. Red
        // therefore expects 0 on the first and 1 on the second.
        cs.tricolor = c.tricolor;
        cs.sixcolor = c.sixcolor;
        cs.sevencolor = c.sevencolor;
        displayio_input_pixel_t in = {};
        in.pixel = c.rgb;
        // Starts opaque, so a false flag afterwards can only come from the conversion.
        displayio_output_pixel_t out = {0, true};
        displayio_convert_color(&cs, false, &in, &out);
        EXPECT_EQ(out.opaque, c.opaque) << c.what;
        if (c.opaque) {
            EXPECT_EQ(out.pixel, c.expected) << c.what;
        }
    }
}

TEST(DisplayColour, HueChromaAndInputColourSpaces) {
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF0000), 0);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x00FF00), 80);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x0000FF), 160);
    // The hue circle has 240 steps, 40 per sector. Red and blue tie here, giving -40, which wraps
    // to 200, midway between blue at 160 and red at 240.
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF00FF), 200);
    // (0 - 128) * 40 / 255 truncates to -20, and adding 240 gives 220.
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF0080), 220);  // red maximum, negative: wraps
    EXPECT_EQ(displayio_colorconverter_compute_chroma(0x808080), 0);
    // Full five-bit fields widen differently: the 565 rows expect 31 to become 0xF8, the 555 rows
    // 0xFF. Swapped rows hold the same values with their bytes exchanged. L8 uses just the low
    // byte, and RGB888 drops the top one.
    struct { displayio_colorspace_t cs; uint32_t in, rgb; } cases[] = {
        {DISPLAYIO_COLORSPACE_RGB565, 0xF800, 0xF80000},
        {DISPLAYIO_COLORSPACE_RGB565_SWAPPED, 0x00F8, 0xF80000},
        {DISPLAYIO_COLORSPACE_BGR565, 0xF800, 0x0000F8},
        {DISPLAYIO_COLORSPACE_BGR565_SWAPPED, 0x1F00, 0xF80000},
        {DISPLAYIO_COLORSPACE_RGB555, 0x7C00, 0xFF0000},
        {DISPLAYIO_COLORSPACE_RGB555_SWAPPED, 0x007C, 0xFF0000},
        {DISPLAYIO_COLORSPACE_BGR555, 0x001F, 0xFF0000},
        {DISPLAYIO_COLORSPACE_BGR555_SWAPPED, 0x1F00, 0xFF0000},
        {DISPLAYIO_COLORSPACE_L8, 0x1234, 0x343434},
        {DISPLAYIO_COLORSPACE_RGB888, 0xFF123456, 0x123456},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(displayio_colorconverter_to_rgb888(c.cs, c.in), c.rgb) << (int)c.cs;
    }
}

TEST(DisplayColour, DitherNoiseStaysInRangeForEveryPosition) {
    // The hash wraps: in unsigned arithmetic, with no undefined behaviour for the sanitizer to find.
    for (uint32_t x : {0u, 1u, 33u, 1000u, 65535u, 0xFFFFFFFFu}) {
        for (uint32_t y : {0u, 7u, 65535u, 0x80000000u}) {
            EXPECT_LE(displayio_colorconverter_noise(x, y), 255u);
        }
    }
    // Noise depends on position alone, so redrawing a pixel dithers it the same way.
    EXPECT_EQ(displayio_colorconverter_noise(5, 9), displayio_colorconverter_noise(5, 9));
    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    displayio_input_pixel_t in = {};
    in.pixel = 0xFFFFFF;
    in.tile_x = 3;
    displayio_output_pixel_t out = {0, true};
    // White leaves no headroom: without saturation, any noise added to a channel of 255 would wrap
    // it to a dark value.
    displayio_convert_color(&cs, true, &in, &out);
    EXPECT_EQ(out.pixel, 0xFFFFu);  // additions saturate at 255
}

TEST(DisplayBuffer, PixelsBelowEightBitsArePackedAsTheColourSpaceSays) {
    _displayio_colorspace_t cs = {};
    cs.depth = 1;
    cs.pixels_in_byte_share_row = true;
    // Declared as words but checked as bytes, since the bit order within each byte is what differs
    // between layouts.
    uint32_t buffer[4] = {};
    displayio_buffer_write_pixel(&cs, buffer, 0, 16, 1);
    // Pixel 9 goes to byte 9 / 8 = 1, bit 9 % 8 = 1, hence 0x02; the reversed order below counts
    // from bit 7 instead.
    displayio_buffer_write_pixel(&cs, buffer, 9, 16, 1);
    EXPECT_EQ(((uint8_t *)buffer)[0], 0x01);
    EXPECT_EQ(((uint8_t *)buffer)[1], 0x02);
    cs.reverse_pixels_in_byte = true;
    // Cleared between layouts so that bits left by the previous one cannot satisfy the next check.
    memset(buffer, 0, sizeof buffer);
    displayio_buffer_write_pixel(&cs, buffer, 0, 16, 1);
    EXPECT_EQ(((uint8_t *)buffer)[0], 0x80);
    // Columns of eight rows in one byte (page-addressed OLEDs): pixel (x=2, y=3) of a 4-wide area.
    cs.reverse_pixels_in_byte = false;
    cs.pixels_in_byte_share_row = false;
    memset(buffer, 0, sizeof buffer);
    // Index 14 in a width of 4 is x = 14 % 4 = 2 and y = 14 / 4 = 3: x picks the byte, y the bit.
    // The width matters here, unlike in the row-sharing layout.
    displayio_buffer_write_pixel(&cs, buffer, 3 * 4 + 2, 4, 1);
    EXPECT_EQ(((uint8_t *)buffer)[2], 1 << 3);
    cs.depth = 24;
    memset(buffer, 0, sizeof buffer);
    // At three bytes a pixel, pixel 1 starts at byte 3 and is stored low byte first: 0x56, 0x34,
    // 0x12.
    displayio_buffer_write_pixel(&cs, buffer, 1, 4, 0x123456);
    EXPECT_EQ(((uint8_t *)buffer)[3], 0x56);
    EXPECT_EQ(((uint8_t *)buffer)[5], 0x12);
}

// A BMP file of a 40-byte header: fields then the given palette entries and pixel bytes.
static std::vector<uint8_t> bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                uint32_t colours, size_t table_bytes, size_t pixel_bytes, uint32_t header = 40) {
    // Zero-filled, so fields not set below, and all pixels, read as 0.
    std::vector<uint8_t> f(14 + header + table_bytes + pixel_bytes);
    // Copies in host byte order, which matches BMP's little-endian fields on a little-endian host.
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    // Where the pixels start: 14 + 40 + 64 = 118 for a 4-bit file with a full palette.
    put32(10, (uint32_t)(14 + header + table_bytes));
    put32(14, header);
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);
    f[26] = 1;
    memcpy(&f[28], &bits, 2);
    put32(30, compression);
    put32(46, colours);
    // The masks end at byte 66. With a 40-byte header they occupy the first 12 table bytes, so a
    // caller passing compression 3 must ask for at least that many.
    if (header > 40 || compression == 3) {
        put32(54, 0xF800);
        put32(58, 0x07E0);
        put32(62, 0x001F);
    }
    return f;
}

TEST(DisplayBmp, HeadersAreCheckedAgainstTheFileLength) {
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        displayio_bmp_result_t result;
    };
    std::vector<uint8_t> not_bm = bmp(4, 4, 8, 0, 0, 1024, 16);
    not_bm[0] = 'P';
    // A 12-byte header ends at byte 26, so the helper's later fields land among the pixel bytes,
    // where their values do not matter. The wider size fields it wrote from byte 18 are replaced
    // below.
    std::vector<uint8_t> core = bmp(4, 4, 24, 0, 0, 0, 48, 12);
    const uint8_t core_fields[8] = {4, 0, 4, 0, 1, 0, 24, 0};  // 16-bit width, height, planes, bits
    memcpy(&core[18], core_fields, sizeof core_fields);
    // Sizes sit on the edge: a 4 by 4 image at 24 bits needs 4 rows of 12 bytes, 48 in all, so 47
    // is one short. A 3-pixel row at 4 bits takes 2 bytes, padded to 4. INT32_MIN has no positive
    // 32-bit counterpart, so it cannot be negated into a row count.
    const Case cases[] = {
        {"4-bit, colours 0", bmp(3, 2, 4, 0, 0, 64, 8), BMP_OK},
        {"not BM", not_bm, BMP_NOT_BMP},
        {"header 64", bmp(4, 4, 8, 0, 0, 0, 16, 64), BMP_BAD_HEADER_SIZE},
        {"RLE", bmp(4, 4, 8, 1, 0, 1024, 16), BMP_COMPRESSED},
        {"3 bits", bmp(4, 4, 3, 0, 0, 64, 16), BMP_BAD_DEPTH},
        {"bit fields at 8 bits", bmp(4, 4, 8, 3, 0, 1024, 16), BMP_BAD_DEPTH},
        {"width 0", bmp(0, 4, 8, 0, 0, 1024, 16), BMP_BAD_SIZE},
        {"height INT_MIN", bmp(4, INT32_MIN, 8, 0, 0, 1024, 16), BMP_BAD_SIZE},
        {"width 40000", bmp(40000, 1, 1, 0, 0, 8, 5000), BMP_BAD_SIZE},
        {"300 colours at 8 bits", bmp(4, 4, 8, 0, 300, 1200, 16), BMP_BAD_COLOR_COUNT},
        {"palette past the end", bmp(4, 4, 8, 0, 0, 100, 0), BMP_TRUNCATED_PALETTE},
        {"pixels past the end", bmp(4, 4, 24, 0, 0, 0, 47), BMP_TRUNCATED_PIXELS},
        {"huge height past the end", bmp(4, -30000, 24, 0, 0, 0, 48), BMP_TRUNCATED_PIXELS},
        {"core header", core, BMP_OK},
    };
    for (const Case &c : cases) {
        displayio_bmp_info_t info;
        EXPECT_EQ(displayio_bmp_parse_header(c.file.data(), c.file.size(), (uint32_t)c.file.size(), &info), c.result)
            << c.what;
    }
    displayio_bmp_info_t info;
    std::vector<uint8_t> four = bmp(3, -2, 4, 0, 0, 64, 8);
    ASSERT_EQ(displayio_bmp_parse_header(four.data(), four.size(), (uint32_t)four.size(), &info), BMP_OK);
    // A colour count of 0 in the file means the full palette for the depth: 1 << 4 = 16.
    EXPECT_EQ(info.color_count, 16u);
    // The height of -2 marks rows stored from the top down.
    EXPECT_TRUE(info.top_down);
    EXPECT_EQ(info.stride, 4u);
    std::vector<uint8_t> plain16 = bmp(2, 2, 16, 0, 0, 0, 8);
    ASSERT_EQ(displayio_bmp_parse_header(plain16.data(), plain16.size(), (uint32_t)plain16.size(), &info), BMP_OK);
    EXPECT_EQ(info.g_bitmask, 0x03E0u);  // 5-5-5 without masks
    // Each field holds 31, shifted left by 3 to 0xF8; the low bits are not filled in.
    EXPECT_EQ(displayio_bmp_masked_to_rgb888(&info, 0x7FFF), 0xF8F8F8u);
    std::vector<uint8_t> fields16 = bmp(2, 2, 16, 3, 0, 12, 8);
    ASSERT_EQ(displayio_bmp_parse_header(fields16.data(), fields16.size(), (uint32_t)fields16.size(), &info), BMP_OK);
    // The masks from the file now apply: green holds 63, shifted left by 2 to 0xFC.
    EXPECT_EQ(displayio_bmp_masked_to_rgb888(&info, 0x07E0), 0x00FC00u);  // six bits of green
}

TEST(DisplayInit, SequencesWhoseLengthsRunPastTheEndAreRefused) {
    // Each entry is a command, a flags byte, its data, then an optional delay byte. The low seven
    // flag bits count the data and 0x80 announces the delay: 0x81 takes 0x55 as data and 10 as
    // delay, and the next command starts at 0x29.
    struct { const char *what; std::vector<uint8_t> seq; bool valid; } cases[] = {
        {"empty", {}, true},
        {"command, no data", {0x29, 0x00}, true},
        {"delay 255", {0x11, 0x80, 0xFF}, true},
        {"data and delay", {0x3A, 0x81, 0x55, 10, 0x29, 0x00}, true},
        {"flags missing", {0x29}, false},
        {"delay byte missing", {0x11, 0x80}, false},
        {"data short", {0x2A, 0x04, 0, 0, 0}, false},
        {"127 data bytes claimed", {0x2A, 0x7F, 1, 2}, false},
    };
    for (const auto &c : cases) {
        // For the empty sequence data() may be null, so a length of 0 has to be accepted without
        // reading.
        EXPECT_EQ(busdisplay_init_sequence_valid(c.seq.data(), c.seq.size()), c.valid) << c.what;
    }
}
