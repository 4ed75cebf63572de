// Bound methods: a callable with its self object, made when a method is loaded as a value.
// Relies on py/runtime.h and the Python stack of py/pystack.h (argument arrays).
#include <string.h>
#include "py/pystack.h"
#include "py/runtime.h"

// Pairs a callable with the object it was loaded from, so that the two can be called, compared,
// hashed and printed as one value. A call builds a new argument array with self in front of the
// caller's arguments and passes it on to meth. Equality and hash go by the identity of both parts,
// not of the pair object, and attribute loads are passed on to the callable. Both fields are set
// at creation and only read afterwards.
typedef struct _qn_obj_bound_meth_t {
    qn_obj_base_t base;
    qn_obj_t meth;
    qn_obj_t self;
} qn_obj_bound_meth_t;

qn_obj_t qn_obj_new_bound_meth(qn_obj_t meth, qn_obj_t self) {
    qn_obj_bound_meth_t *o = qn_obj_malloc(qn_obj_bound_meth_t, &qn_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t bound_meth_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_bound_meth_t *self = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(self_in);
    // One word for self, one per positional argument and two per keyword argument (name and
    // value): with 2 positional and 1 keyword that is 5 words, 4 of them copied from args.
    size_t n_words = 1 + n_args + 2 * n_kw;
    // The argument array lives on the Python stack; an exception unwinding through here frees it.
    qn_obj_t *call_args = (qn_obj_t *)qn_pystack_alloc(n_words * sizeof(qn_obj_t));
    call_args[0] = self->self;
    if (n_words > 1) {
        memcpy(call_args + 1, args, (n_words - 1) * sizeof(qn_obj_t));
    }
    qn_obj_t result = qn_call_function_n_kw(self->meth, n_args + 1, n_kw, call_args);
    qn_pystack_free(call_args);
    return result;
}

static void bound_meth_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_obj_bound_meth_t *self = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(self_in);
    qn_print_str(print, "<bound_method ");
    qn_obj_print_helper(print, self->meth, PRINT_REPR);
    qn_print_str(print, " of ");
    qn_obj_print_helper(print, self->self, PRINT_REPR);
    qn_print_str(print, ">");
}

static qn_obj_t bound_meth_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_bound_meth_t *self = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(self_in);
    if (op == QN_UNARY_OP_HASH) {
        // Equal bound methods hold the same two pointers, so this hash agrees with the comparison
        // below.
        return QN_OBJ_NEW_SMALL_INT((qn_uint_t)self->meth ^ (qn_uint_t)self->self);
    }
    return QN_OBJ_NULL;
}

static qn_obj_t bound_meth_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in) {
    if (op != QN_BINARY_OP_EQUAL) {
        return QN_OBJ_NULL;
    }
    qn_obj_bound_meth_t *lhs = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(lhs_in);
    qn_obj_bound_meth_t *rhs = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(rhs_in);
    return qn_obj_new_bool(lhs->meth == rhs->meth && lhs->self == rhs->self);
}

static void bound_meth_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // nothing can be stored on a bound method
    }
    qn_obj_bound_meth_t *self = (qn_obj_bound_meth_t *)QN_OBJ_TO_PTR(self_in);
    // The pair has no attributes of its own; a load is answered by the callable.
    qn_load_method_maybe(self->meth, attr, dest);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_bound_meth, QN_QSTR_bound_method, QN_TYPE_FLAG_NONE, print, bound_meth_print, call,
                         bound_meth_call, unary_op, bound_meth_unary_op, binary_op, bound_meth_binary_op, attr,
                         bound_meth_attr);
