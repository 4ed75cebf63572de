// iter(callable, sentinel): calls the callable with no arguments for every item until it returns a value
// equal to the sentinel. Relies on py/runtime.h (calls and equality).
#include "py/objiterators.h"
#include "py/runtime.h"

typedef struct _qn_obj_callable_iter_t {
    qn_obj_base_t base;
    qn_obj_t fun;  // null once the sentinel was seen, so the iterator stays exhausted
    qn_obj_t sentinel;
} qn_obj_callable_iter_t;

static qn_obj_t callable_iter_iternext(qn_obj_t self_in) {
    qn_obj_callable_iter_t *self = (qn_obj_callable_iter_t *)QN_OBJ_TO_PTR(self_in);
    if (self->fun == QN_OBJ_NULL) {
        return QN_OBJ_NULL;
    }
    qn_obj_t item = qn_call_function_0(self->fun);
    if (qn_obj_equal(item, self->sentinel)) {
        self->fun = QN_OBJ_NULL;
        return QN_OBJ_NULL;
    }
    return item;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_callable_iterator, QN_QSTR_callable_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                         (const void *)callable_iter_iternext);

qn_obj_t qn_obj_new_callable_iter(qn_obj_t fun, qn_obj_t sentinel) {
    if (!qn_obj_is_callable(fun)) {
        qn_raise_TypeError(QN_ERROR_TEXT("iter(v, w): v must be callable"));
    }
    qn_obj_callable_iter_t *o = qn_obj_malloc(qn_obj_callable_iter_t, &qn_type_callable_iterator);
    o->fun = fun;
    o->sentinel = sentinel;
    return QN_OBJ_FROM_PTR(o);
}
