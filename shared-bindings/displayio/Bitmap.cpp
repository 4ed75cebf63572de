// displayio.Bitmap: argument rules and messages, then one operation of shared-module/displayio/Bitmap each.
#include "shared-bindings/displayio/Bitmap.h"
#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Exposes a two-dimensional array of small unsigned values to scripts, leaving the storage work to
// the common_hal functions. The properties, subscripts, fill and dirty first go through checked(),
// which raises on a deinitialised bitmap, while deinit and the buffer hook bypass it. Values to be
// written also pass checked_value(), which ties them to the bitmap's own bit depth.
static displayio_bitmap_t *checked(qn_obj_t self_in) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)QN_OBJ_TO_PTR(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static qn_obj_t bitmap_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 3, 3, false);
    // A bitmap of no pixels has nothing to show and cannot be tiled: refused like any other size out of range.
    qn_int_t width = qn_arg_validate_int_range(qn_obj_get_int(args[0]), 1, 32767, QN_QSTR_width);
    qn_int_t height = qn_arg_validate_int_range(qn_obj_get_int(args[1]), 1, 32767, QN_QSTR_height);
    // This is how many distinct values a pixel may take, not the largest one: 65536 corresponds to
    // the full 16 bits, with values 0 to 65535.
    qn_int_t value_count = qn_arg_validate_int_range(qn_obj_get_int(args[2]), 1, 65536, QN_QSTR_value_count);
    displayio_bitmap_t *self = qn_obj_malloc_with_finaliser(displayio_bitmap_t, &displayio_bitmap_type);
    // The finaliser may run on this object even if construct raises, so the pointer is nulled
    // first; otherwise deinit could meet whatever the allocation happened to hold.
    self->data = nullptr;
    common_hal_displayio_bitmap_construct(self, (uint32_t)width, (uint32_t)height,
                                          displayio_bitmap_bits_for_value_count((uint32_t)value_count));
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t bitmap_get_width(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_width(checked(self_in)));
}
static qn_obj_t bitmap_get_height(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_height(checked(self_in)));
}
static qn_obj_t bitmap_get_bits_per_value(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_bits_per_value(checked(self_in)));
}
// These have no setters: size and depth are settled when the bitmap is made.
KV_READ_ONLY_PROPERTY(bitmap_width, bitmap_get_width);
KV_READ_ONLY_PROPERTY(bitmap_height, bitmap_get_height);
KV_READ_ONLY_PROPERTY(bitmap_bits_per_value, bitmap_get_bits_per_value);

// Converts a script integer to a pixel value and raises when it does not fit, so an oversized
// value is refused here and not cut down to its low bits.
static uint32_t checked_value(displayio_bitmap_t *self, qn_obj_t value_obj) {
    qn_int_t value = qn_obj_get_int(value_obj);
    // With 4 bits per value this is (1 << 4) - 1 = 15; with 1 bit it is 1.
    qn_int_t max = (qn_int_t)(((uint64_t)1 << self->bits_per_value) - 1);
    return (uint32_t)qn_arg_validate_int_range(value, 0, max, QN_QSTR_value);
}

// Handles reading, assignment and deletion in one place. value_obj tells them apart:
// QN_OBJ_SENTINEL asks for a read, QN_OBJ_NULL for a deletion, and anything else is the value to
// store. The index is either an (x, y) tuple or one integer counting pixels row by row.
static qn_obj_t bitmap_subscr(qn_obj_t self_in, qn_obj_t index_obj, qn_obj_t value_obj) {
    displayio_bitmap_t *self = checked(self_in);
    if (qn_obj_is_type(index_obj, &qn_type_slice)) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Slices not supported"));
    }
    if (value_obj == QN_OBJ_NULL) {
        qn_raise_AttributeError(QN_ERROR_TEXT("Cannot delete values"));
    }
    qn_int_t x, y;
    if (qn_obj_is_type(index_obj, &qn_type_tuple)) {
        qn_obj_t *items;
        qn_obj_get_array_fixed_n(index_obj, 2, &items);
        x = qn_obj_get_int(items[0]);
        y = qn_obj_get_int(items[1]);
        // Negative coordinates do not count back from the far edge as list indexes do; they raise,
        // as does x equal to the width.
        if (x < 0 || x >= self->width) {
            qn_raise_IndexError_varg(QN_ERROR_TEXT("%q must be %d-%d"), QN_QSTR_x, 0, (int)self->width - 1);
        }
        if (y < 0 || y >= self->height) {
            qn_raise_IndexError_varg(QN_ERROR_TEXT("%q must be %d-%d"), QN_QSTR_y, 0, (int)self->height - 1);
        }
    } else {
        qn_int_t i = qn_obj_get_int(index_obj);
        // For the largest size the constructor accepts, 32767 by 32767, this is 1073676289, which
        // still fits a signed 32-bit integer.
        qn_int_t count = (qn_int_t)self->width * self->height;
        if (i < 0 || i >= count) {
            qn_raise_IndexError_varg(QN_ERROR_TEXT("%q must be %d-%d"), QN_QSTR_index, 0, (int)(count - 1));
        }
        // On a bitmap 10 pixels wide, index 23 gives x = 3 and y = 2. A width of zero would make
        // count zero and raise above, before this division.
        x = i % self->width;
        y = i / self->width;
    }
    if (value_obj == QN_OBJ_SENTINEL) {
        return qn_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, (int16_t)x, (int16_t)y));
    }
    // The value is checked only now, so when index and value are both wrong the index error is the
    // one reported.
    common_hal_displayio_bitmap_set_pixel(self, (int16_t)x, (int16_t)y, checked_value(self, value_obj));
    return qn_const_none;
}

static qn_obj_t bitmap_fill(qn_obj_t self_in, qn_obj_t value_obj) {
    displayio_bitmap_t *self = checked(self_in);
    common_hal_displayio_bitmap_fill(self, checked_value(self, value_obj));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

// dirty(x1=0, y1=0, x2=-1, y2=-1): -1 means the full width or height.
static qn_obj_t bitmap_dirty(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_x1, QN_ARG_INT, {.u_int = 0}},
        {QN_QSTR_y1, QN_ARG_INT, {.u_int = 0}},
        {QN_QSTR_x2, QN_ARG_INT, {.u_int = -1}},
        {QN_QSTR_y2, QN_ARG_INT, {.u_int = -1}},
    };
    displayio_bitmap_t *self = checked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // args[0] is the bitmap itself, so parsing starts one place later with one argument fewer.
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // The -1 default has to be replaced before the range check, which accepts nothing below 0. On
    // a 20 by 10 bitmap, dirty(x1=5) becomes the area from (5, 0) to (20, 10).
    qn_int_t x2 = vals[ARG_x2].u_int == -1 ? self->width : vals[ARG_x2].u_int;
    qn_int_t y2 = vals[ARG_y2].u_int == -1 ? self->height : vals[ARG_y2].u_int;
    // The upper limit is the size itself and not size - 1, because x2 and y2 default to the full
    // width and height.
    displayio_area_t area = {
        (int16_t)qn_arg_validate_int_range(vals[ARG_x1].u_int, 0, self->width, QN_QSTR_x1),
        (int16_t)qn_arg_validate_int_range(vals[ARG_y1].u_int, 0, self->height, QN_QSTR_y1),
        (int16_t)qn_arg_validate_int_range(x2, 0, self->width, QN_QSTR_x2),
        (int16_t)qn_arg_validate_int_range(y2, 0, self->height, QN_QSTR_y2),
        nullptr,
    };
    displayio_bitmap_set_dirty_area(self, &area);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

// Does not call checked(), so a second deinit, or the finaliser running after an explicit one,
// does not raise the deinitialised error here.
static qn_obj_t bitmap_deinit(qn_obj_t self_in) {
    common_hal_displayio_bitmap_deinit((displayio_bitmap_t *)QN_OBJ_TO_PTR(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

// Reports a deinitialised bitmap through a nonzero return code, where the script methods raise.
static qn_int_t bitmap_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)QN_OBJ_TO_PTR(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        return 1;
    }
    return common_hal_displayio_bitmap_get_buffer(self, info, flags);
}

// __del__ shares the function object of deinit; it is the name under which the finaliser requested
// in bitmap_make_new finds its work.
static const qn_rom_map_elem_t bitmap_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_width), QN_ROM_PTR(&bitmap_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_height), QN_ROM_PTR(&bitmap_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_bits_per_value), QN_ROM_PTR(&bitmap_bits_per_value_obj)},
    {QN_ROM_QSTR(QN_QSTR_fill), QN_ROM_PTR(&bitmap_fill_obj)},
    {QN_ROM_QSTR(QN_QSTR_dirty), QN_ROM_PTR(&bitmap_dirty_obj)},
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&bitmap_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&bitmap_deinit_obj)},
};
static QN_DEFINE_CONST_DICT(bitmap_locals, bitmap_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, QN_QSTR_Bitmap, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         bitmap_make_new, subscr, bitmap_subscr, buffer, bitmap_get_buffer, locals_dict,
                         &bitmap_locals);
