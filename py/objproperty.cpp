// property objects: a getter, setter and deleter (None where absent) that attribute access calls.
// Relies on py/runtime.h.
#include "py/runtime.h"

static qn_obj_t property_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 4, false);
    qn_obj_property_t *o = qn_obj_malloc(qn_obj_property_t, type);
    for (size_t i = 0; i < 3; i++) {
        o->proxy[i] = i < n_args ? args[i] : qn_const_none;
    }
    return QN_OBJ_FROM_PTR(o);
}

const qn_obj_t *qn_obj_property_get(qn_obj_t self_in, size_t *n) {
    *n = 3;
    return ((const qn_obj_property_t *)QN_OBJ_TO_PTR(self_in))->proxy;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_property, QN_QSTR_property, QN_TYPE_FLAG_NONE, make_new, property_make_new);
