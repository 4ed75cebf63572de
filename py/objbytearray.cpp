// bytearray: construction, item and slice store/delete, in-place +=, mutators, read-write buffer; the bytes
// methods are found through the attribute slot. Relies on py/objbytearray.h, py/objstr.h, py/runtime.h.
#include <string.h>
#include "py/map.h"
#include "py/objbytearray.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// A fixed bytearray (over memory it does not own) has alloc 0 and never grows.
static inline bool is_fixed(const qn_obj_bytearray_t *self) {
    // Both halves of the test matter: after qn_obj_bytearray_release_ref alloc is still 0 but
    // items is null, so such an object no longer counts as fixed, and ensure_room may give it
    // storage of its own.
    return self->alloc == 0 && self->items != nullptr;
}

// Leaves the bytes uninitialised, so the caller must fill all len of them. A length of 0 still
// gets one byte of storage, because alloc 0 is what marks a fixed bytearray; an empty one made
// here can therefore grow.
static qn_obj_bytearray_t *bytearray_alloc(size_t len) {
    qn_obj_bytearray_t *o = qn_obj_malloc(qn_obj_bytearray_t, &qn_type_bytearray);
    o->len = 0;
    o->alloc = len + (len == 0);
    o->items = (byte *)m_malloc_helper(o->alloc, M_FLAG_RAISE);
    o->len = len;
    return o;
}

// Copies len bytes from items, or fills with zeros when items is null, which is how bytearray(n)
// gets its content. The result owns its storage in both cases.
qn_obj_t qn_obj_new_bytearray(size_t len, const void *items) {
    qn_obj_bytearray_t *o = bytearray_alloc(len);
    if (items != nullptr) {
        memcpy(o->items, items, len);
    } else {
        memset(o->items, 0, len);
    }
    return QN_OBJ_FROM_PTR(o);
}

// Wraps the caller's memory without copying, so writes go straight through to it. That memory must
// stay valid until the object is dropped or qn_obj_bytearray_release_ref is called on it.
qn_obj_t qn_obj_new_bytearray_by_ref(size_t len, void *items) {
    qn_obj_bytearray_t *o = qn_obj_malloc(qn_obj_bytearray_t, &qn_type_bytearray);
    o->len = len;
    o->alloc = 0;
    o->items = (byte *)items;
    return QN_OBJ_FROM_PTR(o);
}

// Detaches a by-reference bytearray from its memory, after which it reads as empty. Only for
// objects whose alloc is 0: alloc is not touched here, and a non-zero value beside null items
// would make ensure_room report room that does not exist.
void qn_obj_bytearray_release_ref(qn_obj_t self_in) {
    qn_obj_bytearray_t *self = (qn_obj_bytearray_t *)QN_OBJ_TO_PTR(self_in);
    self->len = 0;
    self->items = nullptr;
}

static qn_obj_bytearray_t *self_of(qn_obj_t o) {
    return (qn_obj_bytearray_t *)QN_OBJ_TO_PTR(o);
}

// Room for at least len bytes, growing by half again so that appending stays amortised O(1).
static void ensure_room(qn_obj_bytearray_t *self, size_t len) {
    if (len <= self->alloc) {
        return;
    }
    if (is_fixed(self)) {
        qn_raise_TypeError(QN_ERROR_TEXT("bytearray of fixed size cannot be resized"));
    }
    // Keeps the sum below from wrapping: with len at most a quarter of the size_t range, len + len
    // / 2 + 4 still fits.
    if (len > ((size_t)-1 >> 2)) {
        m_malloc_fail(len);
    }
    // For example, growing to 2 bytes reserves 2 + 1 + 4 = 7, and growing to 8 reserves 8 + 4 + 4
    // = 16.
    size_t alloc = len + len / 2 + 4;
    self->items = (byte *)m_realloc(self->items, alloc);
    self->alloc = alloc;
}

// Replaces n_old bytes at pos by n_new bytes from data (which may point into self).
static void splice(qn_obj_bytearray_t *self, size_t pos, size_t n_old, const byte *data, size_t n_new) {
    byte tmp[32];
    byte *copy = nullptr;
    // b += b and b[1:1] = b arrive here with data inside items. Both the reallocation in
    // ensure_room and the memmove below could invalidate that pointer, so the copy has to be made
    // before either. Up to 32 bytes go on the stack, more on the heap.
    if (n_new != 0 && data >= self->items && data < self->items + self->len) {
        // The source is self: copy it out before the bytes move.
        copy = n_new <= sizeof(tmp) ? tmp : (byte *)m_malloc_helper(n_new, M_FLAG_RAISE);
        memcpy(copy, data, n_new);
        data = copy;
    }
    // Only a change of length is refused for a fixed bytearray; replacing n bytes by n others
    // works on borrowed memory too.
    if (n_new > n_old) {
        ensure_room(self, self->len + (n_new - n_old));
    } else if (n_new != n_old && is_fixed(self)) {
        qn_raise_TypeError(QN_ERROR_TEXT("bytearray of fixed size cannot be resized"));
    }
    // Shifts the tail to its new place, after room is assured and before the new bytes overwrite
    // it. With "abcde", pos 1, n_old 2 and n_new 1, the 5 - 1 - 2 = 2 tail bytes move from index 3
    // to index 2, and len becomes 4. Callers must keep pos + n_old within len, or the unsigned
    // count wraps.
    memmove(self->items + pos + n_new, self->items + pos + n_old, self->len - pos - n_old);
    if (n_new != 0) {
        memcpy(self->items + pos, data, n_new);
    }
    // Shrinking leaves alloc as it was, so the spare room serves later growth.
    self->len = self->len - n_old + n_new;
    if (copy != nullptr && copy != tmp) {
        m_free(copy);
    }
}

static byte byte_value(qn_obj_t o) {
    qn_int_t v = qn_obj_get_int(o);
    // Checked before the cast, which would otherwise turn 256 into 0 without an error.
    if (v < 0 || v > 255) {
        qn_raise_ValueError(QN_ERROR_TEXT("byte must be in range(0, 256)"));
    }
    return (byte)v;
}

static void bytearray_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_obj_bytearray_t *self = self_of(self_in);
    qn_print_str(print, "bytearray(b");
    qn_str_print_quoted(print, self->items, self->len, true);
    qn_print_str(print, ")");
}

static qn_obj_t bytearray_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return qn_obj_new_bytearray(0, nullptr);
    }
    // A lone small integer is a count of zero bytes. Every other combination of arguments is
    // collected by the bytes constructor's helper into a temporary vstr, then copied into storage
    // of the bytearray's own.
    if (qn_obj_is_small_int(args[0]) && n_args == 1) {
        qn_int_t n = QN_OBJ_SMALL_INT_VALUE(args[0]);
        if (n < 0) {
            qn_raise_ValueError(QN_ERROR_TEXT("negative count"));
        }
        return qn_obj_new_bytearray((size_t)n, nullptr);
    }
    vstr_t vstr;
    vstr_init(&vstr, 16);
    qn_bytes_from_args(&vstr, n_args, args);
    qn_obj_t o = qn_obj_new_bytearray(vstr.len, vstr.buf);
    vstr_clear(&vstr);
    return o;
}

static qn_obj_t bytearray_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_bytearray_t *self = self_of(self_in);
    return qn_seq_mutable_unary_op(op, self->len);
}

// Appends a buffer in one splice, which also covers self as the source. Other iterables are
// appended item by item, so a bad item leaves the earlier ones in place: extending by [1, 300]
// adds 1 and then raises ValueError.
static void extend_from(qn_obj_bytearray_t *self, qn_obj_t src) {
    qn_buffer_info_t info;
    // Strings are excluded before the buffer is asked for, so they reach the TypeError below
    // instead of having their raw bytes appended.
    if (!qn_obj_is_str(src) && qn_get_buffer(src, &info, QN_BUF_READ)) {
        splice(self, self->len, 0, (const byte *)info.buf, info.len);
        return;
    }
    if (qn_obj_is_str(src) || qn_obj_is_integer(src)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't extend bytearray with %s"), qn_obj_get_type_str(src));
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(src, &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ;) {
        byte b = byte_value(item);
        splice(self, self->len, 0, &b, 1);
    }
}

static qn_obj_t bytearray_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (op == QN_BINARY_OP_INPLACE_ADD) {
        qn_buffer_info_t info;
        // Stricter than extend(): += takes only buffers, and for a list or a string the null
        // object is returned instead of a result.
        if (qn_obj_is_str(rhs) || !qn_get_buffer(rhs, &info, QN_BUF_READ)) {
            return QN_NULL_OBJ;
        }
        extend_from(self_of(lhs), rhs);
        // Returning lhs itself keeps the identity of the object, so other references to it see the
        // added bytes.
        return lhs;
    }
    return qn_obj_str_binary_op(op, lhs, rhs);
}

// One function serves three operations, told apart by value: QN_MARK_OBJ loads, QN_NULL_OBJ
// deletes, and anything else is stored.
static qn_obj_t bytearray_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_bytearray_t *self = self_of(self_in);
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, self->len, &s);
        if (value == QN_MARK_OBJ) {
            qn_obj_bytearray_t *o = bytearray_alloc(s.count);
            for (size_t i = 0; i < s.count; i++) {
                // i is cast to signed because step may be negative: for b[::-2] on 5 bytes, start
                // 4, step -2 and count 3 read the indices 4, 2, 0.
                o->items[i] = self->items[s.start + (qn_int_t)i * s.step];
            }
            return QN_OBJ_FROM_PTR(o);
        }
        const byte *src = nullptr;
        size_t src_len = 0;
        byte tmp[1];
        if (value != QN_NULL_OBJ) {
            if (qn_obj_is_small_int(value)) {
                qn_raise_TypeError(QN_ERROR_TEXT("can assign only bytes, buffers, or iterables of ints in range(0, 256)"));
            }
            qn_buffer_info_t info;
            if (qn_obj_is_str(value) || !qn_get_buffer(value, &info, QN_BUF_READ)) {
                // An iterable of ints: collected into a temporary bytearray first.
                qn_obj_bytearray_t *t = bytearray_alloc(0);
                // Every item is converted before self is changed, so a value out of range leaves
                // self as it was. A string also ends here, with the TypeError from extend_from.
                extend_from(t, value);
                info.buf = t->items;
                info.len = t->len;
            }
            src = (const byte *)info.buf;
            src_len = info.len;
        } else {
            // For a deletion src_len stays 0, so nothing is read through this pointer.
            src = tmp;
        }
        // A contiguous slice may change the length, and a deletion is simply a replacement by zero
        // bytes.
        if (s.step == 1) {
            splice(self, (size_t)s.start, s.count, src, src_len);
            return qn_const_none;
        }
        if (value == QN_NULL_OBJ) {
            self->len = qn_seq_delete_extended_slice(self->items, self->len, 1, &s);
            return qn_const_none;
        }
        // With a step other than 1 the target bytes are scattered, so the sizes must match: b[::2]
        // on 5 bytes takes exactly 3.
        if (src_len != s.count) {
            qn_raise_msg_varg(&qn_type_ValueError,
                              QN_ERROR_TEXT("attempt to assign bytes of size %d to extended slice of size %d"),
                              (int)src_len, (int)s.count);
        }
        byte small[32];
        // The source may be self. For b[::-1] = b with "abc", writing directly would overwrite
        // index 2 with 'a' before it is read and give "aba" instead of "cba".
        byte *copy = src_len <= sizeof(small) ? small : (byte *)m_malloc_helper(src_len, M_FLAG_RAISE);
        memcpy(copy, src, src_len);
        for (size_t i = 0; i < s.count; i++) {
            self->items[s.start + (qn_int_t)i * s.step] = copy[i];
        }
        if (copy != small) {
            m_free(copy);
        }
        return qn_const_none;
    }
    size_t i = qn_get_index(&qn_type_bytearray, self->len, index, false);
    if (value == QN_MARK_OBJ) {
        return QN_OBJ_NEW_SMALL_INT(self->items[i]);
    }
    if (value == QN_NULL_OBJ) {
        // Deleting closes the gap through splice, so it raises TypeError on a fixed bytearray,
        // while the item store below works on one.
        splice(self, i, 1, nullptr, 0);
    } else {
        self->items[i] = byte_value(value);
    }
    return qn_const_none;
}

// Hands out the live storage whatever the flags ask for. The pointer and length describe this
// moment only: a later growth can move the block, so they must be fetched again after one.
static qn_int_t bytearray_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    qn_obj_bytearray_t *self = self_of(self_in);
    info->buf = self->items;
    info->len = self->len;
    info->typecode = 'B';
    return 0;
}

// ---- methods ----

static qn_obj_t bytearray_append(qn_obj_t self_in, qn_obj_t value) {
    byte b = byte_value(value);
    qn_obj_bytearray_t *self = self_of(self_in);
    splice(self, self->len, 0, &b, 1);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(bytearray_append_obj, bytearray_append);

static qn_obj_t bytearray_extend(qn_obj_t self_in, qn_obj_t src) {
    extend_from(self_of(self_in), src);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(bytearray_extend_obj, bytearray_extend);

static qn_obj_t bytearray_pop(size_t n_args, const qn_obj_t *args) {
    qn_obj_bytearray_t *self = self_of(args[0]);
    // Must come before the default index is computed, since len - 1 would wrap around for an empty
    // bytearray.
    if (self->len == 0) {
        qn_raise_IndexError(QN_ERROR_TEXT("pop from empty bytearray"));
    }
    size_t i = n_args > 1 ? qn_get_index(&qn_type_bytearray, self->len, args[1], false) : self->len - 1;
    // Read before the splice, which moves the following bytes over this position.
    byte b = self->items[i];
    splice(self, i, 1, nullptr, 0);
    return QN_OBJ_NEW_SMALL_INT(b);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytearray_pop_obj, 1, 2, bytearray_pop);

static qn_obj_t bytearray_remove(qn_obj_t self_in, qn_obj_t value) {
    qn_obj_bytearray_t *self = self_of(self_in);
    byte b = byte_value(value);
    // Finds the first occurrence only. The length test avoids passing memchr the null items of a
    // released bytearray.
    byte *hit = self->len != 0 ? (byte *)memchr(self->items, b, self->len) : nullptr;
    if (hit == nullptr) {
        qn_raise_ValueError(QN_ERROR_TEXT("value not found in bytearray"));
    }
    splice(self, (size_t)(hit - self->items), 1, nullptr, 0);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(bytearray_remove_obj, bytearray_remove);

// insert(i, x): i as list.insert takes it (clamped to the ends, negative from the end).
static qn_obj_t bytearray_insert(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_bytearray_t *self = self_of(self_in);
    qn_int_t i = qn_obj_get_int(index);
    qn_int_t len = (qn_int_t)self->len;
    // The condition also adjusts i. With len 5, -2 becomes 3, -9 becomes -4 and is clamped to 0,
    // and 9 is clamped to 5, which appends.
    if (i < 0 && (i += len) < 0) {
        i = 0;
    } else if (i > len) {
        i = len;
    }
    byte b = byte_value(value);
    splice(self, (size_t)i, 0, &b, 1);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(bytearray_insert_obj, bytearray_insert);

static qn_obj_t bytearray_clear(qn_obj_t self_in) {
    qn_obj_bytearray_t *self = self_of(self_in);
    // Keeps the storage for reuse. A fixed bytearray raises TypeError here unless it is already
    // empty.
    splice(self, 0, self->len, nullptr, 0);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(bytearray_clear_obj, bytearray_clear);

static qn_obj_t bytearray_copy(qn_obj_t self_in) {
    qn_obj_bytearray_t *self = self_of(self_in);
    // The copy owns its storage even when self is fixed, so it can be resized.
    return qn_obj_new_bytearray(self->len, self->items);
}
static QN_DEFINE_CONST_FUN_OBJ_1(bytearray_copy_obj, bytearray_copy);

static qn_obj_t bytearray_reverse(qn_obj_t self_in) {
    qn_obj_bytearray_t *self = self_of(self_in);
    // j is one past the right-hand byte, so no index goes below zero when len is 0. With 5 bytes,
    // 0 and 4 are swapped, then 1 and 3, and the loop stops at the middle one.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        byte t = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = t;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(bytearray_reverse_obj, bytearray_reverse);

// The methods of bytes answer for bytearray too; the own member table is searched after them.
static void bytearray_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_NULL_OBJ) {
        return;  // no attribute can be stored or deleted
    }
    // Because this table comes first, a name present in both tables resolves to the bytes version.
    qn_map_elem_t *e =
        qn_map_lookup((qn_map_t *)&qn_obj_bytes_locals_dict.map, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
    if (e != nullptr) {
        qn_convert_member_lookup(self_in, &qn_type_bytearray, e->value, dest);
        return;
    }
    // Asks the caller to go on to the type's locals_dict; without it append, pop and the other
    // mutators would not be found.
    dest[1] = QN_MARK_OBJ;
}

static const qn_rom_map_elem_t bytearray_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_PTR(&bytearray_append_obj)},
    {QN_ROM_QSTR(QN_QSTR_extend), QN_ROM_PTR(&bytearray_extend_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&bytearray_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&bytearray_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_insert), QN_ROM_PTR(&bytearray_insert_obj)},
    {QN_ROM_QSTR(QN_QSTR_clear), QN_ROM_PTR(&bytearray_clear_obj)},
    {QN_ROM_QSTR(QN_QSTR_copy), QN_ROM_PTR(&bytearray_copy_obj)},
    {QN_ROM_QSTR(QN_QSTR_reverse), QN_ROM_PTR(&bytearray_reverse_obj)},
    {QN_ROM_QSTR(QN_QSTR_fromhex), QN_ROM_PTR(&qn_obj_bytes_fromhex_obj)},
};
static QN_DEFINE_CONST_DICT(bytearray_locals_dict, bytearray_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_bytearray, QN_QSTR_bytearray, QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_STACK_SLICE,
                         make_new, bytearray_make_new, print, bytearray_print, unary_op, bytearray_unary_op, binary_op,
                         bytearray_binary_op, attr, bytearray_attr, subscr, bytearray_subscr, iter,
                         qn_obj_generic_subscript_getiter, buffer, bytearray_get_buffer, locals_dict,
                         &bytearray_locals_dict);
