// range: an immutable arithmetic sequence of small integers with length, indexing, slicing,
// membership, equality and an iterator that needs no heap. Relies on py/runtime.h and py/objtuple.h.
#include "py/objiterators.h"
#include "py/objtuple.h"
#include "py/runtime.h"

typedef struct _qn_obj_range_t {
    qn_obj_base_t base;
    qn_int_t start;
    qn_int_t stop;
    qn_int_t step;
} qn_obj_range_t;

// The iterator fits the caller's 4-word buffer.
typedef struct _qn_obj_range_iter_t {
    qn_obj_base_t base;
    qn_int_t cur;
    qn_int_t stop;
    qn_int_t step;
} qn_obj_range_iter_t;
static_assert(sizeof(qn_obj_range_iter_t) <= sizeof(qn_obj_iter_buf_t), "range iterator fits an iterator buffer");

static qn_obj_t range_iter_next(qn_obj_t o) {
    qn_obj_range_iter_t *self = (qn_obj_range_iter_t *)QN_OBJ_TO_PTR(o);
    if ((self->step > 0 && self->cur < self->stop) || (self->step < 0 && self->cur > self->stop)) {
        qn_obj_t value = QN_OBJ_NEW_SMALL_INT(self->cur);
        // Stepping past the end may leave the small-integer range; clamp so the next test still ends it.
        int64_t next = (int64_t)self->cur + self->step;
        self->cur = next > QN_SMALL_INT_MAX ? self->stop : next < QN_SMALL_INT_MIN ? self->stop : (qn_int_t)next;
        return value;
    }
    return QN_OBJ_NULL;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_range_iter, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, (const void *)range_iter_next);

// Number of items, as a 64-bit count (the span of two small integers may not fit a word).
static int64_t range_len(const qn_obj_range_t *self) {
    int64_t span = (int64_t)self->stop - self->start;
    if (self->step > 0) {
        return span > 0 ? (span + self->step - 1) / self->step : 0;
    }
    return span < 0 ? (-span + (-(int64_t)self->step) - 1) / (-(int64_t)self->step) : 0;
}

// Range bounds are small integers: anything else is refused here rather than wrapped silently.
static qn_int_t range_arg(qn_obj_t o) {
    qn_int_t v = qn_obj_get_int(o);
    if (!QN_SMALL_INT_FITS(v)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("small int overflow"));
    }
    return v;
}

qn_obj_t qn_obj_new_range(qn_int_t start, qn_int_t stop, qn_int_t step) {
    qn_obj_range_t *o = qn_obj_malloc(qn_obj_range_t, &qn_type_range);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return QN_OBJ_FROM_PTR(o);
}

static qn_obj_t range_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 3, false);
    qn_int_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = range_arg(args[0]);
    } else {
        start = range_arg(args[0]);
        stop = range_arg(args[1]);
        if (n_args == 3) {
            step = range_arg(args[2]);
            if (step == 0) {
                qn_raise_ValueError(QN_ERROR_TEXT("zero step"));
            }
        }
    }
    return qn_obj_new_range(start, stop, step);
}

static void range_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(o);
    qn_printf(print, "range(%d, %d", (int)self->start, (int)self->stop);
    if (self->step != 1) {
        qn_printf(print, ", %d", (int)self->step);
    }
    qn_print_str(print, ")");
}

static qn_obj_t range_unary_op(qn_unary_op_t op, qn_obj_t o) {
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(o);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(range_len(self) > 0);
        case QN_UNARY_OP_LEN:
            return qn_obj_new_int_from_ll(range_len(self));
        default:
            return QN_OBJ_NULL;
    }
}

// Two ranges are equal when they produce the same items.
static bool range_equal(const qn_obj_range_t *a, const qn_obj_range_t *b) {
    int64_t len = range_len(a);
    if (len != range_len(b)) {
        return false;
    }
    return len == 0 || (a->start == b->start && (len == 1 || a->step == b->step));
}

static qn_obj_t range_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(lhs);
    if (op == QN_BINARY_OP_EQUAL) {
        if (!qn_obj_is_type(rhs, &qn_type_range)) {
            return QN_OBJ_NULL;
        }
        return qn_obj_new_bool(range_equal(self, (const qn_obj_range_t *)QN_OBJ_TO_PTR(rhs)));
    }
    if (op == QN_BINARY_OP_CONTAINS && qn_obj_is_small_int(rhs)) {
        int64_t v = QN_OBJ_SMALL_INT_VALUE(rhs);
        bool inside = self->step > 0 ? (v >= self->start && v < self->stop) : (v <= self->start && v > self->stop);
        return qn_obj_new_bool(inside && (v - self->start) % self->step == 0);
    }
    // Other operands (floats, objects with __eq__) are answered by iterating and comparing.
    return QN_OBJ_NULL;
}

static qn_obj_t range_subscr(qn_obj_t o, qn_obj_t index, qn_obj_t value) {
    if (value != QN_OBJ_SENTINEL) {
        return QN_OBJ_NULL;  // immutable
    }
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(o);
    int64_t len = range_len(self);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, (size_t)len, &s);
        int64_t start = (int64_t)self->start + (int64_t)s.start * self->step;
        int64_t step = (int64_t)self->step * s.step;
        int64_t stop = start + (int64_t)s.count * step;
        if (!QN_SMALL_INT_FITS(step)) {
            qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("small int overflow"));
        }
        if (s.count == 0) {
            // Empty: range(x, x) where x is the slice's start when that is representable.
            start = stop = QN_SMALL_INT_FITS(start) ? start : 0;
        } else if (!QN_SMALL_INT_FITS(stop)) {
            // The last item plus one unit names the same items, and stays in range because every
            // item lies strictly inside the original bounds.
            stop = start + (int64_t)(s.count - 1) * step + (step > 0 ? 1 : -1);
        }
        return qn_obj_new_range((qn_int_t)start, (qn_int_t)stop, (qn_int_t)step);
    }
    size_t i = qn_seq_item_index(&qn_type_range, (size_t)len, index);
    return QN_OBJ_NEW_SMALL_INT(self->start + (qn_int_t)i * self->step);
}

static qn_obj_t range_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(o);
    qn_obj_range_iter_t *it = (qn_obj_range_iter_t *)iter_buf;
    it->base.type = &qn_type_range_iter;
    it->cur = self->start;
    it->stop = self->stop;
    it->step = self->step;
    return QN_OBJ_FROM_PTR(it);
}

static void range_attr(qn_obj_t o, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // read-only
    }
    const qn_obj_range_t *self = (const qn_obj_range_t *)QN_OBJ_TO_PTR(o);
    if (attr == QN_QSTR_start) {
        dest[0] = QN_OBJ_NEW_SMALL_INT(self->start);
    } else if (attr == QN_QSTR_stop) {
        dest[0] = QN_OBJ_NEW_SMALL_INT(self->stop);
    } else if (attr == QN_QSTR_step) {
        dest[0] = QN_OBJ_NEW_SMALL_INT(self->step);
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_range, QN_QSTR_range, QN_TYPE_FLAG_NONE, make_new, range_make_new, print, range_print,
                         unary_op, range_unary_op, binary_op, range_binary_op, attr, range_attr, subscr, range_subscr,
                         iter, (const void *)range_getiter);
