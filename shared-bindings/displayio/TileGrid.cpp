// displayio.TileGrid: argument rules and messages, then one operation of the shared module each.
#include "shared-bindings/displayio/TileGrid.h"
#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-bindings/util.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

// Validates what a tile grid is built from or later assigned, then passes narrowed values to the
// shared module. Methods first turn the Python object into its native struct through this
// function, which lets subclass instances work as well. The constructor settles sizes in a fixed
// order: source size, tile size, grid size, then the highest tile number. The bitmap and shader
// setters reuse the constructor's helpers, so source_size and check_shader hold those rules in one
// place. Subscripting maps an index to a cell before reading or writing its tile.
displayio_tilegrid_t *displayio_tilegrid_native(qn_obj_t obj) {
    qn_obj_t native = qn_obj_cast_to_native_base(obj, &displayio_tilegrid_type);
    return native == QN_OBJ_NULL ? nullptr : (displayio_tilegrid_t *)QN_OBJ_TO_PTR(native);
}

// Callers use the result without a null test, so self_in must be a TileGrid or an instance of a
// subclass.
static displayio_tilegrid_t *self_of(qn_obj_t self_in) {
    return displayio_tilegrid_native(self_in);
}

// The source's size; TypeError naming bitmap for anything but a Bitmap or OnDiskBitmap.
static void source_size(qn_obj_t bitmap, uint16_t *width, uint16_t *height) {
    if (qn_obj_is_type(bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = (displayio_bitmap_t *)QN_OBJ_TO_PTR(bitmap);
        // The size is read straight from the struct below, so a released bitmap has to be caught
        // first.
        if (common_hal_displayio_bitmap_deinited(b)) {
            raise_deinited_error();
        }
        *width = b->width;
        *height = b->height;
    } else if (qn_obj_is_type(bitmap, &displayio_ondiskbitmap_type)) {
        displayio_ondiskbitmap_t *b = (displayio_ondiskbitmap_t *)QN_OBJ_TO_PTR(bitmap);
        *width = common_hal_displayio_ondiskbitmap_get_width(b);
        *height = common_hal_displayio_ondiskbitmap_get_height(b);
    } else {
        // The outputs stay unset on this path, and the raise keeps the caller from going on to
        // read them.
        qn_raise_TypeError_varg(QN_ERROR_TEXT("unsupported %q type"), QN_QSTR_bitmap);
    }
}

// Both the constructor and the pixel_shader setter call this before storing a shader. None is
// refused as well, since it is not one of the three types.
static void check_shader(qn_obj_t shader) {
    if (!qn_obj_is_type(shader, &displayio_palette_type) && !qn_obj_is_type(shader, &displayio_colorconverter_type) &&
        !qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("unsupported %q type"), QN_QSTR_pixel_shader);
    }
}

static qn_obj_t tilegrid_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_bitmap, ARG_pixel_shader, ARG_width, ARG_height, ARG_tile_width, ARG_tile_height, ARG_default_tile,
           ARG_x, ARG_y };
    // Only bitmap may be given by position. A tile size of 0 stands for the full bitmap size along
    // that axis, and the grid defaults to a single cell, so a call with just a bitmap and a shader
    // shows the whole image as one tile.
    static const qn_arg_t allowed[] = {
        {QN_QSTR_bitmap, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_pixel_shader, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_width, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_height, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_tile_width, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_tile_height, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_default_tile, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_x, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_y, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t bitmap = vals[ARG_bitmap].u_obj;
    uint16_t bitmap_width, bitmap_height;
    // The size is needed first because the tile defaults, the division tests and the tile count
    // are all derived from it.
    source_size(bitmap, &bitmap_width, &bitmap_height);
    qn_obj_t shader = vals[ARG_pixel_shader].u_obj;
    check_shader(shader);
    qn_int_t tile_width = qn_arg_validate_int_range(vals[ARG_tile_width].u_int, 0, 32767, QN_QSTR_tile_width);
    qn_int_t tile_height = qn_arg_validate_int_range(vals[ARG_tile_height].u_int, 0, 32767, QN_QSTR_tile_height);
    // With the bitmap's own width as the tile width, the remainder test below gives 0 and the
    // bitmap holds one column of tiles.
    if (tile_width == 0) {
        tile_width = bitmap_width;
    }
    if (tile_height == 0) {
        tile_height = bitmap_height;
    }
    // A bitmap 128 pixels wide splits into 8 columns of 16-pixel tiles; tiles of 20 pixels would
    // leave 8 pixels over, so they raise.
    if (bitmap_width % tile_width != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    }
    if (bitmap_height % tile_height != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    }
    // The grid's pixels must fit the display's 16-bit coordinates.
    qn_int_t width = qn_arg_validate_int_range(vals[ARG_width].u_int, 1, 32767 / tile_width, QN_QSTR_width);
    // Tiles 16 pixels high allow 32767 / 16 = 2047 rows, which come to 32752 pixels.
    qn_int_t height = qn_arg_validate_int_range(vals[ARG_height].u_int, 1, 32767 / tile_height, QN_QSTR_height);
    // Counts the tiles in the bitmap, not the cells of the grid: 128 x 64 pixels cut into 16 x 16
    // tiles give 8 * 4 = 32. The factors are widened first because the product can exceed 16 bits.
    uint32_t tiles = (uint32_t)(bitmap_width / tile_width) * (uint32_t)(bitmap_height / tile_height);
    // The highest tile number is capped at 65535, the largest that fits in 16 bits: 32 tiles give
    // 31, 65536 tiles give 65535, and 131072 tiles also give 65535. tilegrid_subscr applies the
    // same limit to later writes.
    uint32_t max_tile = tiles > 65536 ? 65535 : tiles - 1;
    qn_int_t default_tile = qn_arg_validate_int_range(vals[ARG_default_tile].u_int, 0, max_tile, QN_QSTR_default_tile);
    qn_int_t x = qn_arg_validate_int_range(vals[ARG_x].u_int, -32768, 32767, QN_QSTR_x);
    qn_int_t y = qn_arg_validate_int_range(vals[ARG_y].u_int, -32768, 32767, QN_QSTR_y);
    // A mapper serves one grid, and a tilegrid other than None shows that it is taken. Testing
    // this before the allocation means that no grid is created for a mapper that cannot be used.
    if (qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type) &&
        ((tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader))->tilegrid != qn_const_none) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    displayio_tilegrid_t *self = qn_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    // The narrowing casts lose nothing: each value was range-checked above or came from a 16-bit
    // bitmap size.
    common_hal_displayio_tilegrid_construct(self, bitmap, bitmap_width, bitmap_height, shader, (uint16_t)width,
                                            (uint16_t)height, (uint16_t)tile_width, (uint16_t)tile_height, (int16_t)x,
                                            (int16_t)y, (uint32_t)default_tile);
    // Binding needs the grid object itself, so it waits until construct has filled it in.
    if (qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind((tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader),
                                                 QN_OBJ_FROM_PTR(self));
    }
    return QN_OBJ_FROM_PTR(self);
}

// The range check makes the cast lossless, so 32768 is an error and does not wrap to -32768. The
// name is passed on so that the check knows which property it is for.
static int16_t coordinate(qn_obj_t value, qstr name) {
    return (int16_t)qn_arg_validate_int_range(qn_obj_get_int(value), -32768, 32767, name);
}

static qn_obj_t tilegrid_get_hidden(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_displayio_tilegrid_get_hidden(self_of(self_in)));
}
static qn_obj_t tilegrid_set_hidden(qn_obj_t self_in, qn_obj_t value) {
    // Any object is accepted and judged by its truthiness; the flip and transpose setters do the
    // same.
    common_hal_displayio_tilegrid_set_hidden(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t tilegrid_get_x(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_x(self_of(self_in)));
}
static qn_obj_t tilegrid_set_x(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_tilegrid_set_x(self_of(self_in), coordinate(value, QN_QSTR_x));
    return qn_const_none;
}
static qn_obj_t tilegrid_get_y(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_y(self_of(self_in)));
}
static qn_obj_t tilegrid_set_y(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_tilegrid_set_y(self_of(self_in), coordinate(value, QN_QSTR_y));
    return qn_const_none;
}
// Width and height count tiles, while tile_width and tile_height count pixels: 10 tiles of 16
// pixels span 160 pixels.
static qn_obj_t tilegrid_get_width(qn_obj_t self_in) { return QN_OBJ_NEW_SMALL_INT(self_of(self_in)->width_in_tiles); }
static qn_obj_t tilegrid_get_height(qn_obj_t self_in) { return QN_OBJ_NEW_SMALL_INT(self_of(self_in)->height_in_tiles); }
static qn_obj_t tilegrid_get_tile_width(qn_obj_t self_in) { return QN_OBJ_NEW_SMALL_INT(self_of(self_in)->tile_width); }
static qn_obj_t tilegrid_get_tile_height(qn_obj_t self_in) { return QN_OBJ_NEW_SMALL_INT(self_of(self_in)->tile_height); }
static qn_obj_t tilegrid_get_flip_x(qn_obj_t self_in) { return qn_obj_new_bool(self_of(self_in)->flip_x); }
static qn_obj_t tilegrid_set_flip_x(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_tilegrid_set_flip_x(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t tilegrid_get_flip_y(qn_obj_t self_in) { return qn_obj_new_bool(self_of(self_in)->flip_y); }
static qn_obj_t tilegrid_set_flip_y(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_tilegrid_set_flip_y(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t tilegrid_get_transpose_xy(qn_obj_t self_in) { return qn_obj_new_bool(self_of(self_in)->transpose_xy); }
static qn_obj_t tilegrid_set_transpose_xy(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_tilegrid_set_transpose_xy(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t tilegrid_get_pixel_shader(qn_obj_t self_in) { return self_of(self_in)->pixel_shader; }
// The shader is checked, then bound if it is a mapper, and only then stored. If either of the
// first two steps raises, the grid still has its old shader.
static qn_obj_t tilegrid_set_pixel_shader(qn_obj_t self_in, qn_obj_t shader) {
    displayio_tilegrid_t *self = self_of(self_in);
    check_shader(shader);
    if (qn_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind((tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(shader),
                                                 QN_OBJ_FROM_PTR(self));
    }
    common_hal_displayio_tilegrid_set_pixel_shader(self, shader);
    return qn_const_none;
}
static qn_obj_t tilegrid_get_bitmap(qn_obj_t self_in) { return self_of(self_in)->bitmap; }
// The pixel sizes must match because the tile size was checked against the old bitmap and is not
// checked again here. The kind may change: a Bitmap can replace an OnDiskBitmap of equal size.
static qn_obj_t tilegrid_set_bitmap(qn_obj_t self_in, qn_obj_t bitmap) {
    displayio_tilegrid_t *self = self_of(self_in);
    uint16_t old_width, old_height, width, height;
    source_size(self->bitmap, &old_width, &old_height);
    source_size(bitmap, &width, &height);
    if (width != old_width || height != old_height) {
        qn_raise_ValueError(QN_ERROR_TEXT("New bitmap must be same size as old bitmap"));
    }
    common_hal_displayio_tilegrid_set_bitmap(self, bitmap);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(tilegrid_hidden, tilegrid_get_hidden, tilegrid_set_hidden);
KV_READ_WRITE_PROPERTY(tilegrid_x, tilegrid_get_x, tilegrid_set_x);
KV_READ_WRITE_PROPERTY(tilegrid_y, tilegrid_get_y, tilegrid_set_y);
// Without setters on these four sizes, Python code cannot use the properties to move them away
// from the combination checked at construction.
KV_READ_ONLY_PROPERTY(tilegrid_width, tilegrid_get_width);
KV_READ_ONLY_PROPERTY(tilegrid_height, tilegrid_get_height);
KV_READ_ONLY_PROPERTY(tilegrid_tile_width, tilegrid_get_tile_width);
KV_READ_ONLY_PROPERTY(tilegrid_tile_height, tilegrid_get_tile_height);
KV_READ_WRITE_PROPERTY(tilegrid_flip_x, tilegrid_get_flip_x, tilegrid_set_flip_x);
KV_READ_WRITE_PROPERTY(tilegrid_flip_y, tilegrid_get_flip_y, tilegrid_set_flip_y);
KV_READ_WRITE_PROPERTY(tilegrid_transpose_xy, tilegrid_get_transpose_xy, tilegrid_set_transpose_xy);
KV_READ_WRITE_PROPERTY(tilegrid_pixel_shader, tilegrid_get_pixel_shader, tilegrid_set_pixel_shader);
KV_READ_WRITE_PROPERTY(tilegrid_bitmap, tilegrid_get_bitmap, tilegrid_set_bitmap);

// contains((x, y, z)): whether the point lies in the grid's own rectangle in its parent's coordinates.
static qn_obj_t tilegrid_contains(qn_obj_t self_in, qn_obj_t touch) {
    qn_obj_t *items;
    // The point must carry three items, but only x and y go into the test; the third is not read.
    qn_obj_get_array_fixed_n(touch, 3, &items);
    return qn_obj_new_bool(common_hal_displayio_tilegrid_contains(self_of(self_in), (int32_t)qn_obj_get_int(items[0]),
                                                                  (int32_t)qn_obj_get_int(items[1])));
}
static QN_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

// Fills x and y only when the index is valid, so callers can use them without a further check. In
// a grid 10 tiles wide, the integer 23 gives x = 23 % 10 = 3 and y = 23 / 10 = 2, the same cell as
// the tuple (3, 2).
void displayio_tilegrid_index_to_cell(qn_obj_t index, uint16_t width, uint16_t height, uint16_t *x, uint16_t *y) {
    qn_int_t cx, cy;
    if (qn_obj_is_type(index, &qn_type_tuple)) {
        qn_obj_t *items;
        qn_obj_get_array_fixed_n(index, 2, &items);
        cx = qn_obj_get_int(items[0]);
        cy = qn_obj_get_int(items[1]);
    } else {
        qn_int_t i = qn_obj_get_int(index);
        // Negative integers are an error and do not count back from the end as they would in a
        // Python list.
        if (i < 0) {
            qn_raise_IndexError(QN_ERROR_TEXT("Tile index out of bounds"));
        }
        cx = i % width;
        cy = i / width;
    }
    // An integer that is too large shows up in cy: index 40 in a grid of 10 x 4 gives row 4, one
    // past the last. The test works on the wide values, before the casts below could cut them down
    // to 16 bits.
    if (cx < 0 || cx >= width || cy < 0 || cy >= height) {
        qn_raise_IndexError(QN_ERROR_TEXT("Tile index out of bounds"));
    }
    *x = (uint16_t)cx;
    *y = (uint16_t)cy;
}

// Reads or writes the tile number of one cell, with value telling which. Deletion is turned down
// before the index is looked at, so a bad index raises nothing in that case.
static qn_obj_t tilegrid_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    displayio_tilegrid_t *self = self_of(self_in);
    if (value == QN_OBJ_NULL) {
        return QN_OBJ_NULL;  // deletion is not supported
    }
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Slices not supported"));
    }
    uint16_t x, y;
    // The cell is resolved before the new value is examined, so a bad index is reported ahead of a
    // bad tile number.
    displayio_tilegrid_index_to_cell(index, self->width_in_tiles, self->height_in_tiles, &x, &y);
    if (value == QN_OBJ_SENTINEL) {
        return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, x, y));
    }
    // With 32 tiles in the bitmap, 31 is accepted and 32 raises, which leaves the cell unchanged.
    // The cap at 65535 matches the one used for default_tile.
    uint32_t max_tile = self->tiles_in_bitmap > 65536 ? 65535 : self->tiles_in_bitmap - 1;
    qn_int_t tile = qn_arg_validate_int_range(qn_obj_get_int(value), 0, max_tile, QN_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, x, y, (uint32_t)tile);
    return qn_const_none;
}

// Python finds attributes through this table, so a new property or method needs an entry here
// besides its object above.
static const qn_rom_map_elem_t tilegrid_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_hidden), QN_ROM_PTR(&tilegrid_hidden_obj)},
    {QN_ROM_QSTR(QN_QSTR_x), QN_ROM_PTR(&tilegrid_x_obj)},
    {QN_ROM_QSTR(QN_QSTR_y), QN_ROM_PTR(&tilegrid_y_obj)},
    {QN_ROM_QSTR(QN_QSTR_width), QN_ROM_PTR(&tilegrid_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_height), QN_ROM_PTR(&tilegrid_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_tile_width), QN_ROM_PTR(&tilegrid_tile_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_tile_height), QN_ROM_PTR(&tilegrid_tile_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_flip_x), QN_ROM_PTR(&tilegrid_flip_x_obj)},
    {QN_ROM_QSTR(QN_QSTR_flip_y), QN_ROM_PTR(&tilegrid_flip_y_obj)},
    {QN_ROM_QSTR(QN_QSTR_transpose_xy), QN_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {QN_ROM_QSTR(QN_QSTR_contains), QN_ROM_PTR(&tilegrid_contains_obj)},
    {QN_ROM_QSTR(QN_QSTR_pixel_shader), QN_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {QN_ROM_QSTR(QN_QSTR_bitmap), QN_ROM_PTR(&tilegrid_bitmap_obj)},
};
static QN_DEFINE_CONST_DICT(tilegrid_locals, tilegrid_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, QN_QSTR_TileGrid, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         tilegrid_make_new, subscr, tilegrid_subscr, locals_dict, &tilegrid_locals);
