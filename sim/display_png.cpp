// The glass as a PNG file (libpng): written beside its target and renamed, so a reader never sees half.
#include <png.h>
#include <stdio.h>
#include <string.h>
#include "sim/display_panel.h"

// Encodes the picture row by row into a ".part" file and gives it the final name only once it is
// complete and closed. A failure before that leaves any earlier picture at the path as it was.
bool sim_display_write_png(const char *path, const uint8_t *rgb, unsigned width, unsigned height) {
    char temporary[512];
    snprintf(temporary, sizeof temporary, "%s.part", path);
    FILE *f = fopen(temporary, "wb");
    if (f == nullptr) {
        fprintf(stderr, "korvane-sim: --display-png '%s': cannot write\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in the calls below by jumping back to this setjmp, so they need no
    // checks of their own. The tests before it keep png_jmpbuf() from being used on a null struct.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        remove(temporary);
        fprintf(stderr, "korvane-sim: --display-png '%s': cannot encode\n", path);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; y++) {
        png_write_row(png, (png_const_bytep)(rgb + (size_t)y * width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose() flushes the last bytes, so its failure counts as a failed write and stops the
    // rename.
    if (fclose(f) != 0 || rename(temporary, path) != 0) {
        fprintf(stderr, "korvane-sim: --display-png '%s': cannot write\n", path);
        return false;
    }
    return true;
}
