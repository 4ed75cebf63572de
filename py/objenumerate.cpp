// enumerate(iterable, start=0): pairs of a running count and the items of an iterable.
// Relies on py/runtime.h (iteration, argument checks) and py/objtuple.h.
#include "py/map.h"
#include "py/objiterators.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Wraps another iterator and hands out (count, item) tuples on demand. Construction parses the
// arguments, obtains the iterator and stores it with the first count; each step then pulls one
// item, pairs it with the count and advances the count.
typedef struct _qn_obj_enumerate_t {
    qn_obj_base_t base;
    qn_obj_t iter;
    qn_int_t cur;
} qn_obj_enumerate_t;

static qn_obj_t enumerate_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_iterable, ARG_start };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_iterable, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_start, QN_ARG_INT, {.u_int = 0}},
    };
    qn_arg_check_num(n_args, n_kw, 0, 2, true);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_int_t first = vals[ARG_start].u_int;
    // Obtained before the object is allocated, so an argument that cannot be iterated fails first.
    // The null buffer is needed because this iterator outlives the call.
    qn_obj_t iter = qn_getiter(vals[ARG_iterable].u_obj, nullptr);
    qn_obj_enumerate_t *o = qn_obj_malloc(qn_obj_enumerate_t, type);
    o->iter = iter;
    o->cur = first;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t enumerate_iternext(qn_obj_t self_in) {
    qn_obj_enumerate_t *self = (qn_obj_enumerate_t *)QN_OBJ_TO_PTR(self_in);
    qn_obj_t item = qn_iternext(self->iter);
    // The end of the source ends this iterator too, leaving the count unchanged.
    if (item == QN_OBJ_NULL) {
        return QN_OBJ_NULL;
    }
    qn_obj_t pair[2] = {qn_obj_new_int(self->cur), item};
    self->cur++;
    return qn_obj_new_tuple(2, pair);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_enumerate, QN_QSTR_enumerate, QN_TYPE_FLAG_ITER_NEXT, make_new, enumerate_make_new,
                         iter, (const void *)enumerate_iternext);
