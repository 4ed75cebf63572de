// collections.deque: a ring buffer of words with an optional maximum length, appends and pops at both
// ends, indexing, rotation and iteration that notices mutation. Relies on py/modcollections.h, py/runtime.h.
#include <string.h>
#include "py/modcollections.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/printguard.h"
#include "py/runtime.h"

// Keeps a sequence in a circular array, so that adding or removing at either end moves no other
// item. Position i lives at (head + i) modulo alloc, and head and len change together as items
// come and go. The two push and two pop helpers do the end work, and extending, rotating and
// deleting are built on them, which keeps the maximum length and the mutation count right in one
// place. Iterators remember that count and refuse to go on once it differs. Throughout, alloc is
// nonzero, head is below alloc and len is at most alloc.
typedef struct _qn_obj_deque_t {
    qn_obj_base_t base;
    size_t alloc;      // slots in items
    size_t head;       // slot of item 0
    size_t len;
    qn_int_t maxlen;   // -1: unbounded
    size_t mutations;  // counts every change of length, so that iterators notice them
    qn_obj_t *items;
} qn_obj_deque_t;

static qn_obj_deque_t *self_of(qn_obj_t o) {
    return (qn_obj_deque_t *)QN_OBJ_TO_PTR(o);
}

// Turns a logical position into its place in the ring: with head 3 and alloc 4, item 2 is in slot
// (3 + 2) % 4 = 1. Position len is the next free slot on the right, provided that len is below
// alloc. The pointer is stale after grow.
static inline qn_obj_t *slot(qn_obj_deque_t *self, size_t i) {
    return &self->items[(self->head + i) % self->alloc];
}

// Doubles the storage, laying the items out from slot 0.
static void grow(qn_obj_deque_t *self) {
    size_t alloc = self->alloc * 2;
    // Keeps the byte count below from wrapping around, for words of up to 8 bytes.
    if (alloc > ((size_t)-1 >> 3)) {
        m_malloc_fail((size_t)-1);
    }
    qn_obj_t *items = (qn_obj_t *)m_malloc(alloc * sizeof(qn_obj_t));
    // Reads through slot, so the old items, head and alloc must stay in place until the copy is
    // done. A ring with head 3 comes out in logical order from slot 0.
    for (size_t i = 0; i < self->len; i++) {
        items[i] = *slot(self, i);
    }
    m_free(self->items);
    self->items = items;
    self->alloc = alloc;
    self->head = 0;
}

static qn_obj_t deque_popright(qn_obj_deque_t *self);
static qn_obj_t deque_popleft_item(qn_obj_deque_t *self);

// Adds at the right end. A full bounded deque first drops its leftmost item: with maxlen 3,
// appending 4 to 1, 2, 3 leaves 2, 3, 4.
static void push_right(qn_obj_deque_t *self, qn_obj_t item) {
    // With a maximum of 0 there is nothing to drop to make room, so the item is discarded. Without
    // this test the pop below would raise on the empty deque.
    if (self->maxlen == 0) {
        return;
    }
    // An unbounded deque has maxlen -1, which no length equals. Dropping before the capacity test
    // frees a slot, so a full bounded deque does not grow.
    if ((qn_int_t)self->len == self->maxlen) {
        deque_popleft_item(self);
    }
    if (self->len == self->alloc) {
        grow(self);
    }
    *slot(self, self->len) = item;
    self->len++;
    self->mutations++;
}

// Mirror image of push_right: a full bounded deque loses its rightmost item.
static void push_left(qn_obj_deque_t *self, qn_obj_t item) {
    if (self->maxlen == 0) {
        return;
    }
    if ((qn_int_t)self->len == self->maxlen) {
        deque_popright(self);
    }
    if (self->len == self->alloc) {
        grow(self);
    }
    // Adding alloc before subtracting 1 keeps the unsigned value from wrapping below zero: head 0
    // with alloc 4 moves to slot 3.
    self->head = (self->head + self->alloc - 1) % self->alloc;
    self->items[self->head] = item;
    self->len++;
    self->mutations++;
}

QN_NORETURN static void empty_pop(void) {
    qn_raise_IndexError(QN_ERROR_TEXT("pop from an empty deque"));
}

static qn_obj_t deque_popright(qn_obj_deque_t *self) {
    if (self->len == 0) {
        empty_pop();
    }
    qn_obj_t *s = slot(self, self->len - 1);
    qn_obj_t item = *s;
    *s = QN_NULL_OBJ;  // no stale reference for the collector
    self->len--;
    self->mutations++;
    return item;
}

static qn_obj_t deque_popleft_item(qn_obj_deque_t *self) {
    if (self->len == 0) {
        empty_pop();
    }
    qn_obj_t item = self->items[self->head];
    // Cleared for the same reason as in deque_popright, and before head moves on.
    self->items[self->head] = QN_NULL_OBJ;
    self->head = (self->head + 1) % self->alloc;
    self->len--;
    self->mutations++;
    return item;
}

// Pushes the items one at a time, so those already added stay if the iterable raises midway. With
// left set they end up reversed: extending an empty deque on the left with 1, 2 gives 2, 1.
static void extend_from(qn_obj_deque_t *self, qn_obj_t iterable, bool left) {
    if (QN_OBJ_FROM_PTR(self) == iterable) {
        // d.extend(d): the items as they are now, not as they grow.
        iterable = qn_obj_new_list(0, nullptr);
        qn_obj_list_extend(iterable, QN_OBJ_FROM_PTR(self));
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(iterable, &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ;) {
        left ? push_left(self, item) : push_right(self, item);
    }
}

// ---------------------------------------------------------------------------------------------------
// Slots.

static qn_obj_t deque_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_iterable, ARG_maxlen };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_iterable, QN_ARG_OBJ, {.u_obj = QN_NULL_OBJ}},
        {QN_QSTR_maxlen, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_check_num(n_args, n_kw, 0, 2, true);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t iterable = vals[ARG_iterable].u_obj;
    qn_obj_t maxlen = vals[ARG_maxlen].u_obj;
    qn_obj_deque_t *self = qn_obj_malloc(qn_obj_deque_t, type);
    // The limit must be in place before the items are added, because the pushes enforce it: 1, 2,
    // 3 with maxlen 2 leaves 2, 3.
    self->maxlen = -1;
    if (maxlen != qn_const_none) {
        self->maxlen = qn_obj_get_int(maxlen);
        if (self->maxlen < 0) {
            qn_raise_ValueError(QN_ERROR_TEXT("maxlen must be non-negative"));
        }
    }
    // Must not start at 0, since slot divides by alloc and grow doubles it.
    self->alloc = 4;
    self->items = (qn_obj_t *)m_malloc(self->alloc * sizeof(qn_obj_t));
    if (iterable != QN_NULL_OBJ) {
        extend_from(self, iterable, false);
    }
    return QN_OBJ_FROM_PTR(self);
}

static void deque_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_obj_deque_t *self = self_of(self_in);
    qn_print_guard_t guard;
    // A deque that contains itself would recurse without end, so the inner occurrence prints as
    // "[...]". A failed enter returns without the matching leave.
    if (!qn_print_guard_enter(&guard, self_in)) {
        qn_print_str(print, "[...]");
        return;
    }
    qn_print_str(print, "deque([");
    for (size_t i = 0; i < self->len; i++) {
        if (i != 0) {
            qn_print_str(print, ", ");
        }
        qn_obj_print_helper(print, *slot(self, i), PRINT_REPR);
    }
    qn_print_str(print, "]");
    if (self->maxlen >= 0) {
        qn_printf(print, ", maxlen=%d", (int)self->maxlen);
    }
    qn_print_str(print, ")");
    qn_print_guard_leave();
}

static qn_obj_t deque_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_deque_t *self = self_of(self_in);
    return qn_seq_mutable_unary_op(op, self->len);
}

// Returns the first matching position, or -1. The length is read again on each round because
// comparing items may run Python code that changes the deque.
static qn_int_t deque_find(qn_obj_deque_t *self, qn_obj_t value) {
    for (size_t i = 0; i < self->len; i++) {
        if (qn_obj_equal(*slot(self, i), value)) {
            return (qn_int_t)i;
        }
    }
    return -1;
}

static qn_obj_t deque_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_deque_t *self = self_of(lhs);
    switch (op) {
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(deque_find(self, rhs) >= 0);
        case QN_BINARY_OP_INPLACE_ADD:
            // Extends in place and returns the same object, so other references to the deque see
            // the new items.
            extend_from(self, rhs, false);
            return lhs;
        case QN_BINARY_OP_EQUAL: {
            // Another type gives null, not false, which leaves the answer to the caller. The
            // maximum lengths play no part in equality.
            if (!qn_obj_is_type(rhs, &qn_type_deque)) {
                return QN_NULL_OBJ;
            }
            qn_obj_deque_t *other = self_of(rhs);
            if (other->len != self->len) {
                return qn_const_false;
            }
            // Both lengths are checked on each round, as comparing items may shrink either deque.
            for (size_t i = 0; i < self->len && i < other->len; i++) {
                if (!qn_obj_equal(*slot(self, i), *slot(other, i))) {
                    return qn_const_false;
                }
            }
            return qn_const_true;
        }
        default:
            return QN_NULL_OBJ;
    }
}

QN_NORETURN static void index_error(void) {
    qn_raise_IndexError(QN_ERROR_TEXT("deque index out of range"));
}

// Converts a Python index to a position below len or raises. With 5 items, -1 becomes 4, while -6
// becomes -1 and is rejected.
static size_t deque_index_of(qn_obj_deque_t *self, qn_obj_t index) {
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_raise_TypeError(QN_ERROR_TEXT("sequence index must be integer, not 'slice'"));
    }
    qn_int_t i = qn_obj_get_int(index);
    if (i < 0) {
        i += (qn_int_t)self->len;
    }
    if (i < 0 || (size_t)i >= self->len) {
        index_error();
    }
    return (size_t)i;
}

// Removes item i, moving the shorter side over the gap.
static void delete_at(qn_obj_deque_t *self, size_t i) {
    // Position i must be below len. For a, b, c, d, e and i = 1, the a is copied over b and the
    // left end is popped, leaving a, c, d, e. For i = 3, the e is copied over d and the right end
    // is popped.
    if (i < self->len / 2) {
        for (size_t k = i; k > 0; k--) {
            *slot(self, k) = *slot(self, k - 1);
        }
        deque_popleft_item(self);
    } else {
        for (size_t k = i; k + 1 < self->len; k++) {
            *slot(self, k) = *slot(self, k + 1);
        }
        deque_popright(self);
    }
}

static qn_obj_t deque_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_deque_t *self = self_of(self_in);
    size_t i = deque_index_of(self, index);
    // The value argument selects the operation: the mark object loads, null deletes and anything
    // else is stored. Storing does not count as a mutation, so running iterators carry on and see
    // the new item.
    if (value == QN_MARK_OBJ) {
        return *slot(self, i);
    }
    if (value == QN_NULL_OBJ) {
        delete_at(self, i);
    } else {
        *slot(self, i) = value;
    }
    return qn_const_none;
}

// The iterator: the deque, the next position and the mutation count it started from (fits iter_buf).
typedef struct _qn_obj_deque_it_t {
    qn_obj_base_t base;
    qn_obj_t deque;
    size_t cur;
    size_t mutations;
} qn_obj_deque_it_t;

static qn_obj_t deque_it_iternext(qn_obj_t self_in) {
    qn_obj_deque_it_t *it = (qn_obj_deque_it_t *)QN_OBJ_TO_PTR(self_in);
    qn_obj_deque_t *d = self_of(it->deque);
    // Tested before the end of the items, so a change made after the last item still raises rather
    // than ending the loop quietly.
    if (d->mutations != it->mutations) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("deque mutated during iteration"));
    }
    if (it->cur >= d->len) {
        return QN_NULL_OBJ;
    }
    return *slot(d, it->cur++);
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(deque_it_type, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, deque_it_iternext);

static qn_obj_t deque_getiter(qn_obj_t self_in, qn_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(qn_obj_deque_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");
    // A caller's buffer saves a heap allocation, but the iterator then lives no longer than that
    // buffer. Without one it goes on the heap.
    qn_obj_deque_it_t *it = iter_buf != nullptr ? (qn_obj_deque_it_t *)iter_buf : m_new_obj(qn_obj_deque_it_t);
    it->base.type = &deque_it_type;
    it->deque = self_in;
    it->cur = 0;
    it->mutations = self_of(self_in)->mutations;
    return QN_OBJ_FROM_PTR(it);
}

// ---------------------------------------------------------------------------------------------------
// Methods.

static qn_obj_t deque_append(qn_obj_t self_in, qn_obj_t item) {
    push_right(self_of(self_in), item);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);

static qn_obj_t deque_appendleft(qn_obj_t self_in, qn_obj_t item) {
    push_left(self_of(self_in), item);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);

static qn_obj_t deque_pop(qn_obj_t self_in) {
    return deque_popright(self_of(self_in));
}
static QN_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);

static qn_obj_t deque_popleft(qn_obj_t self_in) {
    return deque_popleft_item(self_of(self_in));
}
static QN_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static qn_obj_t deque_extend(qn_obj_t self_in, qn_obj_t iterable) {
    extend_from(self_of(self_in), iterable, false);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);

// Each item goes to the front in turn, so the new items appear in reverse order.
static qn_obj_t deque_extendleft(qn_obj_t self_in, qn_obj_t iterable) {
    extend_from(self_of(self_in), iterable, true);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_extendleft_obj, deque_extendleft);

// Keeps the storage for reuse and wipes every slot, so the collector finds no old items there. The
// count goes up even when the deque was already empty.
static qn_obj_t deque_clear(qn_obj_t self_in) {
    qn_obj_deque_t *self = self_of(self_in);
    memset(self->items, 0, self->alloc * sizeof(qn_obj_t));
    self->head = 0;
    self->len = 0;
    self->mutations++;
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(deque_clear_obj, deque_clear);

static qn_obj_t deque_copy(qn_obj_t self_in) {
    qn_obj_deque_t *self = self_of(self_in);
    // The copy is shallow and keeps the limit, with None standing for unbounded. The deque itself
    // is the iterable, so make_new reads it through its own iterator.
    qn_obj_t args[2] = {self_in, self->maxlen < 0 ? qn_const_none : QN_OBJ_NEW_SMALL_INT(self->maxlen)};
    return deque_make_new(self->base.type, 2, 0, args);
}
static QN_DEFINE_CONST_FUN_OBJ_1(deque_copy_obj, deque_copy);

static qn_obj_t deque_count(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_deque_t *self = self_of(self_in);
    size_t n = 0;
    for (size_t i = 0; i < self->len; i++) {
        n += qn_obj_equal(*slot(self, i), value);
    }
    return QN_OBJ_NEW_SMALL_INT(n);
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_count_obj, deque_count);

// Accepts just the value to look for, with no start or stop position.
static qn_obj_t deque_index(size_t n_args, const qn_obj_t *args) {
    qn_obj_deque_t *self = self_of(args[0]);
    qn_int_t i = deque_find(self, args[1]);
    if (i < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("value not in deque"));
    }
    return QN_OBJ_NEW_SMALL_INT(i);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(deque_index_obj, 2, 2, deque_index);

static qn_obj_t deque_remove(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_deque_t *self = self_of(self_in);
    qn_int_t i = deque_find(self, value);
    if (i < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("deque.remove(x): x not in deque"));
    }
    delete_at(self, (size_t)i);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(deque_remove_obj, deque_remove);

static qn_obj_t deque_reverse(qn_obj_t self_in) {
    qn_obj_deque_t *self = self_of(self_in);
    // j is one past the right-hand item. With 5 items, positions 0 and 4 are swapped, then 1 and
    // 3, and the middle stays. The length does not change, so mutations is left alone and running
    // iterators continue over the new order.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        qn_obj_t t = *slot(self, i);
        *slot(self, i) = *slot(self, j - 1);
        *slot(self, j - 1) = t;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(deque_reverse_obj, deque_reverse);

// rotate(n=1): n steps to the right (negative: to the left), taking the shorter way round.
static qn_obj_t deque_rotate(size_t n_args, const qn_obj_t *args) {
    qn_obj_deque_t *self = self_of(args[0]);
    qn_int_t n = n_args > 1 ? qn_obj_get_int(args[1]) : 1;
    qn_int_t len = (qn_int_t)self->len;
    // Also keeps the remainder below from dividing by zero on an empty deque.
    if (len <= 1) {
        return qn_const_none;
    }
    // The remainder takes the sign of n, so a negative one is shifted up by len. With 5 items, 7
    // becomes 2 and takes two steps right, while -1 becomes 4 and takes one step left.
    n %= len;
    if (n < 0) {
        n += len;
    }
    if (n <= len / 2) {
        for (qn_int_t i = 0; i < n; i++) {
            // The pop runs before the push, so a full bounded deque has room and drops nothing,
            // and the storage need not grow. Both steps count as mutations, so a running iterator
            // raises afterwards.
            push_left(self, deque_popright(self));
        }
    } else {
        for (qn_int_t i = n; i < len; i++) {
            push_right(self, deque_popleft_item(self));
        }
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(deque_rotate_obj, 1, 2, deque_rotate);

static void deque_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    // Answers loads of maxlen, with None for an unbounded deque. A store or delete has a non-null
    // dest[0] and leaves dest untouched, so the limit cannot be changed after construction.
    if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR_maxlen) {
        qn_int_t maxlen = self_of(self_in)->maxlen;
        dest[0] = maxlen < 0 ? qn_const_none : QN_OBJ_NEW_SMALL_INT(maxlen);
        return;
    }
    if (dest[0] == QN_NULL_OBJ) {
        // Passes other names on to the locals table, which holds the methods.
        dest[1] = QN_MARK_OBJ;
    }
}

static const qn_rom_map_elem_t deque_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_PTR(&deque_append_obj)},
    {QN_ROM_QSTR(QN_QSTR_appendleft), QN_ROM_PTR(&deque_appendleft_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&deque_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_popleft), QN_ROM_PTR(&deque_popleft_obj)},
    {QN_ROM_QSTR(QN_QSTR_extend), QN_ROM_PTR(&deque_extend_obj)},
    {QN_ROM_QSTR(QN_QSTR_extendleft), QN_ROM_PTR(&deque_extendleft_obj)},
    {QN_ROM_QSTR(QN_QSTR_clear), QN_ROM_PTR(&deque_clear_obj)},
    {QN_ROM_QSTR(QN_QSTR_copy), QN_ROM_PTR(&deque_copy_obj)},
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&deque_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&deque_index_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&deque_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_reverse), QN_ROM_PTR(&deque_reverse_obj)},
    {QN_ROM_QSTR(QN_QSTR_rotate), QN_ROM_PTR(&deque_rotate_obj)},
};
static QN_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_deque, QN_QSTR_deque, QN_TYPE_FLAG_NONE, make_new, deque_make_new, print, deque_print,
                         unary_op, deque_unary_op, binary_op, deque_binary_op, attr, deque_attr, subscr, deque_subscr,
                         iter, deque_getiter, locals_dict, &deque_locals_dict);
