// displayio.ColorConverter: argument rules and messages, then one operation of the shared module each.
#include "shared-bindings/displayio/ColorConverter.h"
#include "py/argcheck.h"
#include "py/enum.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Lets scripts build a colour converter, convert single colours, mark colours transparent or
// opaque and switch dithering. The methods unwrap the object with self_of(), reduce colour
// arguments to 32-bit integers with color_arg() and pass both to the shared module. Settings live
// in the converter object, and this code keeps no state between calls.
static displayio_colorconverter_t *self_of(qn_obj_t self_in) {
    return (displayio_colorconverter_t *)QN_OBJ_TO_PTR(self_in);
}

// Both arguments are keyword-only; with neither given, the converter takes RGB888 input and does
// not dither.
static qn_obj_t colorconverter_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_input_colorspace, ARG_dither };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_input_colorspace, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_dither, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    displayio_colorspace_t cs = DISPLAYIO_COLORSPACE_RGB888;
    // None keeps the RGB888 default, and other objects go through kv_enum_value to become an enum
    // number. This is done before the allocation, so a bad argument raises before there is an
    // object to set up.
    if (vals[ARG_input_colorspace].u_obj != qn_const_none) {
        cs = (displayio_colorspace_t)kv_enum_value(&displayio_colorspace_type, vals[ARG_input_colorspace].u_obj,
                                                   QN_QSTR_input_colorspace);
    }
    displayio_colorconverter_t *self = qn_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(self, vals[ARG_dither].u_bool, cs);
    return QN_OBJ_FROM_PTR(self);
}

// Asks only for an integer and applies no range of its own. The cast keeps the low 32 bits, so -1
// would become 0xFFFFFFFF.
static uint32_t color_arg(qn_obj_t color) {
    return (uint32_t)qn_arg_validate_type_int(color, QN_QSTR_color);
}

// The result is wrapped as an unsigned integer, so a value with its top bit set does not turn
// negative in the script.
static qn_obj_t colorconverter_convert(qn_obj_t self_in, qn_obj_t color) {
    return qn_obj_new_int_from_uint(common_hal_displayio_colorconverter_convert(self_of(self_in), color_arg(color)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

static qn_obj_t colorconverter_make_transparent(qn_obj_t self_in, qn_obj_t color) {
    common_hal_displayio_colorconverter_make_transparent(self_of(self_in), color_arg(color));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

static qn_obj_t colorconverter_make_opaque(qn_obj_t self_in, qn_obj_t color) {
    common_hal_displayio_colorconverter_make_opaque(self_of(self_in), color_arg(color));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

static qn_obj_t colorconverter_get_dither(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_displayio_colorconverter_get_dither(self_of(self_in)));
}
// Accepts an object of any type and uses its truth value, so 0 and None both switch dithering off.
static qn_obj_t colorconverter_set_dither(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_colorconverter_set_dither(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(colorconverter_dither, colorconverter_get_dither, colorconverter_set_dither);

// dither is a property object, while the other three entries are functions called with the
// converter and a colour.
static const qn_rom_map_elem_t colorconverter_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_convert), QN_ROM_PTR(&colorconverter_convert_obj)},
    {QN_ROM_QSTR(QN_QSTR_dither), QN_ROM_PTR(&colorconverter_dither_obj)},
    {QN_ROM_QSTR(QN_QSTR_make_transparent), QN_ROM_PTR(&colorconverter_make_transparent_obj)},
    {QN_ROM_QSTR(QN_QSTR_make_opaque), QN_ROM_PTR(&colorconverter_make_opaque_obj)},
};
static QN_DEFINE_CONST_DICT(colorconverter_locals, colorconverter_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, QN_QSTR_ColorConverter, QN_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, colorconverter_make_new, locals_dict, &colorconverter_locals);
