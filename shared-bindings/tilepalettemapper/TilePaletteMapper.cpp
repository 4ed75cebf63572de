// tilepalettemapper.TilePaletteMapper and its module: argument rules and messages.
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/misc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/util.h"

// Lets Python build a mapper and read or replace the colour list of a single tile cell.
// Construction checks the shader and the colour count; the cells can be used only after the mapper
// has been bound to a tile grid, and until then indexing raises IndexError. Reads copy a cell into
// a tuple. Writes check a whole list against the shader's range before passing it to the shared
// module, which owns the cell data.
static tilepalettemapper_tilepalettemapper_t *self_of(qn_obj_t self_in) {
    return (tilepalettemapper_tilepalettemapper_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t tilepalettemapper_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw,
                                           const qn_obj_t *args) {
    // Exactly two arguments, both positional; keywords are refused.
    qn_arg_check_num(n_args, n_kw, 2, 2, false);
    qn_obj_t shader = args[0];
    // Later code relies on this: the range check in the subscript handler treats any shader that
    // is not a Palette as a ColorConverter.
    if (!qn_obj_is_type(shader, &displayio_palette_type) && !qn_obj_is_type(shader, &displayio_colorconverter_type)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("unsupported %q type"), QN_QSTR_pixel_shader);
    }
    // The upper bound makes the cast to uint16_t below lossless, and the lower one gives each cell
    // at least one entry.
    qn_int_t count = qn_arg_validate_int_range(qn_obj_get_int(args[1]), 1, 65535, QN_QSTR_input_color_count);
    tilepalettemapper_tilepalettemapper_t *self =
        qn_obj_malloc(tilepalettemapper_tilepalettemapper_t, &tilepalettemapper_tilepalettemapper_type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader, (uint16_t)count);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t tilepalettemapper_get_width(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_width(self_of(self_in)));
}
static qn_obj_t tilepalettemapper_get_height(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_height(self_of(self_in)));
}
static qn_obj_t tilepalettemapper_get_pixel_shader(qn_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(self_of(self_in));
}
static qn_obj_t tilepalettemapper_get_tilegrid(qn_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(self_of(self_in));
}
KV_READ_ONLY_PROPERTY(tilepalettemapper_width, tilepalettemapper_get_width);
KV_READ_ONLY_PROPERTY(tilepalettemapper_height, tilepalettemapper_get_height);
KV_READ_ONLY_PROPERTY(tilepalettemapper_pixel_shader, tilepalettemapper_get_pixel_shader);
KV_READ_ONLY_PROPERTY(tilepalettemapper_tilegrid, tilepalettemapper_get_tilegrid);

// One handler serves three operations, told apart by value: QN_OBJ_NULL means delete,
// QN_OBJ_SENTINEL means read, and anything else is the object to store.
static qn_obj_t tilepalettemapper_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = self_of(self_in);
    if (value == QN_OBJ_NULL) {
        return QN_OBJ_NULL;  // deletion is not supported
    }
    if (self->tilegrid == qn_const_none) {
        qn_raise_IndexError(QN_ERROR_TEXT("Tile index out of bounds"));  // no cells before it is bound
    }
    uint16_t x, y;
    // Fills x and y, which are unset until now; both the read and the write path below depend on
    // them.
    displayio_tilegrid_index_to_cell(index, self->width_in_tiles, self->height_in_tiles, &x, &y);
    if (value == QN_OBJ_SENTINEL) {
        const uint32_t *cell = common_hal_tilepalettemapper_tilepalettemapper_cell(self, x, y);
        // Created with no items and then filled in place through the pointer to its own storage.
        // The values are copied, so a tuple read earlier does not follow later writes to the cell.
        qn_obj_t tuple = qn_obj_new_tuple(self->input_color_count, nullptr);
        qn_obj_t *items;
        qn_obj_get_array_fixed_n(tuple, self->input_color_count, &items);
        for (size_t i = 0; i < self->input_color_count; i++) {
            items[i] = qn_obj_new_int_from_uint(cell[i]);
        }
        return tuple;
    }
    // A tuple is refused too, so the result of a read can't be assigned directly: m[0] = m[1]
    // raises, while m[0] = list(m[1]) works.
    if (!qn_obj_is_type(value, &qn_type_list)) {
        qn_raise_TypeError(QN_ERROR_TEXT("mapping must be a list of integers"));
    }
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(value, &len, &items);
    // Only too many entries are an error; a shorter list goes on with its own length.
    qn_arg_validate_length_max(len, self->input_color_count, QN_QSTR_mapping_length);
    // With a Palette the values are indices, so 4 colours allow 0 to 3; with a ColorConverter any
    // 24-bit value is allowed. The cast comes before the subtraction, so a count of 0 gives -1
    // instead of wrapping to a huge limit.
    qn_int_t max = qn_obj_is_type(self->pixel_shader, &displayio_palette_type)
                       ? (qn_int_t)((displayio_palette_t *)QN_OBJ_TO_PTR(self->pixel_shader))->color_count - 1
                       : 0xffffff;
    // An empty list still gets room for one entry, which avoids a zero-size allocation.
    uint32_t *mapping = m_new(uint32_t, len > 0 ? len : 1);
    // Values are gathered in a separate buffer so that the cell changes only if all are valid: [1,
    // 2, 99] for a 4-colour palette raises at 99 and leaves the cell as it was.
    for (size_t i = 0; i < len; i++) {
        mapping[i] = (uint32_t)qn_arg_validate_int_range(qn_obj_get_int(items[i]), 0, max, QN_QSTR_mapping_value);
    }
    common_hal_tilepalettemapper_tilepalettemapper_set_mapping(self, x, y, len, mapping);
    return qn_const_none;
}

static const qn_rom_map_elem_t tilepalettemapper_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_width), QN_ROM_PTR(&tilepalettemapper_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_height), QN_ROM_PTR(&tilepalettemapper_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_pixel_shader), QN_ROM_PTR(&tilepalettemapper_pixel_shader_obj)},
    {QN_ROM_QSTR(QN_QSTR_tilegrid), QN_ROM_PTR(&tilepalettemapper_tilegrid_obj)},
};
static QN_DEFINE_CONST_DICT(tilepalettemapper_locals, tilepalettemapper_locals_table);

// The subscr slot is what makes mapper[index] work; the flag does the same for the properties.
QN_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, QN_QSTR_TilePaletteMapper,
                         QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, tilepalettemapper_make_new, subscr,
                         tilepalettemapper_subscr, locals_dict, &tilepalettemapper_locals);

static const qn_rom_map_elem_t tilepalettemapper_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_tilepalettemapper)},
    {QN_ROM_QSTR(QN_QSTR_TilePaletteMapper), QN_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
QN_DEFINE_MODULE(qn_module_tilepalettemapper, tilepalettemapper_module_globals_table);
