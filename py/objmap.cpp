// map(function, *iterables): the function applied to the n-th items of every iterable, ending with the
// shortest. Relies on py/runtime.h (iteration and calls).
#include "py/objiterators.h"
#include "py/runtime.h"

typedef struct _qn_obj_map_t {
    qn_obj_base_t base;
    size_t n_iters;
    qn_obj_t fun;
    qn_obj_t iters[];
} qn_obj_map_t;

static qn_obj_t map_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 2, QN_OBJ_FUN_ARGS_MAX, false);
    size_t n_iters = n_args - 1;
    qn_obj_map_t *o = (qn_obj_map_t *)qn_obj_malloc_helper(sizeof(qn_obj_map_t) + n_iters * sizeof(qn_obj_t), type);
    o->n_iters = 0;
    o->fun = args[0];
    for (size_t i = 0; i < n_iters; i++) {
        o->iters[i] = qn_getiter(args[i + 1], nullptr);
        o->n_iters = i + 1;
    }
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t map_iternext(qn_obj_t self_in) {
    qn_obj_map_t *self = (qn_obj_map_t *)QN_OBJ_TO_PTR(self_in);
    // The call's arguments: on the machine stack for the usual one or two iterables.
    qn_obj_t small[4] = {};
    qn_obj_t *items = self->n_iters <= 4 ? small : m_new(qn_obj_t, self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        qn_obj_t item = qn_iternext(self->iters[i]);
        if (item == QN_OBJ_NULL) {
            if (items != small) {
                m_del(qn_obj_t, items, self->n_iters);
            }
            return QN_OBJ_NULL;
        }
        items[i] = item;
    }
    qn_obj_t result = qn_call_function_n_kw(self->fun, self->n_iters, 0, items);
    if (items != small) {
        m_del(qn_obj_t, items, self->n_iters);
    }
    return result;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_map, QN_QSTR_map, QN_TYPE_FLAG_ITER_NEXT, make_new, map_make_new, iter,
                         (const void *)map_iternext);
