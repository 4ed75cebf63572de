// tuple and the sequence helpers shared with list. Relies on py/runtime.h for hashing, equality and
// iteration, and on py/objexcept.h for errors.
#include <string.h>
#include "py/objtuple.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// ---- sequence helpers ----

size_t qn_seq_words_bytes(size_t n1, size_t n2) {
    // The limit is found by division because n1 * n2 could itself wrap. Taking
    // sizeof(qn_obj_tuple_t) off the word limit leaves room for qn_obj_new_tuple to add its header
    // to the result without wrapping. Testing n2 first keeps zero out of the divisor.
    if (n2 != 0 && n1 > (SIZE_MAX / sizeof(qn_obj_t) - sizeof(qn_obj_tuple_t)) / n2) {
        m_malloc_fail(SIZE_MAX);
    }
    return n1 * n2 * sizeof(qn_obj_t);
}

qn_obj_t qn_seq_mutable_unary_op(qn_unary_op_t op, size_t len) {
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(len != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(len);
        default:
            return QN_NULL_OBJ;  // mutable: unhashable
    }
}

// Compacts in place: r reads every position from the first removed item on, w marks where the next
// kept item goes, and w ends as the new length. Words past the returned length keep their old
// contents.
size_t qn_seq_delete_extended_slice(byte *items, size_t len, size_t itemsize, const qn_seq_slice_t *s) {
    // With a count of zero, count - 1 below would wrap.
    if (s->count == 0) {
        return len;
    }
    size_t step = (size_t)(s->step < 0 ? -s->step : s->step);
    // A negative step is turned round so that removal runs upwards from the lowest index. With
    // start 5, step -2 and count 3 the items are 5, 3 and 1, so first = 5 + 2 * -2 = 1 and the
    // stride is 2.
    size_t first = s->step < 0 ? (size_t)(s->start + (qn_int_t)(s->count - 1) * s->step) : (size_t)s->start;
    size_t w = first, removed = 0;
    for (size_t r = first; r < len; r++) {
        // The count test stops the matching at the slice's end. Deleting [0:3:2] from six items
        // must take 0 and 2; by stride alone item 4 would go too.
        if (removed < s->count && r == first + removed * step) {
            removed++;
            continue;
        }
        memmove(items + w++ * itemsize, items + r * itemsize, itemsize);
    }
    return w;
}

size_t qn_seq_item_index(const qn_obj_type_t *type, size_t len, qn_obj_t index) {
    if (qn_obj_is_small_int(index)) {
        qn_int_t i = QN_OBJ_SMALL_INT_VALUE(index);
        // For length 5, -1 becomes 4, while -6 becomes -1 and is refused by the range test below.
        if (i < 0) {
            i += (qn_int_t)len;
        }
        if (i < 0 || (size_t)i >= len) {
            qn_raise_msg_varg(&qn_type_IndexError, QN_ERROR_TEXT("%q index out of range"), (qstr)type->name);
        }
        return (size_t)i;
    }
    return qn_get_index(type, len, index, false);
}

// An integer slice bound (an int, a bool or an object with __index__); big integers lie beyond any
// sequence and are clamped to the small-int range.
static qn_int_t slice_bound(qn_obj_t v_in) {
    qn_obj_t v = qn_obj_index_maybe(v_in);
    if (qn_obj_is_small_int(v)) {
        return QN_OBJ_SMALL_INT_VALUE(v);
    }
    if (qn_obj_is_bool(v)) {
        return v == qn_const_true;
    }
    if (qn_obj_is_type(v, &qn_type_int)) {
        // Only the sign of a big integer matters here: it picks the end of the small-int range,
        // which clamp_bound then narrows to the sequence.
        bool negative = qn_obj_is_true(qn_binary_op(QN_BINARY_OP_LESS, v, QN_OBJ_NEW_SMALL_INT(0)));
        return negative ? QN_SMALL_INT_MIN : QN_SMALL_INT_MAX;
    }
    qn_raise_TypeError(QN_ERROR_TEXT("slice indices must be integers or None"));
}

// None yields dflt unchanged, so the default stop of -1 for a backward slice is not taken as "last
// item". A negative bound counts from the end and is held at lo; adding len leaves it at most len
// - 1, so it needs no test against hi.
static qn_int_t clamp_bound(qn_obj_t v, qn_int_t dflt, qn_int_t len, qn_int_t lo, qn_int_t hi) {
    if (v == qn_const_none) {
        return dflt;
    }
    qn_int_t i = slice_bound(v);
    if (i < 0) {
        i += len;
        return i < lo ? lo : i;
    }
    return i > hi ? hi : i;
}

void qn_seq_slice_indices(qn_obj_t slice_in, size_t len_in, qn_seq_slice_t *out) {
    const qn_obj_slice_t *slice = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(slice_in);
    qn_int_t len = (qn_int_t)len_in;
    qn_int_t step = slice->step == qn_const_none ? 1 : slice_bound(slice->step);
    if (step == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("slice step cannot be zero"));
    }
    if (step > 0) {
        out->start = clamp_bound(slice->start, 0, len, 0, len);
        out->stop = clamp_bound(slice->stop, len, len, 0, len);
        // The division rounds up so that a partial last stride still counts: [1:6:2] gives (6 - 1
        // + 2 - 1) / 2 = 3 items, at 1, 3 and 5.
        out->count = out->stop > out->start ? (size_t)(out->stop - out->start + step - 1) / (size_t)step : 0;
    } else {
        // Going backwards, start can be at most len - 1, and -1 means the place before item 0, so
        // a default stop still includes item 0. With length 5, [::-2] gives start 4, stop -1 and
        // count (5 + 2 - 1) / 2 = 3: items 4, 2 and 0.
        out->start = clamp_bound(slice->start, len - 1, len, -1, len - 1);
        out->stop = clamp_bound(slice->stop, -1, len, -1, len - 1);
        // Negating in unsigned arithmetic avoids signed overflow.
        size_t magnitude = (size_t)0 - (size_t)(qn_uint_t)step;
        out->count = out->start > out->stop ? ((size_t)(out->start - out->stop) + magnitude - 1) / magnitude : 0;
    }
    out->step = step;
}

bool qn_seq_cmp(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    size_t len1, len2;
    qn_obj_t *items1, *items2;
    qn_obj_get_array(lhs, &len1, &items1);
    qn_obj_get_array(rhs, &len2, &items2);
    // Unequal lengths settle equality without comparing items. An ordering can't stop here, since
    // an early item may decide it.
    if (op == QN_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    for (size_t i = 0; i < len1 && i < len2; ++i) {
        qn_obj_t a = items1[i];
        qn_obj_t b = items2[i];
        // The first unequal pair decides the result whatever the lengths are: (1, 2, 9) is less
        // than (1, 3) because 2 < 3.
        if (!qn_obj_equal(a, b)) {
            if (op == QN_BINARY_OP_EQUAL) {
                return false;
            }
            return qn_obj_is_true(qn_binary_op(op, a, b));
        }
        qn_obj_get_array(lhs, &len1, &items1);
        qn_obj_get_array(rhs, &len2, &items2);
    }
    // The shared prefix is equal, so length decides: (1, 2) is less than (1, 2, 0). EQUAL takes
    // the default case and compares lengths again, as an item comparison may have resized a list
    // since the first test.
    switch (op) {
        case QN_BINARY_OP_LESS:
            return len1 < len2;
        case QN_BINARY_OP_MORE:
            return len1 > len2;
        case QN_BINARY_OP_LESS_EQUAL:
            return len1 <= len2;
        case QN_BINARY_OP_MORE_EQUAL:
            return len1 >= len2;
        default:
            return len1 == len2;
    }
}

// The array is fetched on each pass because qn_obj_equal can run Python code that resizes a list.
// The search therefore ends at stop or at the current length, whichever comes first.
qn_int_t qn_seq_find(qn_obj_t seq, qn_obj_t value, size_t start, size_t stop) {
    for (size_t i = start; i < stop; ++i) {
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(seq, &len, &items);
        if (i >= len) {
            break;
        }
        if (qn_obj_equal(items[i], value)) {
            return (qn_int_t)i;
        }
    }
    return -1;
}

// Takes no length in advance: the loop ends at whatever length the sequence has on that pass, so a
// list resized by an item's __eq__ is not read past its end.
qn_obj_t qn_seq_count(qn_obj_t seq, qn_obj_t value) {
    size_t n = 0;
    for (size_t i = 0;; ++i) {
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(seq, &len, &items);
        if (i >= len) {
            break;
        }
        n += qn_obj_equal(items[i], value);
    }
    return QN_OBJ_NEW_SMALL_INT(n);
}

qn_obj_t qn_seq_index(const qn_obj_type_t *type, size_t n_args, const qn_obj_t *args) {
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(args[0], &len, &items);
    // The optional bounds are resolved against the length measured above; qn_seq_find checks the
    // length again as it goes.
    size_t start = n_args > 2 ? qn_get_index(type, len, args[2], true) : 0;
    size_t stop = n_args > 3 ? qn_get_index(type, len, args[3], true) : len;
    qn_int_t found = qn_seq_find(args[0], args[1], start, stop);
    if (found < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("object not in sequence"));
    }
    return QN_OBJ_NEW_SMALL_INT(found);
}

// ---- tuple ----

qn_obj_t qn_obj_new_tuple(size_t n, const qn_obj_t *items) {
    // Empty tuples share one constant object, so a caller that passes null items must not write to
    // the result when n is 0.
    if (n == 0) {
        return qn_const_empty_tuple;
    }
    size_t bytes = sizeof(qn_obj_tuple_t) + qn_seq_words_bytes(n, 1);
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)qn_obj_malloc_helper(bytes, &qn_type_tuple);
    t->len = n;
    if (items != nullptr) {
        memcpy(t->items, items, n * sizeof(qn_obj_t));
    } else {
        memset(t->items, 0, n * sizeof(qn_obj_t));
    }
    return QN_OBJ_FROM_PTR(t);
}

// Hands out the tuple's inline storage, not a copy, so a write through items would change the
// tuple itself.
void qn_obj_tuple_get(qn_obj_t self_in, size_t *len, qn_obj_t **items) {
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(self_in);
    *len = self->len;
    *items = self->items;
}

// A tuple or a constant tuple-based type (named tuples share the tuple slots).
static bool is_tuple_like(qn_obj_t o) {
    // Words that hold no object pointer, and the null object, are turned away before the type is
    // read.
    if (!qn_obj_is_obj(o) || o == QN_NULL_OBJ) {
        return false;
    }
    const qn_obj_type_t *type = qn_obj_get_type(o);
    // A type that reuses tuple's iteration function is accepted. An instance of a Python class is
    // not, since type_new gives its class qn_obj_instance_getiter.
    return QN_OBJ_TYPE_HAS_SLOT(type, iter) && QN_OBJ_TYPE_GET_SLOT(type, iter) == (const void *)qn_obj_tuple_getiter;
}

// Items are printed in repr form even when the tuple itself is printed as str, so strings keep
// their quotes. JSON mode is passed down to nested items. A single item gets a trailing comma, as
// in (1,).
void qn_obj_tuple_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
    bool json = kind == PRINT_JSON;
    qn_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < self->len; ++i) {
        if (i > 0) {
            qn_print_str(print, ", ");
        }
        qn_obj_print_helper(print, self->items[i], json ? PRINT_JSON : PRINT_REPR);
    }
    qn_print_str(print, json ? "]" : (self->len == 1 ? ",)" : ")"));
}

static qn_obj_t tuple_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return qn_const_empty_tuple;
    }
    // A tuple can't change, so an exact tuple is returned as it is and not copied.
    if (qn_obj_is_type(args[0], &qn_type_tuple)) {
        return args[0];
    }
    // Collect into a growing buffer, then copy into a tuple of exactly the right size.
    size_t alloc = 4;
    size_t len = 0;
    qn_obj_t *items = m_new(qn_obj_t, alloc);
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iterable = qn_getiter(args[0], &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(iterable)) != QN_NULL_OBJ) {
        // Doubling keeps the total copying proportional to the number of items. m_renew needs both
        // the old and the new size, so alloc is updated after it.
        if (len == alloc) {
            items = m_renew(qn_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    qn_obj_t tuple = qn_obj_new_tuple(len, items);
    m_del(qn_obj_t, items, alloc);
    return tuple;
}

qn_obj_t qn_obj_tuple_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(self_in);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(self->len != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(self->len);
        case QN_UNARY_OP_HASH: {
            // The hash is the address of the empty tuple plus the item hashes. Addition ignores
            // order, so (1, 2) and (2, 1) share a hash and are told apart by equality.
            qn_uint_t hash = (qn_uint_t)qn_const_empty_tuple;
            for (size_t i = 0; i < self->len; ++i) {
                hash += (qn_uint_t)qn_obj_get_int_truncated(qn_unary_op(QN_UNARY_OP_HASH, self->items[i]));
            }
            return QN_OBJ_NEW_SMALL_INT(hash);
        }
        default:
            return QN_NULL_OBJ;
    }
}

static qn_obj_t tuple_repeat(qn_obj_t self_in, qn_obj_t count_in) {
    qn_obj_t count = qn_obj_index_maybe(count_in);
    // A count that is not an integer yields the null object, which tells the caller that the
    // operation is not supported here.
    if (count == QN_NULL_OBJ) {
        return QN_NULL_OBJ;
    }
    qn_int_t n = qn_obj_get_int(count);
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(self_in);
    // Python treats a negative count as zero. Leaving here also keeps a negative n from becoming a
    // huge size_t below.
    if (n <= 0 || self->len == 0) {
        return qn_const_empty_tuple;
    }
    // The helper checks the product for overflow, and dividing by the word size gives back the
    // item count. For (1, 2) * 3 that is 6 words, with copies placed at 0, 2 and 4.
    size_t bytes = qn_seq_words_bytes(self->len, (size_t)n);
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(bytes / sizeof(qn_obj_t), nullptr));
    for (size_t i = 0; i < (size_t)n; ++i) {
        memcpy(t->items + i * self->len, self->items, self->len * sizeof(qn_obj_t));
    }
    return QN_OBJ_FROM_PTR(t);
}

// The tuple is on the left in these cases, and a null result means the operands are not supported.
// Addition and repetition build a plain tuple even from a named tuple, because qn_obj_new_tuple
// sets the type.
qn_obj_t qn_obj_tuple_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(lhs);
    switch (op) {
        case QN_BINARY_OP_ADD:
        case QN_BINARY_OP_INPLACE_ADD: {
            if (!is_tuple_like(rhs)) {
                return QN_NULL_OBJ;
            }
            qn_obj_tuple_t *other = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(rhs);
            size_t len = self->len + other->len;
            // An unsigned sum smaller than one of its terms has wrapped. qn_obj_new_tuple could
            // not notice this, as it would see only the small wrapped length.
            if (len < self->len) {
                m_malloc_fail(SIZE_MAX);
            }
            qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(len, nullptr));
            // When both sides are empty, t is the shared constant tuple and there is nothing to
            // copy.
            if (len != 0) {
                memcpy(t->items, self->items, self->len * sizeof(qn_obj_t));
                memcpy(t->items + self->len, other->items, other->len * sizeof(qn_obj_t));
            }
            return QN_OBJ_FROM_PTR(t);
        }
        case QN_BINARY_OP_MULTIPLY:
        case QN_BINARY_OP_INPLACE_MULTIPLY:
        case QN_BINARY_OP_REVERSE_MULTIPLY:
            return tuple_repeat(lhs, rhs);
        case QN_BINARY_OP_EQUAL:
        case QN_BINARY_OP_LESS:
        case QN_BINARY_OP_LESS_EQUAL:
        case QN_BINARY_OP_MORE:
        case QN_BINARY_OP_MORE_EQUAL:
            if (!is_tuple_like(rhs)) {
                return QN_NULL_OBJ;
            }
            return qn_obj_new_bool(qn_seq_cmp(op, lhs, rhs));
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(qn_seq_find(lhs, rhs, 0, self->len) >= 0);
        default:
            return QN_NULL_OBJ;
    }
}

qn_obj_t qn_obj_tuple_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    // QN_MARK_OBJ asks for a read; another value means a store or a delete.
    if (value != QN_MARK_OBJ) {
        return QN_NULL_OBJ;  // immutable
    }
    qn_obj_tuple_t *self = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(self_in);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, self->len, &s);
        // A step of 1 selects one contiguous run, which qn_obj_new_tuple can copy in a single
        // block.
        if (s.step == 1) {
            return qn_obj_new_tuple(s.count, self->items + s.start);
        }
        // For count 0 this is the shared empty tuple, and the loop below writes nothing. For (7,
        // 8, 9)[::-1], start is 2 and step -1, so items 2, 1 and 0 are copied.
        qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(s.count, nullptr));
        for (size_t i = 0; i < s.count; ++i) {
            t->items[i] = self->items[s.start + (qn_int_t)i * s.step];
        }
        return QN_OBJ_FROM_PTR(t);
    }
    // Passing the object's own type makes an index error name a named tuple's type and not
    // "tuple".
    return self->items[qn_seq_item_index(qn_obj_get_type(self_in), self->len, index)];
}

// ---- iterator: lives in the caller's 4-word buffer ----

typedef struct _qn_obj_tuple_it_t {
    // Must stay first, so that the buffer can be handled as an object.
    qn_obj_base_t base;
    qn_obj_tuple_t *tuple;
    size_t cur;
} qn_obj_tuple_it_t;
static_assert(sizeof(qn_obj_tuple_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");

static qn_obj_t tuple_it_iternext(qn_obj_t self_in) {
    qn_obj_tuple_it_t *self = (qn_obj_tuple_it_t *)QN_OBJ_TO_PTR(self_in);
    // cur stays at the length once the end is reached, so further calls keep returning the null
    // object.
    if (self->cur >= self->tuple->len) {
        return QN_NULL_OBJ;
    }
    return self->tuple->items[self->cur++];
}

// The iter slot holds the function that yields the next item, as the ITER_NEXT flag tells the
// runtime.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_tuple_it, QN_QSTR_tuple_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)tuple_it_iternext);

qn_obj_t qn_obj_tuple_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    // With the caller's buffer no allocation is needed, but the iterator lasts only as long as
    // that buffer. A null buffer asks for one on the heap.
    qn_obj_tuple_it_t *it = iter_buf != nullptr ? (qn_obj_tuple_it_t *)iter_buf : m_new_obj(qn_obj_tuple_it_t);
    it->base.type = &qn_type_tuple_it;
    it->tuple = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
    it->cur = 0;
    return QN_OBJ_FROM_PTR(it);
}

// ---- methods ----

static qn_obj_t tuple_count(qn_obj_t self_in, qn_obj_t value) {
    return qn_seq_count(self_in, value);
}
QN_DEFINE_CONST_FUN_OBJ_2(qn_obj_tuple_count_obj, tuple_count);

static qn_obj_t tuple_index(size_t n_args, const qn_obj_t *args) {
    return qn_seq_index(&qn_type_tuple, n_args, args);
}
// The counts include the tuple itself: index(value[, start[, stop]]) arrives as 2 to 4 arguments.
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_obj_tuple_index_obj, 2, 4, tuple_index);

static const qn_rom_map_elem_t tuple_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&qn_obj_tuple_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&qn_obj_tuple_index_obj)},
};
static QN_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

// The iter entry also serves as the mark by which is_tuple_like recognises tuples, so replacing it
// would change what + and the comparisons accept.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_tuple, QN_QSTR_tuple, QN_TYPE_FLAG_JSON, make_new, tuple_make_new, print,
                         qn_obj_tuple_print, unary_op, qn_obj_tuple_unary_op, binary_op, qn_obj_tuple_binary_op,
                         subscr, qn_obj_tuple_subscr, iter, (const void *)qn_obj_tuple_getiter, locals_dict,
                         &tuple_locals_dict);

// Its address seeds the tuple hash as well, so the constant must remain a single shared object.
const qn_obj_tuple_t qn_const_empty_tuple_obj = {{&qn_type_tuple}, 0, {}};
