// displayio.Group: argument rules and messages, then one operation of the shared module each.
#include "shared-bindings/displayio/Group.h"
#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Presents a group of display layers to scripts as a sequence with position, scale and hidden
// properties. Methods taking a group first resolve it with displayio_group_native(), so that an
// instance of a script subclass leads to the native group inside it. Indexes are then resolved
// against the current length before the shared module inserts, replaces or removes a layer. The
// layers sit in a list object made at construction, which sort reorders directly.
displayio_group_t *displayio_group_native(qn_obj_t obj) {
    qn_obj_t native = qn_obj_cast_to_native_base(obj, &displayio_group_type);
    if (native == QN_OBJ_NULL) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("Must be a %q subclass."), QN_QSTR_Group);
    }
    return (displayio_group_t *)QN_OBJ_TO_PTR(native);
}

// All three arguments are keyword-only; the defaults give an unscaled group at the origin.
static qn_obj_t group_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_scale, ARG_x, ARG_y };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_scale, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_x, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_y, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // The ranges keep the casts below lossless: x and y cover exactly the int16_t range, and scale
    // starts at 1, so neither zero nor a negative number reaches the unsigned parameter.
    qn_int_t scale = qn_arg_validate_int_range(vals[ARG_scale].u_int, 1, 32767, QN_QSTR_scale);
    qn_int_t x = qn_arg_validate_int_range(vals[ARG_x].u_int, -32768, 32767, QN_QSTR_x);
    qn_int_t y = qn_arg_validate_int_range(vals[ARG_y].u_int, -32768, 32767, QN_QSTR_y);
    // The empty list is made before the group, so construct receives both objects ready.
    qn_obj_t members = qn_obj_new_list(0, nullptr);
    displayio_group_t *self = qn_obj_malloc(displayio_group_t, &displayio_group_type);
    displayio_group_construct(self, members, (uint32_t)scale, (int16_t)x, (int16_t)y);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t group_get_hidden(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_displayio_group_get_hidden(displayio_group_native(self_in)));
}
static qn_obj_t group_set_hidden(qn_obj_t self_in, qn_obj_t value) {
    common_hal_displayio_group_set_hidden(displayio_group_native(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t group_get_scale(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_scale(displayio_group_native(self_in)));
}
static qn_obj_t group_set_scale(qn_obj_t self_in, qn_obj_t value) {
    // Applies the constructor's limits again, so a later assignment cannot bring in a scale that
    // group_make_new would refuse.
    qn_int_t scale = qn_arg_validate_int_range(qn_obj_get_int(value), 1, 32767, QN_QSTR_scale);
    common_hal_displayio_group_set_scale(displayio_group_native(self_in), (uint32_t)scale);
    return qn_const_none;
}
static qn_obj_t group_get_x(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_x(displayio_group_native(self_in)));
}
static qn_obj_t group_set_x(qn_obj_t self_in, qn_obj_t value) {
    qn_int_t x = qn_arg_validate_int_range(qn_obj_get_int(value), -32768, 32767, QN_QSTR_x);
    common_hal_displayio_group_set_x(displayio_group_native(self_in), (int16_t)x);
    return qn_const_none;
}
static qn_obj_t group_get_y(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_y(displayio_group_native(self_in)));
}
static qn_obj_t group_set_y(qn_obj_t self_in, qn_obj_t value) {
    qn_int_t y = qn_arg_validate_int_range(qn_obj_get_int(value), -32768, 32767, QN_QSTR_y);
    common_hal_displayio_group_set_y(displayio_group_native(self_in), (int16_t)y);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(group_hidden, group_get_hidden, group_set_hidden);
KV_READ_WRITE_PROPERTY(group_scale, group_get_scale, group_set_scale);
KV_READ_WRITE_PROPERTY(group_x, group_get_x, group_set_x);
KV_READ_WRITE_PROPERTY(group_y, group_get_y, group_set_y);

// Appending is an insertion at the current length, which gives append and insert one common path
// into the shared module.
static qn_obj_t group_append(qn_obj_t self_in, qn_obj_t layer) {
    displayio_group_t *self = displayio_group_native(self_in);
    common_hal_displayio_group_insert(self, common_hal_displayio_group_get_len(self), layer);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

static qn_obj_t group_insert(qn_obj_t self_in, qn_obj_t index_obj, qn_obj_t layer) {
    displayio_group_t *self = displayio_group_native(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    size_t index = len;
    if (qn_obj_get_int(index_obj) != (qn_int_t)len) {  // an index equal to the length appends
        // qn_get_index accepts only positions that exist, which is why the length is handled
        // apart. With three layers, 3 appends, -1 becomes 2 and inserts before the last layer, and
        // 4 raises IndexError.
        index = qn_get_index(&displayio_group_type, len, index_obj, false);
    }
    common_hal_displayio_group_insert(self, index, layer);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

static qn_obj_t group_index(qn_obj_t self_in, qn_obj_t layer) {
    qn_int_t index = common_hal_displayio_group_index(displayio_group_native(self_in), layer);
    // The shared lookup signals a missing layer with a negative number; scripts get a ValueError
    // instead, as with a list.
    if (index < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("object not in sequence"));
    }
    return QN_OBJ_NEW_SMALL_INT(index);
}
static QN_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

static qn_obj_t group_pop(size_t n_args, const qn_obj_t *args) {
    displayio_group_t *self = displayio_group_native(args[0]);
    size_t len = common_hal_displayio_group_get_len(self);
    // Tested first so that an empty group gives this message and not the index error qn_get_index
    // would raise.
    if (len == 0) {
        qn_raise_IndexError(QN_ERROR_TEXT("pop from empty list"));
    }
    // Without an argument -1 is used, which selects the last layer: index 2 in a group of three.
    size_t index = qn_get_index(&displayio_group_type, len, n_args > 1 ? args[1] : QN_OBJ_NEW_SMALL_INT(-1), false);
    return common_hal_displayio_group_pop(self, index);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(group_pop_obj, 1, 2, group_pop);

static qn_obj_t group_remove(qn_obj_t self_in, qn_obj_t layer) {
    displayio_group_t *self = displayio_group_native(self_in);
    // group_index raises ValueError for an absent layer, so the pop runs only with an index that
    // was found. Its result is a small integer object and can be unwrapped directly; the popped
    // layer is not returned.
    common_hal_displayio_group_pop(self, (size_t)QN_OBJ_SMALL_INT_VALUE(group_index(self_in, layer)));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

// sort(key=..., reverse=...): the member list sorted in place; nothing on the display changes.
static qn_obj_t group_sort(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    displayio_group_t *self = displayio_group_native(args[0]);
    // The group is the only positional argument allowed, so key and reverse have to be given by
    // keyword.
    qn_arg_check_num(n_args, 0, 1, 1, true);
    // The list sort expects a list as its first argument, not a group, so the member list is
    // passed in a one-element argument array. It is reordered in place, and self->members still
    // refers to the same object.
    qn_obj_t list = self->members;
    qn_obj_list_sort(1, &list, kw_args);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

static qn_obj_t group_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    displayio_group_t *self = displayio_group_native(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            // An empty group counts as false, like an empty list, whatever its hidden setting.
            return qn_obj_new_bool(len != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(len);
        default:
            // Tells the runtime that the operator is not supported, which then raises the usual
            // error.
            return QN_OBJ_NULL;
    }
}

// Serves group[i], group[i] = layer and del group[i]; value is QN_OBJ_SENTINEL for a read,
// QN_OBJ_NULL for a deletion and otherwise the new layer.
static qn_obj_t group_subscr(qn_obj_t self_in, qn_obj_t index_obj, qn_obj_t value) {
    displayio_group_t *self = displayio_group_native(self_in);
    if (qn_obj_is_type(index_obj, &qn_type_slice)) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Slices not supported"));
    }
    // The index is resolved before the three cases split, so they share one range rule. Unlike in
    // insert, an index equal to the length is out of range here.
    size_t index = qn_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self), index_obj, false);
    if (value == QN_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, index);
    }
    if (value == QN_OBJ_NULL) {
        // Deletion is a pop whose returned layer is dropped.
        common_hal_displayio_group_pop(self, index);
    } else {
        common_hal_displayio_group_set(self, index, value);
    }
    return qn_const_none;
}

// The first four entries are property objects and the others are methods.
static const qn_rom_map_elem_t group_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_hidden), QN_ROM_PTR(&group_hidden_obj)},
    {QN_ROM_QSTR(QN_QSTR_scale), QN_ROM_PTR(&group_scale_obj)},
    {QN_ROM_QSTR(QN_QSTR_x), QN_ROM_PTR(&group_x_obj)},
    {QN_ROM_QSTR(QN_QSTR_y), QN_ROM_PTR(&group_y_obj)},
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_PTR(&group_append_obj)},
    {QN_ROM_QSTR(QN_QSTR_insert), QN_ROM_PTR(&group_insert_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&group_index_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&group_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&group_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_sort), QN_ROM_PTR(&group_sort_obj)},
};
static QN_DEFINE_CONST_DICT(group_locals, group_locals_table);

// Iteration uses the generic subscript iterator, which calls group_subscr with 0, 1, 2 and so on
// until IndexError ends the loop. That error for an index past the end must therefore stay, and
// layers added or removed during a loop affect what it visits.
QN_DEFINE_CONST_OBJ_TYPE(displayio_group_type, QN_QSTR_Group, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         group_make_new, unary_op, group_unary_op, subscr, group_subscr, iter,
                         qn_obj_generic_subscript_getiter, locals_dict, &group_locals);
