// property objects: a getter, setter and deleter (None where absent) that attribute access calls, and
// the getter/setter/deleter methods that copy one with a function replaced. Relies on py/runtime.h.
#include "py/runtime.h"

static qn_obj_t property_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // property(fget=None, fset=None, fdel=None, doc=None); doc is accepted and dropped.
    static const qn_arg_t allowed[4] = {
        {QN_QSTR_fget, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_fset, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_fdel, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_doc, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_check_num(n_args, n_kw, 0, 4, true);
    qn_arg_val_t vals[4];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    qn_obj_property_t *o = qn_obj_malloc(qn_obj_property_t, type);
    for (size_t i = 0; i < 3; i++) {
        o->proxy[i] = vals[i].u_obj;
    }
    return QN_OBJ_FROM_PTR(o);
}

// Returns a pointer into the object itself, so it is valid only while the property is alive.
const qn_obj_t *qn_obj_property_get(qn_obj_t self_in, size_t *n) {
    *n = 3;
    return ((const qn_obj_property_t *)QN_OBJ_TO_PTR(self_in))->proxy;
}

static qn_obj_t property_copy_with(qn_obj_t self_in, size_t which, qn_obj_t fun) {
    qn_obj_property_t *o = qn_obj_malloc(qn_obj_property_t, &qn_type_property);
    *o = *(const qn_obj_property_t *)QN_OBJ_TO_PTR(self_in);
    // Must follow the struct copy, which would otherwise overwrite the new function.
    o->proxy[which] = fun;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t property_getter(qn_obj_t self_in, qn_obj_t fun) {
    return property_copy_with(self_in, 0, fun);
}
static QN_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);

static qn_obj_t property_setter(qn_obj_t self_in, qn_obj_t fun) {
    return property_copy_with(self_in, 1, fun);
}
static QN_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);

static qn_obj_t property_deleter(qn_obj_t self_in, qn_obj_t fun) {
    return property_copy_with(self_in, 2, fun);
}
static QN_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const qn_rom_map_elem_t property_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_getter), QN_ROM_PTR(&property_getter_obj)},
    {QN_ROM_QSTR(QN_QSTR_setter), QN_ROM_PTR(&property_setter_obj)},
    {QN_ROM_QSTR(QN_QSTR_deleter), QN_ROM_PTR(&property_deleter_obj)},
};
static QN_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_property, QN_QSTR_property, QN_TYPE_FLAG_NONE, make_new, property_make_new,
                         locals_dict, &property_locals_dict);
