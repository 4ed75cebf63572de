// staticmethod and classmethod: wrappers that change how a function found in a class is bound.
// Relies on py/runtime.h.
#include "py/runtime.h"

static qn_obj_t static_class_method_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    qn_obj_static_class_method_t *o = qn_obj_malloc(qn_obj_static_class_method_t, type);
    o->fun = args[0];
    return QN_OBJ_FROM_PTR(o);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_staticmethod, QN_QSTR_staticmethod, QN_TYPE_FLAG_NONE, make_new,
                         static_class_method_make_new);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_classmethod, QN_QSTR_classmethod, QN_TYPE_FLAG_NONE, make_new,
                         static_class_method_make_new);
