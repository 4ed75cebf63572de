// reversed(seq): a sequence's items from the last to the first, by length and index, or the
// object's own __reversed__. Relies on py/runtime.h (length, subscription and method lookup).
#include "py/objiterators.h"
#include "py/runtime.h"

typedef struct _qn_obj_reversed_t {
    qn_obj_base_t base;
    qn_obj_t seq;
    size_t remaining;  // items not yet produced; the next one is seq[remaining - 1]
} qn_obj_reversed_t;

static qn_obj_t reversed_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    qn_obj_t dest[2];
    qn_load_method_maybe(args[0], QN_QSTR___reversed__, dest);
    if (dest[0] != QN_OBJ_NULL) {
        return qn_call_method_n_kw(0, 0, dest);
    }
    // Only sequences (length and subscription) can be walked backwards by index.
    if (!QN_OBJ_TYPE_HAS_SLOT(qn_obj_get_type(args[0]), subscr)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object isn't reversible"),
                          qn_obj_get_type_str(args[0]));
    }
    size_t len = (size_t)qn_obj_get_int(qn_obj_len(args[0]));
    qn_obj_reversed_t *o = qn_obj_malloc(qn_obj_reversed_t, type);
    o->seq = args[0];
    o->remaining = len;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t reversed_iternext(qn_obj_t self_in) {
    qn_obj_reversed_t *self = (qn_obj_reversed_t *)QN_OBJ_TO_PTR(self_in);
    if (self->remaining == 0) {
        return QN_OBJ_NULL;
    }
    self->remaining--;
    // A sequence that shrank meanwhile ends the walk early, as it does in CPython.
    size_t len = (size_t)qn_obj_get_int(qn_obj_len(self->seq));
    if (self->remaining >= len) {
        self->remaining = 0;
        return QN_OBJ_NULL;
    }
    return qn_obj_subscr(self->seq, QN_OBJ_NEW_SMALL_INT(self->remaining), QN_OBJ_SENTINEL);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_reversed, QN_QSTR_reversed, QN_TYPE_FLAG_ITER_NEXT, make_new, reversed_make_new,
                         iter, (const void *)reversed_iternext);
