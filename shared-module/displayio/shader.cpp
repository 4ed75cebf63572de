// Dispatch of shader lookups and source reads by the object's type (shader.h).
#include "shared-module/displayio/shader.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Bitmap.h"

// Routes pixel lookups and refresh bookkeeping to the code for an object's type. Rendering reads a
// raw value from a source, then passes it through a shader to get the display's colour. The
// refresh calls ask whether a palette has changed and, once the display is up to date, let it
// clear that state. Both look through a TilePaletteMapper to the shader it wraps, so they must
// follow the same types.
void displayio_shader_apply(qn_obj_t shader, const _displayio_colorspace_t *colorspace,
                            const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    if (shader == qn_const_none) {
        // Only the pixel is written on this path and in the fallback, so output->opaque keeps what
        // the caller put there and must be set beforehand.
        output->pixel = input->pixel;
    } else if (qn_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color((displayio_palette_t *)QN_OBJ_TO_PTR(shader), colorspace, input, output);
    } else if (qn_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert((displayio_colorconverter_t *)QN_OBJ_TO_PTR(shader), colorspace, input,
                                         output);
    } else {
        output->pixel = 0;
    }
}

uint32_t displayio_source_get_pixel(qn_obj_t source, int16_t x, int16_t y) {
    if (qn_obj_is_type(source, &displayio_bitmap_type)) {
        const displayio_bitmap_t *bitmap = (const displayio_bitmap_t *)QN_OBJ_TO_PTR(source);
        // A bitmap without data reads as 0 instead of being dereferenced.
        return bitmap->data == nullptr ? 0 : displayio_bitmap_read(bitmap, x, y);
    }
    if (qn_obj_is_type(source, &displayio_ondiskbitmap_type)) {
        return common_hal_displayio_ondiskbitmap_get_pixel((displayio_ondiskbitmap_t *)QN_OBJ_TO_PTR(source), x, y);
    }
    return 0;
}

bool displayio_shader_needs_refresh(qn_obj_t shader) {
    if (qn_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh((displayio_palette_t *)QN_OBJ_TO_PTR(shader));
    }
    if (qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        const tilepalettemapper_tilepalettemapper_t *mapper =
            (const tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader);
        // The recursion reaches a palette behind the mapper, so changing that palette is noticed
        // too; a wrapped shader of another kind gives false.
        return displayio_shader_needs_refresh(mapper->pixel_shader);
    }
    return false;
}

// Mirrors needs_refresh: a type that can report a change there needs its branch here, or it would
// go on reporting the same change.
void displayio_shader_finish_refresh(qn_obj_t shader) {
    if (qn_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)QN_OBJ_TO_PTR(shader));
    } else if (qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        displayio_shader_finish_refresh(
            ((const tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader))->pixel_shader);
    }
}
