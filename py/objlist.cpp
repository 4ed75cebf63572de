// list: growth by doubling, step-1 slice assignment in place, and a stable merge sort that keeps the
// list consistent whatever Python code the comparisons run. Relies on py/runtime.h, py/map.h.
#include <string.h>
#include "py/objlist.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/printguard.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Implements list as an array of item words with a length and a capacity, where slots past the
// length are kept zero. Growth goes through list_reserve, and slice assignment and deletion go
// through list_replace. The array can move whenever the list is resized, so item pointers must be
// read again after a call that may resize it or run Python code. Iteration keeps an index rather
// than a pointer for that reason, and sorting takes the array away from the list until it is done.
static inline qn_obj_list_t *as_list(qn_obj_t o) {
    return (qn_obj_list_t *)QN_OBJ_TO_PTR(o);
}

// Makes room for at least `need` items; new slots are zeroed so that the collector sees no stale words.
static void list_reserve(qn_obj_list_t *self, size_t need, size_t alloc) {
    // need is the hard minimum and alloc the size wished for. The capacity never shrinks here.
    if (need <= self->alloc) {
        return;
    }
    // This also covers a doubled capacity that wrapped around in the caller.
    if (alloc < need) {
        alloc = need;
    }
    // The result is not used: the call is there to check that this many items have a byte size
    // that can be represented.
    qn_seq_words_bytes(alloc, 1);
    qn_obj_t *items = m_renew(qn_obj_t, self->items, self->alloc, alloc);
    memset(items + self->alloc, 0, (alloc - self->alloc) * sizeof(qn_obj_t));
    // The fields change only once the new array exists, so a failed allocation leaves the list as
    // it was.
    self->items = items;
    self->alloc = alloc;
}

void qn_obj_list_init(qn_obj_list_t *o, size_t n) {
    o->base.type = &qn_type_list;
    // A capacity of at least 4 gives short lists room to grow before the first reallocation.
    o->alloc = n < 4 ? 4 : n;
    o->len = n;
    o->items = m_new0(qn_obj_t, o->alloc);
}

qn_obj_t qn_obj_new_list(size_t n, const qn_obj_t *items) {
    qn_seq_words_bytes(n, 1);
    qn_obj_list_t *o = qn_obj_malloc(qn_obj_list_t, &qn_type_list);
    // The fields are cleared before qn_obj_list_init allocates the array, so a collection at that
    // point does not follow leftover words in the new object.
    o->items = nullptr;
    o->alloc = 0;
    o->len = 0;
    qn_obj_list_init(o, n);
    // With null items the list has n null slots, and the caller has to fill them before Python
    // code can see them.
    if (items != nullptr && n != 0) {
        memcpy(o->items, items, n * sizeof(qn_obj_t));
    }
    return QN_OBJ_FROM_PTR(o);
}

// The array still belongs to the list, and the pointer goes stale as soon as the list is resized.
void qn_obj_list_get(qn_obj_t self_in, size_t *len, qn_obj_t **items) {
    qn_obj_list_t *self = as_list(self_in);
    *len = self->len;
    *items = self->items;
}

void qn_obj_list_set_len(qn_obj_t self_in, size_t len) {
    qn_obj_list_t *self = as_list(self_in);
    // This can only shorten: a larger len is ignored. The capacity stays, and the dropped slots
    // are zeroed so that they keep nothing alive.
    if (len < self->len) {
        memset(self->items + len, 0, (self->len - len) * sizeof(qn_obj_t));
        self->len = len;
    }
}

void qn_obj_list_store(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_list_t *self = as_list(self_in);
    self->items[qn_seq_item_index(&qn_type_list, self->len, index)] = value;
}

qn_obj_t qn_obj_list_append(qn_obj_t self_in, qn_obj_t arg) {
    qn_obj_list_t *self = as_list(self_in);
    if (self->len >= self->alloc) {
        // Doubling keeps the average cost of an append constant. A capacity of 0 occurs when
        // Python code appends to a list that is being sorted.
        list_reserve(self, self->len + 1, self->alloc ? self->alloc * 2 : 4);
    }
    self->items[self->len++] = arg;
    return qn_const_none;
}

qn_obj_t qn_obj_list_extend(qn_obj_t self_in, qn_obj_t iterable) {
    qn_obj_list_t *self = as_list(self_in);
    if (qn_obj_is_type(iterable, &qn_type_list)) {
        qn_obj_list_t *other = as_list(iterable);
        size_t n = other->len;  // read first: other may be self
        size_t need = self->len + n;
        // An unsigned sum smaller than one of its parts has wrapped around.
        if (need < n) {
            m_malloc_fail(SIZE_MAX);
        }
        if (need > self->alloc) {
            list_reserve(self, need, need + 4);
        }
        // other->items is read after the reserve because, when a list extends itself, its array
        // may just have moved. The copy of n old items starts at the old end, so [1, 2] becomes
        // [1, 2, 1, 2] without overlap.
        memcpy(self->items + self->len, other->items, n * sizeof(qn_obj_t));
        self->len = need;
        return qn_const_none;
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(iterable, &iter_buf);
    qn_obj_t item;
    // Items go in one at a time, because the iterator may run Python code that changes this list.
    // If it raises, the items added so far stay.
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        qn_obj_list_append(self_in, item);
    }
    return qn_const_none;
}

void qn_obj_list_insert(qn_obj_t self_in, qn_int_t index, qn_obj_t value) {
    qn_obj_list_t *self = as_list(self_in);
    qn_int_t len = (qn_int_t)self->len;
    // An index out of range is moved to the nearest end instead of raising: with 3 items, -1 means
    // 2, -9 means 0 and 9 means 3.
    if (index < 0) {
        index += len;
        if (index < 0) {
            index = 0;
        }
    } else if (index > len) {
        index = len;
    }
    // Appending a placeholder does the growing. len still holds the old length, so the move below
    // shifts only real items and overwrites the placeholder. Inserting x at 1 in [a, b, c] goes
    // through [a, b, c, None] and [a, b, b, c] to [a, x, b, c].
    qn_obj_list_append(self_in, qn_const_none);
    memmove(self->items + index + 1, self->items + index, (size_t)(len - index) * sizeof(qn_obj_t));
    self->items[index] = value;
}

qn_obj_t qn_obj_list_pop(qn_obj_t self_in, size_t index) {
    qn_obj_list_t *self = as_list(self_in);
    if (self->len == 0) {
        qn_raise_msg_varg(&qn_type_IndexError, QN_ERROR_TEXT("pop from empty %q"), (qstr)QN_QSTR_list);
    }
    // The index is unsigned, so negative Python indexes must be resolved before the call.
    if (index >= self->len) {
        qn_raise_msg_varg(&qn_type_IndexError, QN_ERROR_TEXT("%q index out of range"), (qstr)QN_QSTR_list);
    }
    qn_obj_t item = self->items[index];
    self->len--;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(qn_obj_t));
    // The freed slot is cleared so that the collector does not keep the last item alive through
    // it.
    self->items[self->len] = QN_NULL_OBJ;
    // The array is halved once less than half of it is used. The test also proves that the items
    // fit: with a capacity of 5 it needs a length of 2 or less, and 5 / 2 leaves 2 slots.
    if (self->alloc > 4 && self->alloc > 2 * self->len) {
        self->items = m_renew(qn_obj_t, self->items, self->alloc, self->alloc / 2);
        self->alloc /= 2;
    }
    return item;
}

qn_obj_t qn_obj_list_remove(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_t args[2] = {self_in, value};
    // An __eq__ run by the search may shorten the list. qn_obj_list_pop compares the index with
    // the current length again, so a stale one raises.
    size_t index = (size_t)QN_OBJ_SMALL_INT_VALUE(qn_seq_index(&qn_type_list, 2, args));
    qn_obj_list_pop(self_in, index);
    return qn_const_none;
}

// Replaces items [start, stop) by n items; the caller guarantees that `items` does not point into self.
static void list_replace(qn_obj_list_t *self, size_t start, size_t stop, size_t n, const qn_obj_t *items) {
    // This needs start <= stop <= len. Replacing [1, 3) of 5 items by 3 items gives a new length
    // of 6 and moves the last 2 items from index 3 to 4.
    size_t removed = stop - start;
    size_t new_len = self->len - removed + n;
    if (new_len < n) {
        m_malloc_fail(SIZE_MAX);
    }
    list_reserve(self, new_len, new_len);
    // The tail has to move before the new items are copied in, or a longer replacement would
    // overwrite it.
    memmove(self->items + start + n, self->items + stop, (self->len - stop) * sizeof(qn_obj_t));
    if (n != 0) {
        memcpy(self->items + start, items, n * sizeof(qn_obj_t));
    }
    // When the list gets shorter, the old end still holds copies of moved items, which are zeroed
    // here.
    if (new_len < self->len) {
        memset(self->items + new_len, 0, (self->len - new_len) * sizeof(qn_obj_t));
    }
    self->len = new_len;
}

static qn_obj_t list_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args);

// del self[slice] or self[slice] = value for a slice whose step is not 1: the value must have exactly as
// many items as the slice picks. It is read first (it may be this list, or code that resizes it), then
// the slice is measured against the list as it then stands.
static void list_assign_extended(qn_obj_list_t *self, qn_obj_t index, qn_obj_t value) {
    qn_seq_slice_t s;
    if (value == QN_NULL_OBJ) {
        qn_seq_slice_indices(index, self->len, &s);
        size_t new_len = qn_seq_delete_extended_slice((byte *)self->items, self->len, sizeof(qn_obj_t), &s);
        memset(self->items + new_len, 0, (self->len - new_len) * sizeof(qn_obj_t));  // no stale references
        self->len = new_len;
        return;
    }
    qn_obj_t source = list_make_new(&qn_type_list, 1, 0, &value);
    size_t n;
    qn_obj_t *items;
    qn_obj_get_array(source, &n, &items);
    qn_seq_slice_indices(index, self->len, &s);
    if (n != s.count) {
        qn_raise_msg_varg(&qn_type_ValueError,
                          QN_ERROR_TEXT("attempt to assign sequence of size %d to extended slice of size %d"), (int)n,
                          (int)s.count);
    }
    for (size_t i = 0; i < n; i++) {
        self->items[s.start + (qn_int_t)i * s.step] = items[i];
    }
}

static qn_obj_t list_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_list_t *self = as_list(self_in);
    if (!qn_obj_is_type(index, &qn_type_slice)) {
        size_t i = qn_seq_item_index(&qn_type_list, self->len, index);
        if (value == QN_MARK_OBJ) {
            return self->items[i];
        }
        if (value == QN_NULL_OBJ) {
            qn_obj_list_pop(self_in, i);
        } else {
            self->items[i] = value;
        }
        return qn_const_none;
    }
    qn_seq_slice_t s;
    qn_seq_slice_indices(index, self->len, &s);
    if (value == QN_MARK_OBJ) {
        if (s.step == 1) {
            return qn_obj_new_list(s.count, self->items + s.start);
        }
        qn_obj_t res = qn_obj_new_list(s.count, nullptr);
        for (size_t i = 0; i < s.count; ++i) {
            as_list(res)->items[i] = self->items[s.start + (qn_int_t)i * s.step];
        }
        return res;
    }
    if (s.step != 1) {
        list_assign_extended(self, index, value);
        return qn_const_none;
    }
    size_t start = (size_t)s.start;
    size_t stop = s.stop < s.start ? start : (size_t)s.stop;
    if (value == QN_NULL_OBJ) {
        list_replace(self, start, stop, 0, nullptr);
        return qn_const_none;
    }
    // The source may be any iterable, and may be this very list: take a private array of it first.
    qn_obj_t source = value;
    if (source == self_in || !(qn_obj_is_type(source, &qn_type_list) || qn_obj_is_type(source, &qn_type_tuple))) {
        source = list_make_new(&qn_type_list, 1, 0, &value);
    }
    size_t n;
    qn_obj_t *items;
    qn_obj_get_array(source, &n, &items);
    // Making the array may have run Python code that resized this list.
    if (stop > self->len) {
        stop = self->len;
    }
    if (start > stop) {
        start = stop;
    }
    list_replace(self, start, stop, n, items);
    return qn_const_none;
}

static void list_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_list_t *self = as_list(o);
    bool json = kind == PRINT_JSON;
    qn_print_guard_t guard;
    if (!qn_print_guard_enter(&guard, o)) {
        qn_print_str(print, "[...]");
        return;
    }
    qn_print_str(print, "[");
    for (size_t i = 0; i < self->len; ++i) {  // a Python __repr__ may resize the list: re-read len
        if (i > 0) {
            qn_print_str(print, ", ");
        }
        qn_obj_print_helper(print, self->items[i], json ? PRINT_JSON : PRINT_REPR);
    }
    qn_print_str(print, "]");
    qn_print_guard_leave();
}

static qn_obj_t list_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 1 && (qn_obj_is_type(args[0], &qn_type_list) || qn_obj_is_type(args[0], &qn_type_tuple))) {
        size_t n;
        qn_obj_t *items;
        qn_obj_get_array(args[0], &n, &items);
        return qn_obj_new_list(n, items);
    }
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    if (n_args == 1) {
        qn_obj_list_extend(list, args[0]);
    }
    return list;
}

static qn_obj_t list_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_list_t *self = as_list(self_in);
    return qn_seq_mutable_unary_op(op, self->len);
}

// Repeats the first len items of self n times into dest, which has room for len * n.
static void fill_repeated(qn_obj_t *dest, const qn_obj_t *src, size_t len, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // In an in-place repeat dest and src are the same array, so the first round copies the
        // block onto itself. memmove permits that, while memcpy does not.
        memmove(dest + i * len, src, len * sizeof(qn_obj_t));
    }
}

static qn_obj_t list_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_list_t *self = as_list(lhs);
    switch (op) {
        case QN_BINARY_OP_ADD: {
            if (!qn_obj_is_type(rhs, &qn_type_list)) {
                return QN_NULL_OBJ;
            }
            qn_obj_list_t *other = as_list(rhs);
            size_t len = self->len + other->len;
            if (len < self->len) {
                m_malloc_fail(SIZE_MAX);
            }
            qn_obj_t res = qn_obj_new_list(len, nullptr);
            memcpy(as_list(res)->items, self->items, self->len * sizeof(qn_obj_t));
            memcpy(as_list(res)->items + self->len, other->items, other->len * sizeof(qn_obj_t));
            return res;
        }
        case QN_BINARY_OP_INPLACE_ADD:
            qn_obj_list_extend(lhs, rhs);
            return lhs;
        case QN_BINARY_OP_MULTIPLY:
        case QN_BINARY_OP_REVERSE_MULTIPLY:
        case QN_BINARY_OP_INPLACE_MULTIPLY: {
            qn_obj_t count_obj = qn_obj_index_maybe(rhs);
            if (count_obj == QN_NULL_OBJ) {
                return QN_NULL_OBJ;
            }
            qn_int_t n = qn_obj_get_int(count_obj);
            size_t count = n < 0 ? 0 : (size_t)n;
            size_t len = self->len;
            size_t total = qn_seq_words_bytes(len, count) / sizeof(qn_obj_t);
            if (op != QN_BINARY_OP_INPLACE_MULTIPLY) {
                qn_obj_t res = qn_obj_new_list(total, nullptr);
                fill_repeated(as_list(res)->items, self->items, len, count);
                return res;
            }
            if (total > len) {
                list_reserve(self, total, total);
            }
            fill_repeated(self->items, self->items, len, count);
            qn_obj_list_set_len(lhs, total);
            self->len = total;
            return lhs;
        }
        case QN_BINARY_OP_EQUAL:
            if (!qn_obj_is_type(rhs, &qn_type_list)) {
                return qn_const_false;
            }
            return qn_obj_new_bool(qn_seq_cmp(op, lhs, rhs));
        case QN_BINARY_OP_LESS:
        case QN_BINARY_OP_LESS_EQUAL:
        case QN_BINARY_OP_MORE:
        case QN_BINARY_OP_MORE_EQUAL:
            if (!qn_obj_is_type(rhs, &qn_type_list)) {
                return QN_NULL_OBJ;
            }
            return qn_obj_new_bool(qn_seq_cmp(op, lhs, rhs));
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(qn_seq_find(lhs, rhs, 0, SIZE_MAX) >= 0);
        default:
            return QN_NULL_OBJ;
    }
}

// ---- iterator: index based, so a list that changes size while iterated is read safely ----

typedef struct _qn_obj_list_it_t {
    qn_obj_base_t base;
    qn_obj_list_t *list;
    size_t cur;
} qn_obj_list_it_t;
static_assert(sizeof(qn_obj_list_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");

static qn_obj_t list_it_iternext(qn_obj_t self_in) {
    qn_obj_list_it_t *self = (qn_obj_list_it_t *)QN_OBJ_TO_PTR(self_in);
    // The length is read at every step, so a list that shrank ends the loop and items appended
    // during the loop are still visited.
    if (self->cur >= self->list->len) {
        return QN_NULL_OBJ;
    }
    return self->list->items[self->cur++];
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_list_it, QN_QSTR_list_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)list_it_iternext);

static qn_obj_t list_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    // With a caller's buffer the iterator needs no allocation, but it is then valid only as long
    // as that buffer.
    qn_obj_list_it_t *it = iter_buf != nullptr ? (qn_obj_list_it_t *)iter_buf : m_new_obj(qn_obj_list_it_t);
    it->base.type = &qn_type_list_it;
    it->list = as_list(o);
    it->cur = 0;
    return QN_OBJ_FROM_PTR(it);
}

// ---- sort ----

// The array being sorted is detached from the list, so Python code run by comparisons sees an empty
// list and cannot free or move the array. With a key function the array holds (key, item) records,
// each key computed once; otherwise a record is the item alone. A merge moves one run into `tmp`;
// until the merge ends, the tmp records [ti, tn) are the ones missing from records [out, out + tn - ti),
// which is what an exception handler puts back. The cursors are volatile because they are read after a
// non-local return.
typedef struct _sort_state_t {
    qn_obj_t *recs;
    qn_obj_t *tmp;
    size_t stride;  // words per record: 1 (item) or 2 (key, item)
    bool reverse;
    volatile bool merging;
    volatile size_t ti;
    volatile size_t tn;
    volatile size_t out;
} sort_state_t;

static inline bool is_exact_str(qn_obj_t o) {
    return qn_obj_is_qstr(o) || qn_obj_is_type(o, &qn_type_str);
}

static bool sort_less_other(qn_obj_t a, qn_obj_t b);

// a < b, as the operator answers it, with the keys sorts mostly see compared here: small ints inline, exact
// str (UTF-8 orders by code point byte by byte) and exact tuples (the first unequal items decide, else
// length) in the call below.
static inline bool sort_less(qn_obj_t a, qn_obj_t b) {
    if (qn_obj_is_small_int(a) && qn_obj_is_small_int(b)) {
        return QN_OBJ_SMALL_INT_VALUE(a) < QN_OBJ_SMALL_INT_VALUE(b);
    }
    return sort_less_other(a, b);
}

__attribute__((noinline)) static bool sort_less_other(qn_obj_t a, qn_obj_t b) {
    if (is_exact_str(a) && is_exact_str(b)) {
        size_t la, lb;
        const char *da = qn_obj_str_get_data(a, &la);
        const char *db = qn_obj_str_get_data(b, &lb);
        int c = memcmp(da, db, la < lb ? la : lb);
        return c < 0 || (c == 0 && la < lb);
    }
    if (qn_obj_is_type(a, &qn_type_tuple) && qn_obj_is_type(b, &qn_type_tuple)) {
        qn_cstack_check();  // nested tuples recurse
        const qn_obj_tuple_t *ta = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(a);
        const qn_obj_tuple_t *tb = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(b);
        for (size_t i = 0; i < ta->len && i < tb->len; i++) {
            if (!qn_obj_equal(ta->items[i], tb->items[i])) {
                return sort_less(ta->items[i], tb->items[i]);
            }
        }
        return ta->len < tb->len;
    }
    return qn_obj_is_true(qn_binary_op(QN_BINARY_OP_LESS, a, b));
}

// True when record a must come strictly before record b; equal keys keep their order, in both directions.
static inline bool sort_before(const sort_state_t *st, const qn_obj_t *a, const qn_obj_t *b) {
    return st->reverse ? sort_less(*b, *a) : sort_less(*a, *b);
}

// Records are W words (1 or 2): fixed-size copies that compile to word moves.
template <size_t W>
static inline void rec_copy(qn_obj_t *to, const qn_obj_t *from) {
    for (size_t k = 0; k < W; ++k) {
        to[k] = from[k];
    }
}

template <size_t W>
static void sort_range(sort_state_t *st, size_t lo, size_t hi) {
    qn_cstack_check();
    qn_obj_t *recs = st->recs;
    size_t n = hi - lo;
    if (n <= 8) {
        // Insertion by adjacent swaps: the array is a full permutation at every step.
        for (size_t i = lo + 1; i < hi; ++i) {
            for (size_t j = i; j > lo && sort_before(st, recs + j * W, recs + (j - 1) * W); --j) {
                qn_obj_t t[W];
                rec_copy<W>(t, recs + j * W);
                rec_copy<W>(recs + j * W, recs + (j - 1) * W);
                rec_copy<W>(recs + (j - 1) * W, t);
            }
        }
        return;
    }
    size_t mid = lo + n / 2;
    sort_range<W>(st, lo, mid);
    sort_range<W>(st, mid, hi);
    if (!sort_before(st, recs + mid * W, recs + (mid - 1) * W)) {
        return;  // the runs are already in order
    }
    size_t left = mid - lo;
    memcpy(st->tmp, recs + lo * W, left * W * sizeof(qn_obj_t));
    st->ti = 0;
    st->tn = left;
    st->out = lo;
    st->merging = true;
    size_t ri = mid;
    while (st->ti < left && ri < hi) {
        const qn_obj_t *l = st->tmp + st->ti * W;
        const qn_obj_t *r = recs + ri * W;
        if (sort_before(st, r, l)) {
            rec_copy<W>(recs + st->out * W, r);
            ++ri;
        } else {
            rec_copy<W>(recs + st->out * W, l);
            st->ti = st->ti + 1;
        }
        st->out = st->out + 1;
    }
    memcpy(recs + st->out * W, st->tmp + st->ti * W, (left - st->ti) * W * sizeof(qn_obj_t));
    st->merging = false;
}

static void sort_restore(qn_obj_list_t *self, qn_obj_t *items, size_t len, size_t alloc) {
    if (self->items != nullptr) {
        m_del(qn_obj_t, self->items, self->alloc);  // what Python code added while the array was away
    }
    self->items = items;
    self->len = len;
    self->alloc = alloc;
}

// Copies the items of the (key, item) records back into the list's own array, in their sorted order.
static void sort_undecorate(const sort_state_t *st, qn_obj_t *items, size_t len) {
    if (st->stride == 2) {
        for (size_t i = 0; i < len; ++i) {
            items[i] = st->recs[2 * i + 1];
        }
    }
}

// Sorts the detached array `items` of `len` objects; raises what a key or comparison raises, with the
// array holding every item (sorted up to the failure when the failure came from a comparison).
static void sort_items(qn_obj_t *items, size_t len, qn_obj_t key_fn, bool reverse) {
    sort_state_t st;
    st.stride = key_fn != QN_NULL_OBJ ? 2 : 1;
    st.reverse = reverse;
    st.merging = false;
    st.recs = items;
    if (st.stride == 2) {
        st.recs = m_new0(qn_obj_t, 2 * len);
        for (size_t i = 0; i < len; ++i) {
            st.recs[2 * i + 1] = items[i];
        }
        for (size_t i = 0; i < len; ++i) {  // a raising key leaves the items where they were
            st.recs[2 * i] = qn_call_function_1(key_fn, items[i]);
        }
    }
    size_t tmp_words = len > 8 ? len / 2 * st.stride : 0;  // short ranges sort in place without merging
    st.tmp = tmp_words ? m_new(qn_obj_t, tmp_words) : nullptr;

    nlr_buf_t nlr;
    bool failed = nlr_push(&nlr) != 0;
    if (!failed) {
        if (st.stride == 2) {
            sort_range<2>(&st, 0, len);
        } else {
            sort_range<1>(&st, 0, len);
        }
        nlr_pop();
    } else if (st.merging) {
        memcpy(st.recs + st.out * st.stride, st.tmp + st.ti * st.stride,
               (st.tn - st.ti) * st.stride * sizeof(qn_obj_t));
    }
    sort_undecorate(&st, items, len);
    if (st.tmp != nullptr) {
        m_del(qn_obj_t, st.tmp, tmp_words);
    }
    if (st.recs != items) {
        m_del(qn_obj_t, st.recs, 2 * len);
    }
    if (failed) {
        nlr_jump(nlr.ret_val);
    }
}

qn_obj_t qn_obj_list_sort(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    qn_arg_check_num(n_args, 0, 1, 1, false);
    enum { ARG_key, ARG_reverse };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_key, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_NULL_OBJ}},
        {QN_QSTR_reverse, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(0, nullptr, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t key_fn = vals[ARG_key].u_obj == qn_const_none ? QN_NULL_OBJ : vals[ARG_key].u_obj;
    bool reverse = vals[ARG_reverse].u_bool;
    qn_obj_list_t *self = as_list(args[0]);
    size_t len = self->len;
    if (len == 0 || (len == 1 && key_fn == QN_NULL_OBJ)) {
        return qn_const_none;  // a single item still has its key computed, for the key's errors
    }
    size_t alloc = self->alloc;
    qn_obj_t *items = self->items;
    self->items = nullptr;
    self->len = 0;
    self->alloc = 0;

    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        sort_items(items, len, key_fn, reverse);
        nlr_pop();
    } else {
        sort_restore(self, items, len, alloc);
        nlr_jump(nlr.ret_val);
    }
    bool modified = self->items != nullptr || self->len != 0;
    sort_restore(self, items, len, alloc);
    if (modified) {
        qn_raise_ValueError(QN_ERROR_TEXT("list modified during sort"));
    }
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_obj_list_sort_obj, 1, qn_obj_list_sort);

// ---- methods ----

static qn_obj_t list_append(qn_obj_t self_in, qn_obj_t arg) {
    return qn_obj_list_append(self_in, arg);
}
static QN_DEFINE_CONST_FUN_OBJ_2(list_append_obj, list_append);

static qn_obj_t list_extend(qn_obj_t self_in, qn_obj_t arg) {
    return qn_obj_list_extend(self_in, arg);
}
static QN_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);

static qn_obj_t list_clear(qn_obj_t self_in) {
    qn_obj_list_t *self = as_list(self_in);
    self->len = 0;
    self->items = m_renew(qn_obj_t, self->items, self->alloc, 4);
    self->alloc = 4;
    // Shrinking keeps the first four old words, so they are wiped to release the items.
    memset(self->items, 0, 4 * sizeof(qn_obj_t));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);

static qn_obj_t list_copy(qn_obj_t self_in) {
    return qn_obj_new_list(as_list(self_in)->len, as_list(self_in)->items);
}
static QN_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);

static qn_obj_t list_count(qn_obj_t self_in, qn_obj_t value) {
    return qn_seq_count(self_in, value);
}
static QN_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);

static qn_obj_t list_index(size_t n_args, const qn_obj_t *args) {
    return qn_seq_index(&qn_type_list, n_args, args);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);

static qn_obj_t list_insert(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_list_insert(self_in, qn_obj_get_int(index), value);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);

static qn_obj_t list_pop(size_t n_args, const qn_obj_t *args) {
    qn_obj_list_t *self = as_list(args[0]);
    // Without an argument the index is -1, which is resolved against the length like any Python
    // index and so means the last item.
    qn_obj_t index = n_args > 1 ? args[1] : QN_OBJ_NEW_SMALL_INT(-1);
    return qn_obj_list_pop(args[0], qn_seq_item_index(&qn_type_list, self->len, index));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);

static qn_obj_t list_remove(qn_obj_t self_in, qn_obj_t value) {
    return qn_obj_list_remove(self_in, value);
}
static QN_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, list_remove);

static qn_obj_t list_reverse(qn_obj_t self_in) {
    qn_obj_list_t *self = as_list(self_in);
    // j stays one past the right-hand item, so it never drops below 0 for an empty list. With 3
    // items, 0 and 2 are swapped and the middle one stays.
    for (size_t i = 0, j = self->len; i + 1 < j; ++i, --j) {
        qn_obj_t t = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = t;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

static const qn_rom_map_elem_t list_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_PTR(&list_append_obj)},
    {QN_ROM_QSTR(QN_QSTR_clear), QN_ROM_PTR(&list_clear_obj)},
    {QN_ROM_QSTR(QN_QSTR_copy), QN_ROM_PTR(&list_copy_obj)},
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&list_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_extend), QN_ROM_PTR(&list_extend_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&list_index_obj)},
    {QN_ROM_QSTR(QN_QSTR_insert), QN_ROM_PTR(&list_insert_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&list_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&list_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_reverse), QN_ROM_PTR(&list_reverse_obj)},
    {QN_ROM_QSTR(QN_QSTR_sort), QN_ROM_PTR(&qn_obj_list_sort_obj)},
};
static QN_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

// The iter slot holds a function that makes an iterator. In qn_type_list_it the same slot holds
// the next function, which its QN_TYPE_FLAG_ITER_NEXT flag marks.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_list, QN_QSTR_list, QN_TYPE_FLAG_JSON, make_new, list_make_new, print, list_print,
                         unary_op, list_unary_op, binary_op, list_binary_op, subscr, list_subscr, iter,
                         (const void *)list_getiter, locals_dict, &list_locals_dict);
