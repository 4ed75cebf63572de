// displayio.Palette: argument rules and messages; entries accept an integer, a tuple or list, or a buffer.
#include "shared-bindings/displayio/Palette.h"
#include "py/argcheck.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Checks what Python passes to a colour table and hands plain numbers to the shared module, which
// does the rest. Subscripting reads or writes one entry, and a written value first goes through
// color_from_obj, which reduces the accepted forms to one 24-bit RGB number. The transparency
// methods take their index through checked_index instead, with its own type and range errors. Both
// routes rely on color_count, which the constructor requires to be at least 1.
static displayio_palette_t *self_of(qn_obj_t self_in) {
    return (displayio_palette_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t palette_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_color_count, ARG_dither };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_color_count, QN_ARG_INT | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_dither, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // The lower bound of 1 means that color_count - 1, the top index used in checked_index, does
    // not fall below zero.
    qn_int_t count = qn_arg_validate_int_range(vals[ARG_color_count].u_int, 1, 32767, QN_QSTR_color_count);
    displayio_palette_t *self = qn_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(self, (uint32_t)count, vals[ARG_dither].u_bool);
    return QN_OBJ_FROM_PTR(self);
}

// The type is tested before the range so that the message can name both palette_index and the type
// received. A palette of 4 colours accepts 0 to 3; negative numbers are refused, not counted from
// the end.
static uint32_t checked_index(displayio_palette_t *self, qn_obj_t index_obj) {
    if (!qn_obj_is_int(index_obj)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_palette_index, QN_QSTR_int,
                                qn_obj_get_type(index_obj)->name);
    }
    return (uint32_t)qn_arg_validate_int_range(qn_obj_get_int(index_obj), 0, (qn_int_t)self->color_count - 1,
                                               QN_QSTR_palette_index);
}

// Returns the colour as 0xRRGGBB. The integer 0x112233, the tuple (0x11, 0x22, 0x33) and a buffer
// with those three bytes all give 0x112233. A failed check raises, so a value that comes back can
// be stored as it is.
static uint32_t color_from_obj(qn_obj_t value) {
    if (qn_obj_is_int(value)) {
        qn_int_t color = qn_obj_get_int(value);
        if (color < 0 || color > 0xffffff) {
            qn_raise_TypeError(QN_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
        }
        return (uint32_t)color;
    }
    // Converting to bytes lets sequences share the buffer checks below; a two-item tuple therefore
    // fails with the length message.
    if (qn_obj_is_type(value, &qn_type_tuple) || qn_obj_is_type(value, &qn_type_list)) {
        value = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_bytes), value);
    }
    qn_buffer_info_t info;
    // A string may offer its bytes as a buffer too, so it is ruled out explicitly whatever the
    // buffer call says.
    if (!qn_get_buffer(value, &info, QN_BUF_READ) || qn_obj_is_str(value)) {
        qn_raise_TypeError(QN_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
    }
    if (info.typecode != 'b' && info.typecode != 'B') {
        qn_raise_ValueError(QN_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
    }
    if (info.len != 3 && info.len != 4) {
        qn_raise_ValueError(QN_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
    }
    // Unsigned access makes an item of -1 in a 'b' array count as 0xff. A fourth byte, if present,
    // is not read.
    const uint8_t *rgb = (const uint8_t *)info.buf;
    return ((uint32_t)rgb[0] << 16) | ((uint32_t)rgb[1] << 8) | rgb[2];
}

// One handler serves three operations, told apart by value: QN_OBJ_NULL deletes, QN_OBJ_SENTINEL
// reads, and anything else is the colour to store. The slice test comes first, so even deleting a
// slice raises NotImplementedError.
static qn_obj_t palette_subscr(qn_obj_t self_in, qn_obj_t index_obj, qn_obj_t value) {
    displayio_palette_t *self = self_of(self_in);
    if (qn_obj_is_type(index_obj, &qn_type_slice)) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Slices not supported"));
    }
    if (value == QN_OBJ_NULL) {
        return QN_OBJ_NULL;  // deletion is not supported
    }
    size_t index = qn_get_index(&displayio_palette_type, self->color_count, index_obj, false);
    if (value == QN_OBJ_SENTINEL) {
        return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_color(self, (uint32_t)index));
    }
    // color_from_obj runs before the call, so a bad colour raises with the entry unchanged.
    common_hal_displayio_palette_set_color(self, (uint32_t)index, color_from_obj(value));
    return qn_const_none;
}

// A palette is true whatever colours it holds. Returning QN_OBJ_NULL marks the remaining operators
// as unsupported.
static qn_obj_t palette_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_const_true;
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_len(self_of(self_in)));
        default:
            return QN_OBJ_NULL;
    }
}

static qn_obj_t palette_make_transparent(qn_obj_t self_in, qn_obj_t index) {
    displayio_palette_t *self = self_of(self_in);
    common_hal_displayio_palette_make_transparent(self, checked_index(self, index));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

static qn_obj_t palette_make_opaque(qn_obj_t self_in, qn_obj_t index) {
    displayio_palette_t *self = self_of(self_in);
    common_hal_displayio_palette_make_opaque(self, checked_index(self, index));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

static qn_obj_t palette_is_transparent(qn_obj_t self_in, qn_obj_t index) {
    displayio_palette_t *self = self_of(self_in);
    return qn_obj_new_bool(common_hal_displayio_palette_is_transparent(self, checked_index(self, index)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

static qn_obj_t palette_get_dither(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_displayio_palette_get_dither(self_of(self_in)));
}
static qn_obj_t palette_set_dither(qn_obj_t self_in, qn_obj_t value) {
    // Truthiness decides, so 0 or an empty list turns dithering off without a type error.
    common_hal_displayio_palette_set_dither(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(palette_dither, palette_get_dither, palette_set_dither);

static const qn_rom_map_elem_t palette_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_dither), QN_ROM_PTR(&palette_dither_obj)},
    {QN_ROM_QSTR(QN_QSTR_make_transparent), QN_ROM_PTR(&palette_make_transparent_obj)},
    {QN_ROM_QSTR(QN_QSTR_make_opaque), QN_ROM_PTR(&palette_make_opaque_obj)},
    {QN_ROM_QSTR(QN_QSTR_is_transparent), QN_ROM_PTR(&palette_is_transparent_obj)},
};
static QN_DEFINE_CONST_DICT(palette_locals, palette_locals_table);

// Iteration uses the generic subscript iterator, so it reads entries through palette_subscr and
// needs no iterator code here.
QN_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, QN_QSTR_Palette, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         palette_make_new, unary_op, palette_unary_op, subscr, palette_subscr, iter,
                         qn_obj_generic_subscript_getiter, locals_dict, &palette_locals);
