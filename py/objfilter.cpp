// filter(function, iterable): the items for which the function (or, with None, the item itself) is true.
// Relies on py/runtime.h (iteration, calls and truth).
#include "py/objiterators.h"
#include "py/runtime.h"

typedef struct _qn_obj_filter_t {
    qn_obj_base_t base;
    qn_obj_t fun;
    qn_obj_t iter;
} qn_obj_filter_t;

static qn_obj_t filter_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 2, 2, false);
    qn_obj_t iter = qn_getiter(args[1], nullptr);
    qn_obj_filter_t *o = qn_obj_malloc(qn_obj_filter_t, type);
    o->fun = args[0];
    o->iter = iter;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t filter_iternext(qn_obj_t self_in) {
    qn_obj_filter_t *self = (qn_obj_filter_t *)QN_OBJ_TO_PTR(self_in);
    qn_obj_t item;
    while ((item = qn_iternext(self->iter)) != QN_OBJ_NULL) {
        qn_obj_t verdict = self->fun == qn_const_none ? item : qn_call_function_1(self->fun, item);
        if (qn_obj_is_true(verdict)) {
            return item;
        }
    }
    return QN_OBJ_NULL;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_filter, QN_QSTR_filter, QN_TYPE_FLAG_ITER_NEXT, make_new, filter_make_new, iter,
                         (const void *)filter_iternext);
