// enumerate(iterable, start=0): pairs of a running count and the items of an iterable.
// Relies on py/runtime.h (iteration, argument checks) and py/objtuple.h.
#include "py/map.h"
#include "py/objiterators.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// iter is the iterator already obtained from the iterable, and cur is the count that goes into the
// next pair.
typedef struct _qn_obj_enumerate_t {
    qn_obj_base_t base;
    qn_obj_t iter;
    qn_int_t cur;
} qn_obj_enumerate_t;

// Positional arguments fill the two slots first and keywords then fill what is left. A null slot
// means "not given", which is how duplicates and a missing iterable are found.
static qn_obj_t enumerate_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 2, true);
    qn_obj_t iterable = n_args > 0 ? args[0] : QN_OBJ_NULL;
    qn_obj_t start = n_args > 1 ? args[1] : QN_OBJ_NULL;
    for (size_t i = 0; i < n_kw; i++) {
        // Keywords follow the positional arguments as name, value pairs. For enumerate(x,
        // start=5), n_args is 1, so the name is args[1] and the value args[2].
        qn_obj_t key = args[n_args + 2 * i];
        qn_obj_t *slot = key == QN_OBJ_NEW_QSTR(QN_QSTR_iterable) ? &iterable
                         : key == QN_OBJ_NEW_QSTR(QN_QSTR_start)  ? &start
                                                                    : nullptr;
        if (slot == nullptr) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"),
                              QN_OBJ_QSTR_VALUE(key));
        }
        // A filled slot means the argument came twice, as in enumerate(x, iterable=y) or a
        // repeated keyword.
        if (*slot != QN_OBJ_NULL) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function got multiple values for argument '%q'"),
                              QN_OBJ_QSTR_VALUE(key));
        }
        *slot = args[n_args + 2 * i + 1];
    }
    // This check has to wait until the keywords are read, since the iterable may be passed by name
    // alone.
    if (iterable == QN_OBJ_NULL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function missing required positional argument #%d"), 1);
    }
    qn_int_t first = start == QN_OBJ_NULL ? 0 : qn_obj_get_int(start);
    qn_obj_t iter = qn_getiter(iterable, nullptr);
    qn_obj_enumerate_t *o = qn_obj_malloc(qn_obj_enumerate_t, type);
    o->iter = iter;
    o->cur = first;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t enumerate_iternext(qn_obj_t self_in) {
    qn_obj_enumerate_t *self = (qn_obj_enumerate_t *)QN_OBJ_TO_PTR(self_in);
    qn_obj_t item = qn_iternext(self->iter);
    if (item == QN_OBJ_NULL) {
        return QN_OBJ_NULL;
    }
    // With start=5 over "ab" the pairs are (5, 'a') and (6, 'b'). The count moves on only after an
    // item was delivered, so exhaustion leaves it unchanged.
    qn_obj_t pair[2] = {qn_obj_new_int(self->cur), item};
    self->cur++;
    return qn_obj_new_tuple(2, pair);
}

// With the ITER_NEXT flag the iter slot holds the function that fetches the next item.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_enumerate, QN_QSTR_enumerate, QN_TYPE_FLAG_ITER_NEXT, make_new, enumerate_make_new,
                         iter, (const void *)enumerate_iternext);
