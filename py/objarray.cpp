// array.array and the `array` module: construction, item codec by type code, indexing and slicing,
// concatenation, comparison, methods and the read-write buffer. Relies on py/objarray.h, py/objtuple.h
// (slice bounds), py/objint.h (64-bit items) and py/runtime.h.
#include "py/objarray.h"
#include <string.h>
#include "py/map.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------------------------------
// The item codec. 'l' and 'L' are the board's 32-bit longs.

size_t qn_array_itemsize(int typecode) {
    // The result also serves as the validity test for a type code: typecode_of accepts a code only
    // when its size here is not 0. A new code therefore needs an entry here as well as in
    // qn_array_get_item, the store path and the module's typecodes string.
    switch (typecode) {
        case 'b':
        case 'B':
            return 1;
        case 'h':
        case 'H':
            return 2;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            return 4;
        case 'q':
        case 'Q':
        case 'd':
            return 8;
        default:
            // Zero means "no such code". It must not reach an array's itemsize, because bytes_for
            // and append_bytes divide by that field.
            return 0;
    }
}

// Builds a fresh object from the raw bytes of one item. The index counts items, not bytes. The
// code must already be validated, since anything not listed falls through to the double case.
qn_obj_t qn_array_get_item(int typecode, const void *p, size_t index) {
    const byte *at = (const byte *)p + index * qn_array_itemsize(typecode);
    // Items need not be aligned (a memoryview may start anywhere in a buffer), hence the copies.
#define LOAD(type) ([&] { type v; memcpy(&v, at, sizeof(v)); return v; }())
    switch (typecode) {
        case 'b':
            return QN_OBJ_NEW_SMALL_INT(LOAD(int8_t));
        case 'B':
            // A single byte has no alignment, so it can be read directly without LOAD.
            return QN_OBJ_NEW_SMALL_INT(*at);
        case 'h':
            return QN_OBJ_NEW_SMALL_INT(LOAD(int16_t));
        case 'H':
            return QN_OBJ_NEW_SMALL_INT(LOAD(uint16_t));
        case 'i':
        case 'l':
            // From 32 bits up the value may be too wide for a small int on a 32-bit board, so
            // these cases go through the constructors that can make a larger integer object.
            return qn_obj_new_int(LOAD(int32_t));
        case 'I':
        case 'L':
            return qn_obj_new_int_from_uint(LOAD(uint32_t));
        case 'q':
            return qn_obj_new_int_from_ll(LOAD(int64_t));
        case 'Q':
            return qn_obj_new_int_from_ull(LOAD(uint64_t));
        case 'f':
            return qn_obj_new_float(LOAD(float));
        default:  // 'd'
            return qn_obj_new_float((qn_float_t)LOAD(double));
    }
#undef LOAD
}

// Shared by both range checks in array_int_value, so that a store through a view gives the same
// ValueError for 64-bit items as for narrower ones.
QN_NORETURN static void invalid_for_view(int typecode) {
    qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("memoryview: invalid value for format '%c'"), typecode);
}

// The value of an integer item as 64 bits, checked against the type code's range.
static uint64_t array_int_value(int typecode, qn_obj_t value, bool as_view) {
    // The argument is turned into an integer object first, because the small-int tests and the
    // byte conversion below work on that object.
    value = qn_obj_int_arg(value);
    // Relies on ASCII order, where 'a' to 'z' come after 'A' to 'Z'. The float codes are
    // lower-case too, but qn_array_set_item handles them before calling this.
    bool is_signed = typecode >= 'a';  // lower-case codes are signed
    size_t size = qn_array_itemsize(typecode);
    // A small int skips this comparison; only larger integer objects are compared with the 64-bit
    // limits, which may themselves need integer objects to hold them.
    if (as_view && size == 8 && !qn_obj_is_small_int(value)) {
        // A view's store refuses what does not fit with ValueError, also for 64-bit items.
        qn_obj_t lo = is_signed ? qn_obj_new_int_from_ll(INT64_MIN) : QN_OBJ_NEW_SMALL_INT(0);
        qn_obj_t hi = is_signed ? qn_obj_new_int_from_ll(INT64_MAX) : qn_obj_new_int_from_ull(UINT64_MAX);
        if (qn_binary_op(QN_BINARY_OP_LESS, value, lo) == qn_const_true ||
            qn_binary_op(QN_BINARY_OP_MORE, value, hi) == qn_const_true) {
            invalid_for_view(typecode);
        }
    }
    // Eight-byte items return here because the limit formulas further down would shift by 64 for
    // 'Q', which is undefined for a 64-bit type. The limits for narrower items all fit in an
    // int64_t.
    if (size == 8) {
        uint64_t v;
        qn_obj_int_to_bytes(value, 8, (byte *)&v, false, is_signed, true);  // little-endian host
        return v;
    }
    int64_t v;
    if (qn_obj_is_small_int(value)) {
        v = QN_OBJ_SMALL_INT_VALUE(value);
    } else {
        // Converted as signed even for an unsigned code, so that a negative number stays negative
        // in v and then fails the test against a lower limit of 0.
        qn_obj_int_to_bytes(value, 8, (byte *)&v, false, true, true);
    }
    // Limits follow from the item width. For 'b', size 1 gives -(1 << 7) = -128 to (1 << 7) - 1 =
    // 127; for 'H', size 2 gives 0 to (1 << 16) - 1 = 65535.
    int64_t lo = is_signed ? -((int64_t)1 << (size * 8 - 1)) : 0;
    int64_t hi = is_signed ? ((int64_t)1 << (size * 8 - 1)) - 1 : ((int64_t)1 << (size * 8)) - 1;
    if (v < lo || v > hi) {
        if (as_view) {
            invalid_for_view(typecode);
        }
        qn_raise_msg_varg(&qn_type_OverflowError, QN_ERROR_TEXT("value out of range for type code '%c'"), typecode);
    }
    // The cast keeps the two's complement bits, so -2 stored as 'h' becomes ...FFFE and the
    // caller's two low bytes, FE FF, are the right item.
    return (uint64_t)v;
}

// Converts and checks the value before writing any byte, so a value that raises leaves the old
// item in place. as_view only selects the kind of range error: ValueError for a view, otherwise
// OverflowError. The array code in this file leaves it at its default.
void qn_array_set_item(int typecode, void *p, size_t index, qn_obj_t value, bool as_view) {
    size_t size = qn_array_itemsize(typecode);
    byte *at = (byte *)p + index * size;
    if (typecode == 'f' || typecode == 'd') {
        qn_float_t f = qn_obj_get_float(value);
        if (typecode == 'f') {
            // Copies sizeof(qn_float_t) bytes, which matches the 4-byte item as long as qn_float_t
            // is a 4-byte float. The 'd' branch widens explicitly instead.
            memcpy(at, &f, sizeof(f));
        } else {
            double d = f;
            memcpy(at, &d, sizeof(d));
        }
        return;
    }
    uint64_t v = array_int_value(typecode, value, as_view);
    memcpy(at, &v, size);  // the low bytes, on the little-endian host
}

// ---------------------------------------------------------------------------------------------------
// Storage.

static qn_obj_array_t *self_of(qn_obj_t o) {
    return (qn_obj_array_t *)QN_OBJ_TO_PTR(o);
}

static inline bool is_array(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_array);
}

// Converts an item count to bytes and is the common overflow check for sizes. It needs a nonzero
// itemsize, so array_new sets that field before calling it.
static size_t bytes_for(const qn_obj_array_t *self, size_t n_items) {
    // Dividing the limit avoids overflowing in the test itself. With a 32-bit size_t and 8-byte
    // items the limit is 2147483647 / 8 = 268435455 items; one more is reported as an allocation
    // failure.
    if (n_items > ((size_t)-1 >> 1) / self->itemsize) {
        m_malloc_fail((size_t)-1);
    }
    return n_items * self->itemsize;
}

// Returns an array whose len already equals the requested length while its items are still unset.
// Each caller must fill them all or lower len, as array_copy_of does.
static qn_obj_array_t *array_new(int typecode, size_t len) {
    qn_obj_array_t *o = qn_obj_malloc(qn_obj_array_t, &qn_type_array);
    o->typecode = (char)typecode;
    o->itemsize = (uint8_t)qn_array_itemsize(typecode);
    o->alloc = len;
    // An empty array still gets a one-byte block, so items points at real storage. alloc stays 0,
    // so the first append goes through ensure_room and grows it.
    o->items = (byte *)m_malloc_helper(bytes_for(o, len) + (len == 0), M_FLAG_RAISE);
    o->len = len;
    return o;
}

// Room for n more items; grows by half again so that appending stays amortised O(1).
static void ensure_room(qn_obj_array_t *self, size_t n) {
    if (self->len + n <= self->alloc) {
        return;
    }
    size_t want = self->len + n;
    // For example, 10 wanted items give 10 + 5 + 4 = 19 slots. The constant 4 keeps tiny arrays
    // from reallocating on nearly every append: the first item of an empty array makes room for 1
    // + 0 + 4 = 5.
    size_t alloc = want + want / 2 + 4;
    // The block may move here, so a pointer obtained from item_ptr before this call must be
    // computed again afterwards.
    self->items = (byte *)m_realloc(self->items, bytes_for(self, alloc));
    self->alloc = alloc;
}

static inline byte *item_ptr(const qn_obj_array_t *self, size_t i) {
    return self->items + i * self->itemsize;
}

static void append_value(qn_obj_array_t *self, qn_obj_t value) {
    ensure_room(self, 1);
    // The item is written one past the current end and len is raised only afterwards. If the value
    // is refused, the array keeps its old length and contents.
    qn_array_set_item(self->typecode, self->items, self->len, value);
    self->len++;
}

static void append_bytes(qn_obj_array_t *self, const byte *data, size_t n_bytes) {
    // Checked before anything changes, so a partial item is never appended: 3 bytes offered to an
    // 'h' array raise ValueError and leave it alone.
    if (n_bytes % self->itemsize != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("bytes length not a multiple of item size"));
    }
    size_t n = n_bytes / self->itemsize;
    ensure_room(self, n);
    memmove(item_ptr(self, self->len), data, n_bytes);  // data may lie in self
    self->len += n;
}

// Appends every item of an iterable. Items are written past the end and counted in only at the end,
// so a value that does not fit leaves the array as it was.
static void append_iterable(qn_obj_array_t *self, qn_obj_t iterable) {
    size_t added = 0;
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(iterable, &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ; added++) {
        // len stays fixed during the loop, so the room asked for is counted from the old end and
        // has to include the items already written there.
        ensure_room(self, added + 1);
        qn_array_set_item(self->typecode, self->items, self->len + added, item);
    }
    self->len += added;
}

// ---------------------------------------------------------------------------------------------------
// Slots.

static int typecode_of(qn_obj_t code) {
    if (!qn_obj_is_str(code)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("array() argument 1 must be a unicode character, not %s"),
                          qn_obj_get_type_str(code));
    }
    GET_STR_DATA_LEN(code, data, len);
    if (len != 1) {
        qn_raise_TypeError(QN_ERROR_TEXT("array() argument 1 must be a unicode character, not str"));
    }
    // A code without a size is unknown. This check is what lets the rest of the array code treat
    // self->typecode and self->itemsize as valid.
    if (qn_array_itemsize(data[0]) == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("bad typecode (must be b, B, h, H, i, I, l, L, q, Q, f or d)"));
    }
    return data[0];
}

// Starts from an empty array and appends the initializer. bytes and bytearray are taken as raw
// memory, so b'\x01\x00' with 'h' gives the single item 1. Anything else, another array included,
// is iterated and converted by value, which is how an array can be changed to a different type
// code.
static qn_obj_t array_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 2, false);
    int typecode = typecode_of(args[0]);
    qn_obj_array_t *self = array_new(typecode, 0);
    if (n_args == 2) {
        qn_obj_t init = args[1];
        if (qn_obj_is_str(init)) {
            qn_raise_msg_varg(&qn_type_TypeError,
                              QN_ERROR_TEXT("cannot use a str to initialize an array with typecode '%c'"), typecode);
        }
        if (qn_obj_is_type(init, &qn_type_bytes) || qn_obj_is_type(init, &qn_type_bytearray)) {
            size_t len;
            const byte *data = qn_obj_str_self_data(init, &len);
            append_bytes(self, data, len);
        } else {
            append_iterable(self, init);
        }
    }
    return QN_OBJ_FROM_PTR(self);
}

// An empty array prints as array('b') with no list part, otherwise as array('b', [1, 2]). Either
// text has the form of a call that the constructor takes.
static void array_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_obj_array_t *self = self_of(self_in);
    qn_printf(print, "array('%c'", self->typecode);
    if (self->len != 0) {
        qn_print_str(print, ", [");
        for (size_t i = 0; i < self->len; i++) {
            if (i != 0) {
                qn_print_str(print, ", ");
            }
            qn_obj_print_helper(print, qn_array_get_item(self->typecode, self->items, i), PRINT_REPR);
        }
        qn_print_str(print, "]");
    }
    qn_print_str(print, ")");
}

static qn_obj_t array_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_array_t *self = self_of(self_in);
    return qn_seq_mutable_unary_op(op, self->len);
}

// Copies src and leaves space for extra more items, so that the append following it in an addition
// fits without reallocating.
static qn_obj_array_t *array_copy_of(const qn_obj_array_t *src, size_t extra) {
    qn_obj_array_t *o = array_new(src->typecode, src->len + extra);
    memcpy(o->items, src->items, bytes_for(src, src->len));
    // array_new set len to the full capacity; setting it back turns the extra slots into spare
    // room instead of unset items.
    o->len = src->len;
    return o;
}

QN_NORETURN static void not_same_kind(void) {
    qn_raise_TypeError(QN_ERROR_TEXT("can only extend with array of same kind"));
}

static qn_obj_t array_repeat(const qn_obj_array_t *self, qn_obj_t count) {
    qn_int_t n = qn_obj_get_int(count);
    // A negative count gives an empty array, as zero does. An empty source is also reduced to zero
    // rounds, so a huge count does not loop over nothing.
    n = n < 0 || self->len == 0 ? 0 : n;
    // Guards the product len * n before it is computed below; the inner 1 avoids dividing by zero
    // for an empty array. The step from items to bytes is checked separately by bytes_for.
    if ((size_t)n > ((size_t)-1 >> 1) / (self->len == 0 ? 1 : self->len)) {
        m_malloc_fail((size_t)-1);
    }
    qn_obj_array_t *o = array_new(self->typecode, self->len * (size_t)n);
    size_t block = bytes_for(self, self->len);
    for (qn_int_t i = 0; i < n; i++) {
        memcpy(o->items + (size_t)i * block, self->items, block);
    }
    return QN_OBJ_FROM_PTR(o);
}

// Lexicographic comparison by item values, so arrays of different type codes compare as numbers.
static qn_obj_t array_compare(qn_binary_op_t op, const qn_obj_array_t *a, const qn_obj_array_t *b) {
    // Arrays of unequal length cannot be equal, so no item is looked at. It also means that both
    // lengths match in the memcmp below.
    if (op == QN_BINARY_OP_EQUAL && a->len != b->len) {
        return qn_const_false;
    }
    // Floats are left out because equal bytes and equal values differ for them: 0.0 and -0.0 are
    // equal with different bits, and a NaN is unequal to one with the same bits. Differing type
    // codes also have to be compared by value.
    bool exact_bytes = a->typecode == b->typecode && a->typecode != 'f' && a->typecode != 'd';
    if (op == QN_BINARY_OP_EQUAL && exact_bytes) {
        return qn_obj_new_bool(memcmp(a->items, b->items, bytes_for(a, a->len)) == 0);
    }
    size_t n = a->len < b->len ? a->len : b->len;
    for (size_t i = 0; i < n; i++) {
        qn_obj_t x = qn_array_get_item(a->typecode, a->items, i);
        qn_obj_t y = qn_array_get_item(b->typecode, b->items, i);
        if (!qn_obj_equal(x, y)) {
            if (op == QN_BINARY_OP_EQUAL) {
                return qn_const_false;
            }
            // The first differing pair decides the order, whatever the lengths. For [1, 5] < [1,
            // 3, 9] the result is 5 < 3, so False.
            return qn_binary_op(op, x, y);
        }
    }
    // The shared part is equal, so the shorter array counts as the smaller: [1, 2] < [1, 2, 0] is
    // True. Equality arrives here only with equal lengths.
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(a->len < b->len);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(a->len <= b->len);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(a->len > b->len);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(a->len >= b->len);
        default:
            return qn_obj_new_bool(a->len == b->len);
    }
}

// Linear search for the first equal item, returning -1 if there is none. It makes an object for
// each item it tests and serves `in`, remove and index.
static qn_int_t array_find(const qn_obj_array_t *self, qn_obj_t value) {
    for (size_t i = 0; i < self->len; i++) {
        if (qn_obj_equal(qn_array_get_item(self->typecode, self->items, i), value)) {
            return (qn_int_t)i;
        }
    }
    return -1;
}

// The array is the left operand for every operator here, including REVERSE_MULTIPLY, where rhs is
// still the count. QN_NULL_OBJ is returned for operand types not handled, while two arrays of
// different type codes raise TypeError at once.
static qn_obj_t array_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_array_t *self = self_of(lhs);
    switch (op) {
        case QN_BINARY_OP_ADD:
        case QN_BINARY_OP_INPLACE_ADD: {
            // Addition takes only arrays, also in place; other iterables have to go through
            // extend.
            if (!is_array(rhs)) {
                return QN_NULL_OBJ;
            }
            qn_obj_array_t *other = self_of(rhs);
            if (other->typecode != self->typecode) {
                not_same_kind();
            }
            // Plain addition works on a copy and leaves both operands unchanged. The in-place form
            // appends to self and returns the same object.
            qn_obj_array_t *dest = op == QN_BINARY_OP_ADD ? array_copy_of(self, other->len) : self;
            append_bytes(dest, other->items, bytes_for(other, other->len));
            return QN_OBJ_FROM_PTR(dest);
        }
        case QN_BINARY_OP_MULTIPLY:
        case QN_BINARY_OP_REVERSE_MULTIPLY:
            return qn_obj_is_integer(rhs) ? array_repeat(self, rhs) : QN_NULL_OBJ;
        case QN_BINARY_OP_INPLACE_MULTIPLY: {
            if (!qn_obj_is_integer(rhs)) {
                return QN_NULL_OBJ;
            }
            // The product is built completely before self is touched, so a failed allocation
            // leaves self unchanged. self then takes over the new block, which keeps the object's
            // identity for other references to it.
            qn_obj_array_t *r = self_of(array_repeat(self, rhs));
            self->items = r->items;
            self->len = r->len;
            self->alloc = r->alloc;
            return lhs;
        }
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(array_find(self, rhs) >= 0);
        case QN_BINARY_OP_EQUAL:
        case QN_BINARY_OP_LESS:
        case QN_BINARY_OP_LESS_EQUAL:
        case QN_BINARY_OP_MORE:
        case QN_BINARY_OP_MORE_EQUAL:
            return is_array(rhs) ? array_compare(op, self, self_of(rhs)) : QN_NULL_OBJ;
        default:
            return QN_NULL_OBJ;
    }
}

// Replaces n_old items at pos by the n_new items of src (an array of the same type code, maybe self).
static void splice(qn_obj_array_t *self, size_t pos, size_t n_old, const qn_obj_array_t *src) {
    size_t n_new = src != nullptr ? src->len : 0;
    byte *copy = nullptr;
    // When an array is assigned into itself, as in a[1:1] = a, both the reallocation and the move
    // of the tail would disturb the source, so its items are saved first.
    if (src == self && n_new != 0) {
        copy = (byte *)m_malloc_helper(bytes_for(self, n_new), M_FLAG_RAISE);
        memcpy(copy, src->items, bytes_for(self, n_new));
    }
    if (n_new > n_old) {
        ensure_room(self, n_new - n_old);
    }
    // Moves the tail to its new place before the new items go in, or they would overwrite it when
    // the array grows. Replacing 2 items at position 1 of 5 by 1 item moves 5 - 1 - 2 = 2 items
    // from index 3 to index 2, and len becomes 5 - 2 + 1 = 4.
    memmove(item_ptr(self, pos + n_new), item_ptr(self, pos + n_old), bytes_for(self, self->len - pos - n_old));
    if (n_new != 0) {
        memcpy(item_ptr(self, pos), copy != nullptr ? copy : src->items, bytes_for(self, n_new));
    }
    self->len = self->len - n_old + n_new;
    if (copy != nullptr) {
        m_free(copy);
    }
}

// value selects the action: QN_MARK_OBJ reads, QN_NULL_OBJ deletes and anything else assigns. src
// stays null for a deletion, which the later branches rely on.
static qn_obj_t array_subscr_slice(qn_obj_array_t *self, qn_obj_t index, qn_obj_t value) {
    qn_seq_slice_t s;
    qn_seq_slice_indices(index, self->len, &s);
    if (value == QN_MARK_OBJ) {
        qn_obj_array_t *o = array_new(self->typecode, s.count);
        for (size_t i = 0; i < s.count; i++) {
            // The arithmetic is signed because step may be negative. Reversing 3 items has start 2
            // and step -1, which reads 2, 1, 0.
            memcpy(item_ptr(o, i), item_ptr(self, (size_t)(s.start + (qn_int_t)i * s.step)), self->itemsize);
        }
        return QN_OBJ_FROM_PTR(o);
    }
    const qn_obj_array_t *src = nullptr;
    if (value != QN_NULL_OBJ) {
        if (!is_array(value)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can only assign array (not \"%s\") to array slice"),
                              qn_obj_get_type_str(value));
        }
        src = self_of(value);
        // The codes must match because the assignment copies raw bytes without converting the
        // items.
        if (src->typecode != self->typecode) {
            qn_raise_TypeError(QN_ERROR_TEXT("bad argument type for built-in operation"));
        }
    }
    // Only a contiguous slice can change the array's length by assignment. For example, assigning
    // 3 items to a slice of 1 makes the array 2 longer.
    if (s.step == 1) {
        splice(self, (size_t)s.start, s.count, src);
        return qn_const_none;
    }
    if (src == nullptr) {
        // The kept items are closed up in place and the returned count becomes the new length. The
        // block is not shrunk, so alloc stays as it was.
        self->len = qn_seq_delete_extended_slice(item_ptr(self, 0), self->len, self->itemsize, &s);
        return qn_const_none;
    }
    if (src->len != s.count) {
        qn_raise_msg_varg(&qn_type_ValueError,
                          QN_ERROR_TEXT("attempt to assign array of size %d to extended slice of size %d"),
                          (int)src->len, (int)s.count);
    }
    // Without the copy, a[::-1] = a on [1, 2, 3] would write 1 to index 2 and later read it back
    // as the last source item, giving [1, 2, 1] instead of [3, 2, 1].
    qn_obj_array_t *copy = array_copy_of(src, 0);  // src may be self
    for (size_t i = 0; i < s.count; i++) {
        memcpy(item_ptr(self, (size_t)(s.start + (qn_int_t)i * s.step)), item_ptr(copy, i), self->itemsize);
    }
    return qn_const_none;
}

// Follows the same convention for value as the slice case. The index is resolved against the
// current length before any of the three actions, so they all work on a position within the array.
static qn_obj_t array_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_array_t *self = self_of(self_in);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        return array_subscr_slice(self, index, value);
    }
    size_t i = qn_seq_item_index(&qn_type_array, self->len, index);
    if (value == QN_MARK_OBJ) {
        return qn_array_get_item(self->typecode, self->items, i);
    }
    if (value == QN_NULL_OBJ) {
        splice(self, i, 1, nullptr);
    } else {
        qn_array_set_item(self->typecode, self->items, i, value);
    }
    return qn_const_none;
}

// Exposes the array's own storage, not a copy, so a write through the buffer changes the items.
// len is given in bytes, and the type code lets the receiver interpret them.
static qn_int_t array_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    qn_obj_array_t *self = self_of(self_in);
    info->buf = self->items;
    info->len = bytes_for(self, self->len);
    info->typecode = self->typecode;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Methods.

static qn_obj_t array_append(qn_obj_t self_in, qn_obj_t value) {
    append_value(self_of(self_in), value);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_append_obj, array_append);

// An array must have the same type code and is appended as a block of bytes. Other iterables are
// converted item by item, so extending an 'h' array with a list works where an array of 'b' raises
// TypeError.
static qn_obj_t array_extend(qn_obj_t self_in, qn_obj_t iterable) {
    qn_obj_array_t *self = self_of(self_in);
    if (is_array(iterable)) {
        qn_obj_array_t *other = self_of(iterable);
        if (other->typecode != self->typecode) {
            not_same_kind();
        }
        append_bytes(self, other->items, bytes_for(other, other->len));
    } else {
        append_iterable(self, iterable);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_extend_obj, array_extend);

static qn_obj_t array_frombytes(qn_obj_t self_in, qn_obj_t data_in) {
    // Text is refused explicitly before the general buffer request, to give a message about str.
    if (qn_obj_is_str(data_in)) {
        qn_raise_TypeError(QN_ERROR_TEXT("a bytes-like object is required, not 'str'"));
    }
    qn_buffer_info_t info;
    qn_get_buffer_raise(data_in, &info, QN_BUF_READ);
    // The source's own type code is ignored and its bytes are taken as they lie in memory. The 'h'
    // item 1 added to a 'b' array becomes the two items 1 and 0 on the little-endian host.
    append_bytes(self_of(self_in), (const byte *)info.buf, info.len);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_frombytes_obj, array_frombytes);

static qn_obj_t array_fromlist(qn_obj_t self_in, qn_obj_t list) {
    if (!qn_obj_is_type(list, &qn_type_list)) {
        qn_raise_TypeError(QN_ERROR_TEXT("arg must be list"));
    }
    // Being built on append_iterable, a list with one unsuitable item adds nothing, even if the
    // items before it were fine.
    append_iterable(self_of(self_in), list);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_fromlist_obj, array_fromlist);

static qn_obj_t array_tobytes(qn_obj_t self_in) {
    qn_obj_array_t *self = self_of(self_in);
    return qn_obj_new_bytes(self->items, bytes_for(self, self->len));
}
static QN_DEFINE_CONST_FUN_OBJ_1(array_tobytes_obj, array_tobytes);

static qn_obj_t array_tolist(qn_obj_t self_in) {
    qn_obj_array_t *self = self_of(self_in);
    // The list is created at its final length and its slots are filled directly, which avoids
    // growing it item by item.
    qn_obj_t list = qn_obj_new_list(self->len, nullptr);
    qn_obj_t *items;
    size_t len;
    qn_obj_list_get(list, &len, &items);
    for (size_t i = 0; i < len; i++) {
        items[i] = qn_array_get_item(self->typecode, self->items, i);
    }
    return list;
}
static QN_DEFINE_CONST_FUN_OBJ_1(array_tolist_obj, array_tolist);

static qn_obj_t array_pop(size_t n_args, const qn_obj_t *args) {
    qn_obj_array_t *self = self_of(args[0]);
    if (self->len == 0) {
        qn_raise_IndexError(QN_ERROR_TEXT("pop from empty array"));
    }
    // n_args includes the array itself, so 2 means that an index was given. The empty case has
    // been excluded, so len - 1 cannot wrap around.
    size_t i = n_args > 1 ? qn_seq_item_index(&qn_type_array, self->len, args[1]) : self->len - 1;
    // The value must be read before splice, which moves the following items over its slot.
    qn_obj_t value = qn_array_get_item(self->typecode, self->items, i);
    splice(self, i, 1, nullptr);
    return value;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(array_pop_obj, 1, 2, array_pop);

// insert(i, x): i as list.insert takes it (clamped to the ends, negative from the end).
static qn_obj_t array_insert(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_array_t *self = self_of(self_in);
    qn_int_t i = qn_obj_get_int(index);
    qn_int_t len = (qn_int_t)self->len;
    // The addition takes place inside the test. With length 3, -1 becomes 2 and is kept, while -9
    // becomes -6 and is set to 0.
    if (i < 0 && (i += len) < 0) {
        i = 0;
    } else if (i > len) {
        i = len;
    }
    append_value(self, value);  // checks the value and makes room, then moves it into place
    // Eight bytes hold the widest item that qn_array_itemsize knows; a wider type code would need
    // a larger buffer here.
    byte item[8];
    memcpy(item, item_ptr(self, self->len - 1), self->itemsize);
    // len already counts the new item, hence the -1. Inserting 9 at 1 in [1, 2, 3] first gives [1,
    // 2, 3, 9]; moving 4 - 1 - 1 = 2 items up gives [1, 2, 2, 3], and the saved 9 then goes to
    // index 1.
    memmove(item_ptr(self, (size_t)i + 1), item_ptr(self, (size_t)i), bytes_for(self, self->len - 1 - (size_t)i));
    memcpy(item_ptr(self, (size_t)i), item, self->itemsize);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(array_insert_obj, array_insert);

static qn_obj_t array_remove(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_array_t *self = self_of(self_in);
    qn_int_t i = array_find(self, value);
    if (i < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("array.remove(x): x not in array"));
    }
    splice(self, (size_t)i, 1, nullptr);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_remove_obj, array_remove);

static qn_obj_t array_index(qn_obj_t self_in, qn_obj_t value) {
    qn_int_t i = array_find(self_of(self_in), value);
    if (i < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("array.index(x): x not in array"));
    }
    return QN_OBJ_NEW_SMALL_INT(i);
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_index_obj, array_index);

static qn_obj_t array_count(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_array_t *self = self_of(self_in);
    size_t n = 0;
    for (size_t i = 0; i < self->len; i++) {
        // The comparison result is added as 0 or 1.
        n += qn_obj_equal(qn_array_get_item(self->typecode, self->items, i), value);
    }
    return QN_OBJ_NEW_SMALL_INT(n);
}
static QN_DEFINE_CONST_FUN_OBJ_2(array_count_obj, array_count);

static void swap_bytes(byte *a, byte *b, size_t n) {
    for (size_t k = 0; k < n; k++) {
        byte t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

static qn_obj_t array_reverse(qn_obj_t self_in) {
    qn_obj_array_t *self = self_of(self_in);
    // j is one past the right-hand item, so an empty array ends the loop at once without computing
    // 0 - 1. With 3 items, 0 and 2 are swapped and the middle one stays.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        swap_bytes(item_ptr(self, i), item_ptr(self, j - 1), self->itemsize);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(array_reverse_obj, array_reverse);

static qn_obj_t array_byteswap(qn_obj_t self_in) {
    qn_obj_array_t *self = self_of(self_in);
    for (size_t i = 0; i < self->len; i++) {
        byte *p = item_ptr(self, i);
        // Swaps from the outside in: for 4 bytes, 0 with 3 and then 1 with 2. One-byte items never
        // enter the loop, so the call leaves them as they are.
        for (size_t a = 0, b = self->itemsize; a + 1 < b; a++, b--) {
            swap_bytes(p + a, p + b - 1, 1);
        }
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(array_byteswap_obj, array_byteswap);

// typecode and itemsize are read-only attributes; methods come from the member table.
static void array_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    // On a read dest[0] comes in as null and receives the result; any other value means a store or
    // a delete.
    if (dest[0] != QN_NULL_OBJ) {
        return;  // nothing can be stored or deleted
    }
    qn_obj_array_t *self = self_of(self_in);
    if (attr == QN_QSTR_typecode) {
        char code = self->typecode;
        dest[0] = qn_obj_new_str(&code, 1);
    } else if (attr == QN_QSTR_itemsize) {
        dest[0] = QN_OBJ_NEW_SMALL_INT(self->itemsize);
    } else {
        // The marker in dest[1] says that the attribute was not found here, so the lookup goes on
        // to the table below.
        dest[1] = QN_MARK_OBJ;
    }
}

static const qn_rom_map_elem_t array_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_PTR(&array_append_obj)},
    {QN_ROM_QSTR(QN_QSTR_extend), QN_ROM_PTR(&array_extend_obj)},
    {QN_ROM_QSTR(QN_QSTR_frombytes), QN_ROM_PTR(&array_frombytes_obj)},
    {QN_ROM_QSTR(QN_QSTR_fromlist), QN_ROM_PTR(&array_fromlist_obj)},
    {QN_ROM_QSTR(QN_QSTR_tobytes), QN_ROM_PTR(&array_tobytes_obj)},
    {QN_ROM_QSTR(QN_QSTR_tolist), QN_ROM_PTR(&array_tolist_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&array_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_insert), QN_ROM_PTR(&array_insert_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&array_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&array_index_obj)},
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&array_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_reverse), QN_ROM_PTR(&array_reverse_obj)},
    {QN_ROM_QSTR(QN_QSTR_byteswap), QN_ROM_PTR(&array_byteswap_obj)},
};
static QN_DEFINE_CONST_DICT(array_locals_dict, array_locals_dict_table);

// Ties the functions above to the type's slots. Iteration has no function of its own here and uses
// the runtime's generic subscript iterator.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_array, QN_QSTR_array, QN_TYPE_FLAG_NONE, make_new, array_make_new, print,
                         array_print, unary_op, array_unary_op, binary_op, array_binary_op, attr, array_attr, subscr,
                         array_subscr, iter, qn_obj_generic_subscript_getiter, buffer, array_get_buffer, locals_dict,
                         &array_locals_dict);

// ---------------------------------------------------------------------------------------------------
// The module.

static const qn_rom_map_elem_t array_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_array)},
    {QN_ROM_QSTR(QN_QSTR_array), QN_ROM_PTR(&qn_type_array)},
    {QN_ROM_QSTR(QN_QSTR_typecodes), QN_ROM_QSTR(QN_QSTR_bBhHiIlLqQfd)},
};
// The module offers the type itself and the typecodes string, whose twelve letters are exactly the
// codes that qn_array_itemsize gives a size.
QN_DEFINE_MODULE(qn_module_array, array_module_globals_table);
