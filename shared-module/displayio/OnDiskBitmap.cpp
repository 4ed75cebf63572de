// displayio.OnDiskBitmap: the BMP header checked, its palette or converter built, pixels read on demand.
#include "shared-module/displayio/OnDiskBitmap.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"

// Reads up to size bytes at offset; the count read, 0 on any error. Never raises: a file that fails
// between refreshes must not stop the display.
static size_t read_at(qn_obj_t file, uint32_t offset, void *buf, size_t size) {
    const qn_stream_p_t *stream = qn_get_stream(file);
    if (stream == nullptr || stream->ioctl == nullptr || stream->read == nullptr) {
        return 0;
    }
    int err;
    // Whence 0 counts from the start of the file, so each read is independent of where the last
    // one ended.
    qn_stream_seek_t seek = {(qn_off_t)offset, 0};
    if (stream->ioctl(file, QN_STREAM_SEEK, (uintptr_t)&seek, &err) == QN_STREAM_ERROR) {
        return 0;
    }
    size_t done = 0;
    // A stream may return fewer bytes than asked for, so reading goes on until the buffer is full,
    // the file ends or a read fails.
    while (done < size) {
        qn_uint_t n = stream->read(file, (uint8_t *)buf + done, size - done, &err);
        // Bytes read before an error or the end of the file still count. Callers that need the
        // whole amount therefore compare the result with the size they asked for.
        if (n == QN_STREAM_ERROR || n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

// Seeks to the end (whence 2) and takes the position the stream writes back into the request. A
// failed seek gives 0. The file is left at its end, which does not disturb read_at, as that seeks
// every time.
static uint32_t file_length(qn_obj_t file) {
    const qn_stream_p_t *stream = qn_get_stream(file);
    int err;
    qn_stream_seek_t seek = {0, 2};
    if (stream->ioctl(file, QN_STREAM_SEEK, (uintptr_t)&seek, &err) == QN_STREAM_ERROR || seek.offset < 0) {
        return 0;
    }
    return (uint32_t)seek.offset;
}

// Every case ends in a raise that does not return, so none needs a break and control cannot fall
// into the next one.
QN_NORETURN static void raise_bmp_error(displayio_bmp_result_t result, const displayio_bmp_info_t *info) {
    switch (result) {
        case BMP_NOT_BMP:
            qn_raise_ValueError_varg(QN_ERROR_TEXT("Invalid %q"), QN_QSTR_file);
        case BMP_BAD_HEADER_SIZE:
            qn_raise_ValueError_varg(
                QN_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
                (int)info->header_size);
        case BMP_COMPRESSED:
            qn_raise_ValueError(QN_ERROR_TEXT("RLE-compressed BMP not supported"));
        case BMP_TRUNCATED_PALETTE:
            qn_raise_ValueError(QN_ERROR_TEXT("Unable to read color palette data"));
        case BMP_TRUNCATED_HEADER:
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BMP: header runs past the end of the file"));
        case BMP_BAD_DEPTH:
            qn_raise_ValueError_varg(QN_ERROR_TEXT("Invalid BMP: %d bits per pixel not supported"),
                                     (int)info->bits_per_pixel);
        case BMP_BAD_SIZE:
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BMP: width and height must be 1-32767"));
        case BMP_BAD_COLOR_COUNT:
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BMP: more colors than the bit depth can index"));
        case BMP_TRUNCATED_PIXELS:
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BMP: pixel data runs past the end of the file"));
        case BMP_BAD_MASKS:
        default:
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BMP: bad bit-field masks"));
    }
}

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, qn_obj_t file) {
    uint8_t header[DISPLAYIO_BMP_HEADER_MAX];
    // A file shorter than the buffer is not an error yet: the parser is given the count actually
    // read along with the file length.
    size_t got = read_at(file, 0, header, sizeof(header));
    uint32_t len = file_length(file);
    displayio_bmp_result_t result = displayio_bmp_parse_header(header, got, len, &self->info);
    if (result != BMP_OK) {
        raise_bmp_error(result, &self->info);
    }
    self->file = file;
    const displayio_bmp_info_t *info = &self->info;
    // The split matches what get_pixel returns: above 8 bits an RGB888 colour, which needs a
    // converter, and otherwise an index into a palette.
    if (info->bits_per_pixel > 8) {
        displayio_colorconverter_t *converter =
            qn_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
        common_hal_displayio_colorconverter_construct(converter, false, DISPLAYIO_COLORSPACE_RGB888);
        self->pixel_shader_base = QN_OBJ_FROM_PTR(converter);
        return;
    }
    displayio_palette_t *palette = qn_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(palette, info->color_count, false);
    self->pixel_shader_base = QN_OBJ_FROM_PTR(palette);
    // The two colours are fixed here, 0 black and 1 white, without reading a colour table from the
    // file.
    if (info->black_and_white) {
        common_hal_displayio_palette_set_color(palette, 0, 0x000000);
        common_hal_displayio_palette_set_color(palette, 1, 0xffffff);
        return;
    }
    // An entry may be at most 4 bytes, the size of bgr below.
    size_t entry = info->palette_entry_size;
    for (uint32_t i = 0; i < info->color_count; i++) {
        uint8_t bgr[4];
        if (read_at(file, info->palette_offset + i * entry, bgr, entry) != entry) {
            qn_raise_ValueError(QN_ERROR_TEXT("Unable to read color palette data"));
        }
        // Entries are stored blue first: bytes 0x10, 0x20, 0x30 become 0x302010. A fourth byte is
        // ignored.
        common_hal_displayio_palette_set_color(palette, i, ((uint32_t)bgr[2] << 16) | ((uint32_t)bgr[1] << 8) | bgr[0]);
    }
    palette->needs_refresh = false;
}

// Reads one pixel from the file on each call. Positions outside the image and failed or short
// reads both give 0, so a caller cannot tell them from a real 0.
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    const displayio_bmp_info_t *info = &self->info;
    if (x < 0 || y < 0 || x >= info->width || y >= info->height) {
        return 0;
    }
    uint8_t shift;
    uint32_t offset = displayio_bmp_pixel_offset(info, (uint32_t)x, (uint32_t)y, &shift);
    // Zeroed so that bytes a narrower pixel does not fill add nothing to raw.
    uint8_t bytes[4] = {0, 0, 0, 0};
    // Pixels of 8 bits or fewer need just the byte that holds them; 24 bits need 3 bytes.
    uint32_t size = info->bits_per_pixel <= 8 ? 1 : info->bits_per_pixel / 8;
    if (read_at(self->file, offset, bytes, size) != size) {
        return 0;
    }
    // Building the value byte by byte, lowest first, gives the file's little-endian order on any
    // processor.
    uint32_t raw = (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
    switch (info->bits_per_pixel) {
        case 16:
        case 32:
            return displayio_bmp_masked_to_rgb888(info, raw);
        case 24:
            // Blue is the first byte and so the lowest, which already makes this RGB888.
            return raw & 0xffffff;
        case 8:
            return raw & 0xff;
        default:
            // Several pixels share the byte, and shift brings the wanted one to the bottom. At 4
            // bits, byte 0xA7 with shift 4 gives 0xA, and with shift 0 gives 7.
            return (raw >> shift) & ((1u << info->bits_per_pixel) - 1);
    }
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self) { return self->info.width; }
uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self) { return self->info.height; }
qn_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self) {
    return self->pixel_shader_base;
}
