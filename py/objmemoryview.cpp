// memoryview: a view of items in another object's buffer (bytes, bytearray, array, another view), with
// strided slicing, item access, cast and the buffer protocol. Relies on py/objarray.h (the item codec).
#include <string.h>
#include "py/map.h"
#include "py/objarray.h"
#include "py/objlist.h"
#include "py/objmemoryview.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Gives Python code a window onto memory owned by another object, without copying it. A view is
// only geometry (offset, length, stride, item format) plus a reference to the exporter; slicing,
// casting or wrapping a view makes a new record over the same exporter, so views do not stack on
// views. Item reads and writes turn an index into a byte offset with item_offset and add it to the
// address from view_base, which looks the buffer up again and checks release state, writability
// and bounds. That address should therefore be used at once and not stored. Comparison, hashing
// and hex work on copies made by tolist and tobytes.
typedef struct _qn_obj_memoryview_t {
    qn_obj_base_t base;
    qn_obj_t obj;     // the exporter
    size_t offset;    // byte offset of item 0 in the exporter's buffer
    size_t len;       // items
    qn_int_t stride;  // bytes from one item to the next (negative for reversed views)
    char format;      // type code of the items
    // Settled when the view is made and inherited by slices, casts and copies; view_base tests it
    // before a write.
    bool readonly;
    // Belongs to this record alone: slices and casts taken earlier have their own flag and go on
    // working after this view is released.
    bool released;
} qn_obj_memoryview_t;

static qn_obj_memoryview_t *self_of(qn_obj_t o) {
    return (qn_obj_memoryview_t *)QN_OBJ_TO_PTR(o);
}

// Derived from format on each call, so stride is the only stored byte distance. The view is
// contiguous exactly when the two are equal, the test used by cast and the buffer protocol.
static inline size_t itemsize_of(const qn_obj_memoryview_t *self) {
    return qn_array_itemsize(self->format);
}

// Needed directly by operations that answer from the record without touching the buffer, such as
// len() and slicing; those that reach the data get the same check through view_base.
static void check_not_released(const qn_obj_memoryview_t *self) {
    if (self->released) {
        qn_raise_ValueError(QN_ERROR_TEXT("operation forbidden on released memoryview object"));
    }
}

// The exporter's buffer now, checked to still hold every item of the view. Fetched anew on every access,
// so a bytearray or array that grows (moving its storage) or shrinks after the view was made can never
// leave the view reading freed memory.
static byte *view_base(const qn_obj_memoryview_t *self, bool write) {
    check_not_released(self);
    if (write && self->readonly) {
        qn_raise_TypeError(QN_ERROR_TEXT("cannot modify read-only memory"));
    }
    qn_buffer_info_t info;
    // Read access is requested even for a write, since the readonly flag tested above already
    // records whether the exporter granted write access when the view was made.
    qn_get_buffer_raise(self->obj, &info, QN_BUF_READ);
    // An empty view touches no bytes, and with len 0 the unsigned len - 1 below would wrap to a
    // huge number.
    if (self->len != 0) {
        // The view's extent: the lowest and highest byte any item touches.
        qn_int_t last = (qn_int_t)self->offset + (qn_int_t)(self->len - 1) * self->stride;
        // With a negative stride the last item is the lowest one. Five 2-byte items reversed have
        // offset 8 and stride -2, so last is 0, lo is 0 and hi is 8 + 2 = 10: the exporter must
        // still hold 10 bytes.
        qn_int_t lo = last < (qn_int_t)self->offset ? last : (qn_int_t)self->offset;
        qn_int_t hi = (last > (qn_int_t)self->offset ? last : (qn_int_t)self->offset) + (qn_int_t)itemsize_of(self);
        if (lo < 0 || (size_t)hi > info.len) {
            qn_raise_IndexError(QN_ERROR_TEXT("memoryview: underlying buffer is smaller than the view"));
        }
    }
    return (byte *)info.buf;
}

// Computed in signed arithmetic because stride can be negative. The result is relative to the
// start of the exporter's buffer, not to the view's first item. No bounds check is made: i must be
// below len, and view_base vouches for the extent.
static inline size_t item_offset(const qn_obj_memoryview_t *self, size_t i) {
    return (size_t)((qn_int_t)self->offset + (qn_int_t)i * self->stride);
}

// Starts a contiguous view; a caller wanting another stride overwrites it. offset, len and
// released are not assigned here, and memoryview_make_new leaves offset alone for a fresh
// exporter, so the allocation has to arrive zeroed.
static qn_obj_memoryview_t *view_new(qn_obj_t obj, char format, bool readonly) {
    qn_obj_memoryview_t *v = qn_obj_malloc(qn_obj_memoryview_t, &qn_type_memoryview);
    v->obj = obj;
    v->format = format;
    v->readonly = readonly;
    v->stride = (qn_int_t)qn_array_itemsize(format);
    return v;
}

static qn_obj_t memoryview_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    qn_obj_t obj = args[0];
    // A view of a view copies the geometry and points at the original exporter. This also works
    // for strided views, which memoryview_get_buffer would refuse, and keeps the new view usable
    // after the source is released.
    if (qn_obj_is_type(obj, &qn_type_memoryview)) {
        const qn_obj_memoryview_t *src = self_of(obj);
        check_not_released(src);
        qn_obj_memoryview_t *v = view_new(src->obj, src->format, src->readonly);
        v->offset = src->offset;
        v->len = src->len;
        v->stride = src->stride;
        return QN_OBJ_FROM_PTR(v);
    }
    qn_buffer_info_t info;
    // A str is turned away before its buffer is even asked for, so text gets the same TypeError as
    // an object with no buffer.
    if (qn_obj_is_str(obj) || !qn_get_buffer(obj, &info, QN_BUF_READ)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("memoryview: a bytes-like object is required, not '%s'"),
                          qn_obj_get_type_str(obj));
    }
    // A type code the item codec has no size for falls back to plain bytes, which also keeps the
    // division below from dividing by zero.
    char format = qn_array_itemsize(info.typecode) != 0 ? (char)info.typecode : 'B';
    qn_buffer_info_t w;
    // Writability is found by trying: if the exporter refuses a write buffer, the view is
    // read-only. The contents of w are not used.
    qn_obj_memoryview_t *v = view_new(obj, format, !qn_get_buffer(obj, &w, QN_BUF_WRITE));
    // Whole items only: 10 bytes of 4-byte items give a length of 2, and the last 2 bytes lie
    // outside the view.
    v->len = info.len / qn_array_itemsize(format);
    return QN_OBJ_FROM_PTR(v);
}

static void memoryview_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_printf(print, self_of(self_in)->released ? "<released memory at %p>" : "<memory at %p>", (void *)self_in);
}

static qn_obj_t memoryview_tobytes(qn_obj_t self_in);

static qn_obj_t memoryview_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_memoryview_t *self = self_of(self_in);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            check_not_released(self);
            return qn_obj_new_bool(self->len != 0);
        case QN_UNARY_OP_LEN:
            check_not_released(self);
            return QN_OBJ_NEW_SMALL_INT(self->len);
        case QN_UNARY_OP_HASH:
            // Only a read-only view has a stable value to hash: that of its bytes.
            check_not_released(self);
            if (!self->readonly) {
                qn_raise_ValueError(QN_ERROR_TEXT("cannot hash writable memoryview object"));
            }
            // Hashing a bytes copy gives the view the same hash as a bytes object with the same
            // content, whatever the view's stride.
            return qn_unary_op(QN_UNARY_OP_HASH, memoryview_tobytes(self_in));
        default:
            return QN_NULL_OBJ;
    }
}

// The items of a view, or of any other buffer (read with its type code), as a list.
static qn_obj_t memoryview_tolist(qn_obj_t self_in);

// Returns the null object, without raising, for a str or an object with no readable buffer, which
// the comparison takes as "not equal".
static qn_obj_t values_of(qn_obj_t o) {
    // Views go through tolist because the buffer protocol refuses strided ones, which can still be
    // compared.
    if (qn_obj_is_type(o, &qn_type_memoryview)) {
        return memoryview_tolist(o);
    }
    qn_buffer_info_t info;
    if (qn_obj_is_str(o) || !qn_get_buffer(o, &info, QN_BUF_READ)) {
        return QN_NULL_OBJ;
    }
    int code = qn_array_itemsize(info.typecode) != 0 ? info.typecode : 'B';
    size_t n = info.len / qn_array_itemsize(code);
    // The list is made with empty slots, which the loop fills in place through the items pointer.
    qn_obj_t list = qn_obj_new_list(n, nullptr);
    qn_obj_t *items;
    qn_obj_list_get(list, &n, &items);
    for (size_t i = 0; i < n; i++) {
        items[i] = qn_array_get_item(code, info.buf, i);
    }
    return list;
}

// Views equal other buffers item by item, by value (so a view of 'B' items equals bytes with those bytes).
static qn_obj_t memoryview_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    // Views have no ordering or arithmetic; the null object reports the operator as unsupported.
    if (op != QN_BINARY_OP_EQUAL) {
        return QN_NULL_OBJ;
    }
    // A released view can no longer be read, so it equals only itself. Testing this first keeps ==
    // from raising in tolist.
    if (self_of(lhs)->released || (qn_obj_is_type(rhs, &qn_type_memoryview) && self_of(rhs)->released)) {
        return qn_obj_new_bool(lhs == rhs);
    }
    qn_obj_t other = values_of(rhs);
    if (other == QN_NULL_OBJ) {
        return qn_const_false;
    }
    qn_obj_t mine = memoryview_tolist(lhs);
    size_t n1, n2;
    qn_obj_t *a, *b;
    qn_obj_list_get(mine, &n1, &a);
    qn_obj_list_get(other, &n2, &b);
    // Lengths are counted in items, not bytes: two 4-byte items never equal the 8 single bytes
    // that store them, while items of different widths with equal values do match.
    if (n1 != n2) {
        return qn_const_false;
    }
    for (size_t i = 0; i < n1; i++) {
        if (!qn_obj_equal(a[i], b[i])) {
            return qn_const_false;
        }
    }
    return qn_const_true;
}

// The bytes of a buffer object to assign from, which must hold exactly n items of the view's format.
static void assign_items(qn_obj_memoryview_t *self, size_t start, qn_int_t step, size_t n, qn_obj_t value) {
    qn_buffer_info_t info;
    // A strided or released view is refused here too, because memoryview_get_buffer hands out no
    // buffer for it.
    if (qn_obj_is_str(value) || !qn_get_buffer(value, &info, QN_BUF_READ)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("a bytes-like object is required, not '%s'"),
                          qn_obj_get_type_str(value));
    }
    size_t size = itemsize_of(self);
    int code = qn_array_itemsize(info.typecode) != 0 ? info.typecode : 'B';
    if (qn_obj_is_type(value, &qn_type_memoryview)) {
        code = self_of(value)->format;
    }
    // Both type code and byte count must match, as a view can neither convert items nor resize its
    // exporter. Three 4-byte items need exactly 12 bytes of the same format.
    if (code != self->format || info.len != n * size) {
        qn_raise_ValueError(QN_ERROR_TEXT("memoryview assignment: lvalue and rvalue have different structures"));
    }
    // Copied out first: the source may be this very buffer.
    byte small[32];
    // Without the copy, v[1:] = v[:-1] over bytes 1, 2, 3, 4 would read items it had just
    // overwritten and leave 1, 1, 1, 1 instead of 1, 1, 2, 3. Up to 32 bytes stay on the stack.
    byte *copy = info.len <= sizeof(small) ? small : (byte *)m_malloc_helper(info.len, M_FLAG_RAISE);
    if (qn_obj_is_type(value, &qn_type_memoryview)) {
        qn_obj_memoryview_t *src = self_of(value);
        byte *src_base = view_base(src, false);
        for (size_t i = 0; i < n; i++) {
            memcpy(copy + i * size, src_base + item_offset(src, i), size);
        }
    } else {
        memcpy(copy, info.buf, info.len);
    }
    // Read-only views are rejected at this point, before a byte is written and even when the slice
    // is empty.
    byte *base = view_base(self, true);
    for (size_t i = 0; i < n; i++) {
        // Two steps are combined: start + i * step picks the item within the view, then
        // item_offset applies the view's own stride. For v[::-1] on four items, start 3 and step
        // -1 give items 3, 2, 1, 0; a negative product wraps in size_t and the sum comes out
        // right.
        memcpy(base + item_offset(self, start + (qn_int_t)i * step), copy + i * size, size);
    }
    if (copy != small) {
        m_free(copy);
    }
}

// One entry point for three operations, told apart by value: the null object means delete, the
// mark object means load, and anything else is stored.
static qn_obj_t memoryview_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    qn_obj_memoryview_t *self = self_of(self_in);
    check_not_released(self);
    if (value == QN_NULL_OBJ) {
        qn_raise_TypeError(QN_ERROR_TEXT("cannot delete memory"));
    }
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, self->len, &s);
        if (value == QN_MARK_OBJ) {
            qn_obj_memoryview_t *v = view_new(self->obj, self->format, self->readonly);
            // An empty slice keeps the parent's offset, since its start need not name an existing
            // item.
            v->offset = s.count != 0 ? item_offset(self, (size_t)s.start) : self->offset;
            v->len = s.count;
            // Strides multiply, so slices compose. On ten 'B' items, [::-1] gives offset 9 and
            // stride -1; [::2] of that gives offset 9, stride -2 and 5 items, at bytes 9, 7, 5, 3,
            // 1.
            v->stride = self->stride * s.step;
            return QN_OBJ_FROM_PTR(v);
        }
        assign_items(self, (size_t)s.start, s.step, s.count, value);
        return qn_const_none;
    }
    size_t i = qn_seq_item_index(&qn_type_memoryview, self->len, index);
    if (value == QN_MARK_OBJ) {
        return qn_array_get_item(self->format, view_base(self, false) + item_offset(self, i), 0);
    }
    // Asking for write access makes a read-only view raise TypeError before the value is stored.
    byte *base = view_base(self, true);
    qn_array_set_item(self->format, base + item_offset(self, i), 0, value, true);
    return qn_const_none;
}

// Only a contiguous view can hand out its bytes as one buffer.
static qn_int_t memoryview_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    qn_obj_memoryview_t *self = self_of(self_in);
    // Returning 1 refuses the request without raising, leaving the error to the caller. The test
    // is on stride alone, so a one-item view made with step 2 is refused as well.
    if (self->released || self->stride != (qn_int_t)itemsize_of(self) || ((flags & QN_BUF_WRITE) && self->readonly)) {
        return 1;
    }
    // view_base can still raise IndexError if the exporter has shrunk. It is asked for read access
    // because the write case was decided above.
    info->buf = view_base(self, false) + self->offset;
    info->len = self->len * itemsize_of(self);
    info->typecode = self->format;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Methods and attributes.

static qn_obj_t memoryview_tobytes(qn_obj_t self_in) {
    // Gathers items in view order, so a reversed view yields its items last to first, each item's
    // own bytes staying in their stored order.
    qn_obj_memoryview_t *self = self_of(self_in);
    byte *base = view_base(self, false);
    size_t size = itemsize_of(self);
    vstr_t vstr;
    vstr_init(&vstr, self->len * size + 1);
    for (size_t i = 0; i < self->len; i++) {
        vstr_add_strn(&vstr, (const char *)base + item_offset(self, i), size);
    }
    return qn_obj_new_bytes_from_vstr(&vstr);
}
static QN_DEFINE_CONST_FUN_OBJ_1(memoryview_tobytes_obj, memoryview_tobytes);

static qn_obj_t memoryview_tolist(qn_obj_t self_in) {
    qn_obj_memoryview_t *self = self_of(self_in);
    view_base(self, false);  // checks the view still fits before the list is made
    qn_obj_t list = qn_obj_new_list(self->len, nullptr);
    qn_obj_t *items;
    size_t len;
    qn_obj_list_get(list, &len, &items);
    for (size_t i = 0; i < len; i++) {
        // Re-fetched per item: making a big integer may collect, but never moves the exporter's storage.
        items[i] = qn_array_get_item(self->format, view_base(self, false) + item_offset(self, i), 0);
    }
    return list;
}
static QN_DEFINE_CONST_FUN_OBJ_1(memoryview_tolist_obj, memoryview_tolist);

static qn_obj_t memoryview_hex(qn_obj_t self_in) {
    // Calls the hex method of a bytes copy, so strided views work and the formatting stays that of
    // bytes.
    qn_obj_t dest[2];
    qn_load_method(memoryview_tobytes(self_in), QN_QSTR_hex, dest);
    return qn_call_method_n_kw(0, 0, dest);
}
static QN_DEFINE_CONST_FUN_OBJ_1(memoryview_hex_obj, memoryview_hex);

// cast(format): a contiguous view read as items of another type code.
static qn_obj_t memoryview_cast(qn_obj_t self_in, qn_obj_t format_in) {
    qn_obj_memoryview_t *self = self_of(self_in);
    check_not_released(self);
    if (!qn_obj_is_str(format_in)) {
        qn_raise_TypeError(QN_ERROR_TEXT("memoryview: format argument must be a string"));
    }
    GET_STR_DATA_LEN(format_in, fmt, fmt_len);
    // Size 0 stands for both a string that is not one character long and a code the codec does not
    // know, so a single test rejects them all.
    size_t new_size = fmt_len == 1 ? qn_array_itemsize(fmt[0]) : 0;
    if (new_size == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("memoryview: destination format must be a native single character format"));
    }
    // With gaps or reversed items the bytes do not form one run, so they cannot be regrouped into
    // items of another size.
    if (self->stride != (qn_int_t)itemsize_of(self)) {
        qn_raise_TypeError(QN_ERROR_TEXT("memoryview: casts are restricted to C-contiguous views"));
    }
    size_t n_bytes = self->len * itemsize_of(self);
    // Eight bytes recast to 4-byte items give 2 items; ten bytes would leave 2 over and are
    // refused.
    if (n_bytes % new_size != 0) {
        qn_raise_TypeError(QN_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    // view_new sets the stride to the new item size, which is right because the source was just
    // shown to be contiguous. No data moves: both views share the same bytes.
    qn_obj_memoryview_t *v = view_new(self->obj, (char)fmt[0], self->readonly);
    v->offset = self->offset;
    v->len = n_bytes / new_size;
    return QN_OBJ_FROM_PTR(v);
}
static QN_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

// Only sets the flag, so releasing twice is harmless. The reference to the exporter stays, and the
// obj attribute still returns it.
static qn_obj_t memoryview_release(qn_obj_t self_in) {
    self_of(self_in)->released = true;
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(memoryview_release_obj, memoryview_release);

// Accepts the exception details that a with statement passes and ignores them; returning None lets
// an exception carry on.
static qn_obj_t memoryview_exit(size_t n_args, const qn_obj_t *args) {
    return memoryview_release(args[0]);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(memoryview_exit_obj, 1, 4, memoryview_exit);

// These attributes come straight from the record with no release check, so they stay readable on a
// released view.
static void memoryview_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_NULL_OBJ) {
        return;  // nothing can be stored or deleted
    }
    qn_obj_memoryview_t *self = self_of(self_in);
    switch (attr) {
        case QN_QSTR_itemsize:
            dest[0] = QN_OBJ_NEW_SMALL_INT(itemsize_of(self));
            return;
        case QN_QSTR_nbytes:
            // Counts the bytes of the items, not the span they cover: five 2-byte items with
            // stride 4 report 10, though they stretch over 18.
            dest[0] = QN_OBJ_NEW_SMALL_INT(self->len * itemsize_of(self));
            return;
        case QN_QSTR_readonly:
            dest[0] = qn_obj_new_bool(self->readonly);
            return;
        case QN_QSTR_format:
            dest[0] = qn_obj_new_str(&self->format, 1);
            return;
        case QN_QSTR_obj:
            dest[0] = self->obj;
            return;
        case QN_QSTR_released:
            dest[0] = qn_obj_new_bool(self->released);
            return;
        default:
            // Marks the name as not handled here, so that the lookup goes on to the locals dict,
            // where the methods are.
            dest[1] = QN_MARK_OBJ;
    }
}

// __enter__ returns the view itself, so the with target is the same object that __exit__ releases.
static const qn_rom_map_elem_t memoryview_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_tobytes), QN_ROM_PTR(&memoryview_tobytes_obj)},
    {QN_ROM_QSTR(QN_QSTR_tolist), QN_ROM_PTR(&memoryview_tolist_obj)},
    {QN_ROM_QSTR(QN_QSTR_hex), QN_ROM_PTR(&memoryview_hex_obj)},
    {QN_ROM_QSTR(QN_QSTR_cast), QN_ROM_PTR(&memoryview_cast_obj)},
    {QN_ROM_QSTR(QN_QSTR_release), QN_ROM_PTR(&memoryview_release_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&memoryview_exit_obj)},
};
static QN_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

// Equality is flagged for operands of other types because memoryview_binary_op compares with other
// buffers itself. Iteration goes through subscripting, so each step repeats the release and bounds
// checks.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_memoryview, QN_QSTR_memoryview, QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_STACK_SLICE,
                         make_new, memoryview_make_new, print, memoryview_print, unary_op, memoryview_unary_op,
                         binary_op, memoryview_binary_op, attr, memoryview_attr, subscr, memoryview_subscr, iter,
                         qn_obj_generic_subscript_getiter, buffer, memoryview_get_buffer, locals_dict,
                         &memoryview_locals_dict);
