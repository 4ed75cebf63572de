// zip(*iterables): tuples of the n-th items of every iterable, ending with the shortest.
// Relies on py/runtime.h (iteration) and py/objtuple.h.
#include "py/objiterators.h"
#include "py/objtuple.h"
#include "py/runtime.h"

typedef struct _qn_obj_zip_t {
    qn_obj_base_t base;
    size_t n_iters;
    qn_obj_t iters[];
} qn_obj_zip_t;

static qn_obj_t zip_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, QN_OBJ_FUN_ARGS_MAX, false);
    qn_obj_zip_t *o = (qn_obj_zip_t *)qn_obj_malloc_helper(sizeof(qn_obj_zip_t) + n_args * sizeof(qn_obj_t), type);
    o->n_iters = 0;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = qn_getiter(args[i], nullptr);
        o->n_iters = i + 1;
    }
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t zip_iternext(qn_obj_t self_in) {
    qn_obj_zip_t *self = (qn_obj_zip_t *)QN_OBJ_TO_PTR(self_in);
    if (self->n_iters == 0) {
        return QN_OBJ_NULL;
    }
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(self->n_iters, nullptr));
    for (size_t i = 0; i < self->n_iters; i++) {
        qn_obj_t item = qn_iternext(self->iters[i]);
        if (item == QN_OBJ_NULL) {
            // The shortest is exhausted; the partly filled tuple is garbage.
            return QN_OBJ_NULL;
        }
        t->items[i] = item;
    }
    return QN_OBJ_FROM_PTR(t);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_zip, QN_QSTR_zip, QN_TYPE_FLAG_ITER_NEXT, make_new, zip_make_new, iter,
                         (const void *)zip_iternext);
