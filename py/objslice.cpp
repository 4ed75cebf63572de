// The slice type: slice(stop), slice(start, stop[, step]), its attributes and printing. Sequences
// resolve the bounds themselves. Relies on py/runtime.h.
#include "py/runtime.h"

// The bounds are stored just as given, None included, with no check of type or range, so a slice
// with an unusable bound is still created and the trouble shows only when something resolves it.
qn_obj_t qn_obj_new_slice(qn_obj_t start, qn_obj_t stop, qn_obj_t step) {
    qn_obj_slice_t *o = qn_obj_malloc(qn_obj_slice_t, &qn_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t slice_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 3, false);
    // A lone argument is the stop, not the start: slice(5) stores None, 5, None, while slice(1, 5)
    // stores 1, 5, None. The count check has to run first, because it is what guarantees that
    // args[0] is there.
    if (n_args == 1) {
        return qn_obj_new_slice(qn_const_none, args[0], qn_const_none);
    }
    return qn_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : qn_const_none);
}

// Parts that were left out are printed too, so slice(5) shows as slice(None, 5, None).
static void slice_print(const qn_print_t *print, qn_obj_t o_in, qn_print_kind_t kind) {
    const qn_obj_slice_t *o = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(o_in);
    qn_print_str(print, "slice(");
    qn_obj_print_helper(print, o->start, PRINT_REPR);
    qn_print_str(print, ", ");
    qn_obj_print_helper(print, o->stop, PRINT_REPR);
    qn_print_str(print, ", ");
    qn_obj_print_helper(print, o->step, PRINT_REPR);
    qn_print_str(print, ")");
}

static void slice_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // read-only
    }
    const qn_obj_slice_t *self = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(self_in);
    // A name that matches none of the three leaves dest[0] null, which is how the caller can tell
    // that nothing was found.
    if (attr == QN_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == QN_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == QN_QSTR_step) {
        dest[0] = self->step;
    }
}

// Slices are equal when their start, stop and step are.
static qn_obj_t slice_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in) {
    if (op != QN_BINARY_OP_EQUAL) {
        return QN_NULL_OBJ;
    }
    const qn_obj_slice_t *a = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(lhs_in);
    const qn_obj_slice_t *b = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(rhs_in);
    return qn_obj_new_bool(qn_obj_equal(a->start, b->start) && qn_obj_equal(a->stop, b->stop) &&
                           qn_obj_equal(a->step, b->step));
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_slice, QN_QSTR_slice, QN_TYPE_FLAG_NONE, make_new, slice_make_new, print,
                         slice_print, binary_op, slice_binary_op, attr, slice_attr);
