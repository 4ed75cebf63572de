// libFuzzer target for the BMP header reader of displayio.OnDiskBitmap: arbitrary bytes as a file. An
// accepted header must describe a palette and pixel rows that lie inside the file, so that the reads at
// refresh time can never go past its end. Standalone: the reader is plain C++ over bytes.
#include <stdint.h>
#include <initializer_list>
#include <stdlib.h>
#include "shared-module/displayio/bmp_header.h"

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xffffffffu) {
        return 0;
    }
    displayio_bmp_info_t info;
    size_t header_len = size < DISPLAYIO_BMP_HEADER_MAX ? size : DISPLAYIO_BMP_HEADER_MAX;
    if (displayio_bmp_parse_header(data, header_len, (uint32_t)size, &info) != BMP_OK) {
        return 0;
    }
    check(info.width >= 1 && info.height >= 1);
    uint32_t bits = info.bits_per_pixel;
    uint32_t bytes = bits <= 8 ? 1 : bits / 8;
    // Every corner pixel (and so every pixel between) is inside the file.
    for (uint32_t x : {0u, (uint32_t)info.width - 1}) {
        for (uint32_t y : {0u, (uint32_t)info.height - 1}) {
            uint8_t shift;
            uint64_t at = displayio_bmp_pixel_offset(&info, x, y, &shift);
            check(at + bytes <= size);
            check(shift < 8);
        }
    }
    if (bits <= 8) {
        check(info.color_count >= 2 && info.color_count <= (1u << bits));
        check(info.black_and_white ||
              (uint64_t)info.palette_offset + (uint64_t)info.color_count * info.palette_entry_size <= size);
    } else {
        uint32_t rgb = displayio_bmp_masked_to_rgb888(&info, 0xffffffffu);
        check(rgb <= 0xffffff);
    }
    return 0;
}
