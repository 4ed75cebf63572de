// The object word qn_obj_t, type objects with their slots, the shared object layouts and the generic
// object operations. Relies on py/qnconfig.h (word types), py/qstr.h (interned strings), py/qnprint.h.
#pragma once
#include "py/misc.h"
#include "py/qnconfig.h"
#include "py/qnprint.h"
#include "py/qstr.h"
#include "py/qntext.h"

// ---------------------------------------------------------------------------------------------------
// The object word. Tested in this order: small int (bit 0 set), pointer (low bits 00), interned string
// ((w & 0xff80000f) == 0x6), immediate ((w & 0xff80000f) == 0xe), otherwise a float packed in the word.

typedef uintptr_t qn_obj_t;
// The tag masks, the 31-bit small int and the float packing below are all written for 32-bit
// words, and a pointer must fit the word unchanged. A 64-bit target would need new encodings, so
// it has to stop here.
static_assert(sizeof(qn_obj_t) == 4, "the object word is 32 bits");

// This is a different word from None (0x0e), so a lookup can tell "found None" from "found
// nothing". It passes qn_obj_is_obj, so test for it before following the pointer.
#define QN_OBJ_NULL ((qn_obj_t)0)      // no object: lookup miss, exhausted iterator, delete, unsupported
#define QN_NULL_OBJ QN_OBJ_NULL
// Bits 00 make this word look like a pointer to address 4. qn_obj_is_type filters out only the
// null word, so code that can receive this request word has to handle it before testing for a
// type.
#define QN_OBJ_SENTINEL ((qn_obj_t)4)  // in-band request word (load request, store-or-delete request)
#define QN_MARK_OBJ QN_OBJ_SENTINEL

// No tag needs stripping, because the pointer tag is 00. This holds only while objects are aligned
// to at least 4 bytes; a pointer with bit 0 set would read back as a small int.
#define QN_OBJ_TO_PTR(o) ((void *)(o))
#define QN_OBJ_FROM_PTR(p) ((qn_obj_t)(p))

// Small integers: 31-bit signed, encoded as (v << 1) | 1.
#define QN_SMALL_INT_MIN ((qn_int_t)(-0x40000000))
#define QN_SMALL_INT_MAX ((qn_int_t)(0x3fffffff))
// The argument is evaluated twice, so pass a value without side effects.
#define QN_SMALL_INT_FITS(v) ((v) >= QN_SMALL_INT_MIN && (v) <= QN_SMALL_INT_MAX)
static inline constexpr bool qn_obj_is_small_int(qn_obj_t o) { return (o & 1) != 0; }
// The cast to signed comes before the shift so that the sign is kept: -3 is stored as 0xfffffffb,
// which is -5 as a signed word, and -5 >> 1 gives -3. Use it only after qn_obj_is_small_int.
#define QN_OBJ_SMALL_INT_VALUE(o) (((qn_int_t)(o)) >> 1)
// The shift is done unsigned, so a negative value sets its bits without signed-shift trouble. The
// range is not checked: 0x40000000 would become 0x80000001 and read back as -0x40000000, so test
// QN_SMALL_INT_FITS first or use qn_obj_new_int.
#define QN_OBJ_NEW_SMALL_INT(v) ((qn_obj_t)((((qn_uint_t)(qn_int_t)(v)) << 1) | 1))

// Interned strings: (q << 4) | 0x6, qstr numbers below 2^19.
static inline constexpr bool qn_obj_is_qstr(qn_obj_t o) { return (o & 0xff80000f) == 0x6; }
#define QN_OBJ_QSTR_VALUE(o) ((qstr)((o) >> 4))
// Number 5 becomes 0x56. The limit of 2^19 comes from the test mask: bits 23 to 31 must stay zero,
// and 2^19 << 4 would already set bit 23, so the word would no longer be seen as an interned
// string.
#define QN_OBJ_NEW_QSTR(q) ((qn_obj_t)((((qn_uint_t)(q)) << 4) | 0x6))

// Immediate objects: (v << 4) | 0xe. None is 0, False 1, True 3.
static inline constexpr bool qn_obj_is_immediate_obj(qn_obj_t o) { return (o & 0xff80000f) == 0xe; }
#define QN_OBJ_IMMEDIATE_OBJ_VALUE(o) ((o) >> 4)
#define QN_OBJ_NEW_IMMEDIATE_OBJ(v) ((qn_obj_t)((((qn_uint_t)(v)) << 4) | 0xe))

// These three words are written out by hand and must agree with QN_OBJ_NEW_IMMEDIATE_OBJ: 0, 1 and
// 3 shifted left by 4, plus 0xe. Each value has just this one word, so code can compare for it
// with ==.
static constexpr qn_obj_t qn_const_none = 0x0e;
static constexpr qn_obj_t qn_const_false = 0x1e;
static constexpr qn_obj_t qn_const_true = 0x3e;
// Any nonzero x gives the one True word, so a C result such as 4 from a bit test can be passed
// directly.
static inline constexpr qn_obj_t qn_obj_new_bool(qn_int_t x) { return x ? qn_const_true : qn_const_false; }

// Pointer form (the null word and QN_MARK_OBJ are pointer-form words too; they are never dereferenced).
static inline constexpr bool qn_obj_is_obj(qn_obj_t o) { return (o & 3) == 0; }

// Floats: sign, exponent and the top 21 mantissa bits, offset by 0x80800000 so that no non-NaN float
// lands in the interned-string/immediate space. NaNs are stored as one canonical word.
#define QN_OBJ_FLOAT_NAN_WORD ((qn_obj_t)0x00400002)
// Interned strings and immediates also end in bits 10, so the tag alone is not enough. Both end in
// 110 with the top nine bits zero; the mask leaves out bit 3, the one bit that tells them apart,
// and so rejects both in a single compare. The NaN word ends in 010 and passes.
static inline constexpr bool qn_obj_is_float(qn_obj_t o) {
    return (o & 3) == 2 && (o & 0xff800007) != 0x6;
}
// The low two mantissa bits give way to the tag 10. For example 1.0 is 0x3f800000, becomes
// 0x3f800002 with the tag, and 0xc0000002 after the offset is added.
static inline constexpr qn_obj_t qn_obj_new_float(qn_float_t f) {
    // Only a NaN differs from itself. It has to be caught before packing, because its mantissa
    // bits could land in a reserved range: 0x7f800004 would come out as 0x00000006, which reads as
    // an interned string.
    if (f != f) {
        return QN_OBJ_FLOAT_NAN_WORD;
    }
    uint32_t b = __builtin_bit_cast(uint32_t, f);
    // The addition is meant to wrap at 32 bits. Positive infinity, 0x7f800000, becomes 0x00000002,
    // which still counts as a float because its low three bits are 010.
    return (qn_obj_t)(((b & ~(uint32_t)3) | 2) + 0x80800000u);
}
// Undoes the offset and fills the two lost mantissa bits with a copy of the two bits above them,
// instead of zeros. 0.1 goes in as 0x3dcccccd and comes back as 0x3dcccccf, so a round trip may
// change the last digits. Packing the result again gives the same word, so the loss does not build
// up. The caller must have checked qn_obj_is_float.
static inline constexpr qn_float_t qn_obj_float_get(qn_obj_t o) {
    uint32_t u = (uint32_t)o - 0x80800000u;
    return __builtin_bit_cast(qn_float_t, (u & ~(uint32_t)3) | ((u >> 2) & 3));
}

// ---------------------------------------------------------------------------------------------------
// Enumerations shared with every type.

typedef enum {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    // This is a separate bit above the plain kinds 0 to 4, so it can be or-ed onto one of them.
    // Code comparing a kind that may carry it has to mask it off first.
    PRINT_EXC_SUBCLASS = 0x80,
} qn_print_kind_t;

typedef enum {
    QN_UNARY_OP_POSITIVE,
    QN_UNARY_OP_NEGATIVE,
    QN_UNARY_OP_INVERT,
    QN_UNARY_OP_NOT,
    QN_UNARY_OP_BOOL,
    QN_UNARY_OP_LEN,
    QN_UNARY_OP_HASH,
    QN_UNARY_OP_ABS,
    QN_UNARY_OP_INT_MAYBE,
    QN_UNARY_OP_FLOAT_MAYBE,
    QN_UNARY_OP_COMPLEX_MAYBE,
    QN_UNARY_OP_SIZEOF,
    // This is the count of the operators above it, 12, and not an operator. An entry added after
    // it would fall outside the count.
    QN_UNARY_OP_NUM_RUNTIME,
} qn_unary_op_t;

// For a plain operator k (OR..POWER) the in-place form is k - 13 and the reflected form k + 15.
typedef enum {
    QN_BINARY_OP_LESS,
    QN_BINARY_OP_MORE,
    QN_BINARY_OP_EQUAL,
    QN_BINARY_OP_LESS_EQUAL,
    QN_BINARY_OP_MORE_EQUAL,
    QN_BINARY_OP_NOT_EQUAL,
    QN_BINARY_OP_IN,
    QN_BINARY_OP_IS,
    QN_BINARY_OP_EXCEPTION_MATCH,

    // The three groups of thirteen must list the same operators in the same order, since the
    // in-place and reflected forms are found by arithmetic. ADD is 27, so its in-place form is 27
    // - 13 = 14 and its reflected form 27 + 15 = 42.
    QN_BINARY_OP_INPLACE_OR,
    QN_BINARY_OP_INPLACE_XOR,
    QN_BINARY_OP_INPLACE_AND,
    QN_BINARY_OP_INPLACE_LSHIFT,
    QN_BINARY_OP_INPLACE_RSHIFT,
    QN_BINARY_OP_INPLACE_ADD,
    QN_BINARY_OP_INPLACE_SUBTRACT,
    QN_BINARY_OP_INPLACE_MULTIPLY,
    QN_BINARY_OP_INPLACE_MAT_MULTIPLY,
    QN_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    QN_BINARY_OP_INPLACE_TRUE_DIVIDE,
    QN_BINARY_OP_INPLACE_MODULO,
    QN_BINARY_OP_INPLACE_POWER,

    QN_BINARY_OP_OR,
    QN_BINARY_OP_XOR,
    QN_BINARY_OP_AND,
    QN_BINARY_OP_LSHIFT,
    QN_BINARY_OP_RSHIFT,
    QN_BINARY_OP_ADD,
    QN_BINARY_OP_SUBTRACT,
    QN_BINARY_OP_MULTIPLY,
    QN_BINARY_OP_MAT_MULTIPLY,
    QN_BINARY_OP_FLOOR_DIVIDE,
    QN_BINARY_OP_TRUE_DIVIDE,
    QN_BINARY_OP_MODULO,
    QN_BINARY_OP_POWER,

    // These two sit between the plain and the reflected group, which is why the reflected offset
    // is 15 and not 13. The offset must not be applied to them: 35 + 15 is 50, which is
    // QN_BINARY_OP_NOT_IN.
    QN_BINARY_OP_DIVMOD,
    QN_BINARY_OP_CONTAINS,

    QN_BINARY_OP_REVERSE_OR,
    QN_BINARY_OP_REVERSE_XOR,
    QN_BINARY_OP_REVERSE_AND,
    QN_BINARY_OP_REVERSE_LSHIFT,
    QN_BINARY_OP_REVERSE_RSHIFT,
    QN_BINARY_OP_REVERSE_ADD,
    QN_BINARY_OP_REVERSE_SUBTRACT,
    QN_BINARY_OP_REVERSE_MULTIPLY,
    QN_BINARY_OP_REVERSE_MAT_MULTIPLY,
    QN_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    QN_BINARY_OP_REVERSE_TRUE_DIVIDE,
    QN_BINARY_OP_REVERSE_MODULO,
    QN_BINARY_OP_REVERSE_POWER,

    QN_BINARY_OP_NOT_IN,
    QN_BINARY_OP_IS_NOT,
} qn_binary_op_t;
// Only the ends of the groups are checked here. Swapping two operators inside one group would
// still compile, yet break the offsets, so keep the order in step by hand.
static_assert(QN_BINARY_OP_INPLACE_OR == 9 && QN_BINARY_OP_INPLACE_POWER == 21 && QN_BINARY_OP_OR == 22 &&
              QN_BINARY_OP_POWER == 34 && QN_BINARY_OP_DIVMOD == 35 && QN_BINARY_OP_CONTAINS == 36 &&
              QN_BINARY_OP_REVERSE_OR == 37 && QN_BINARY_OP_REVERSE_POWER == 49 &&
              QN_BINARY_OP_NOT_IN == 50 && QN_BINARY_OP_IS_NOT == 51, "operator numbers are fixed");

// Type flags (16 bits).
#define QN_TYPE_FLAG_NONE (0x0000)
#define QN_TYPE_FLAG_SUBCLASSED (0x0001)
#define QN_TYPE_FLAG_SPECIAL_ACCESSORS (0x0002)
#define QN_TYPE_FLAG_EQ_IRREFLEXIVE (0x0004)
#define QN_TYPE_FLAG_EQ_ANY_TYPE (0x0008)
#define QN_TYPE_FLAG_EQ_OWN_NE (0x0010)
#define QN_TYPE_FLAG_METHOD_BINDING (0x0020)
#define QN_TYPE_FLAG_NATIVE_FUN (0x0040)
// The two iteration bits form one field with four values: neither, this one, the pair bit, or
// both. QN_TYPE_FLAG_ITER_STREAM contains this bit, so testing it alone also matches stream types;
// mask with QN_TYPE_FLAG_ITER_MASK and compare the whole value.
#define QN_TYPE_FLAG_ITER_NEXT (0x0080)
#define QN_TYPE_FLAG_ITER_PAIR (0x0100)
#define QN_TYPE_FLAG_ITER_STREAM (QN_TYPE_FLAG_ITER_NEXT | QN_TYPE_FLAG_ITER_PAIR)
// This is the bit qn_obj_is_native_type tests; a type without it counts as native.
#define QN_TYPE_FLAG_USER_CLASS (0x0200)
#define QN_TYPE_FLAG_STACK_SLICE (0x0400)
#define QN_TYPE_FLAG_JSON (0x0800)
// Must stay equal to the two iteration bits together, 0x0080 | 0x0100.
#define QN_TYPE_FLAG_ITER_MASK (0x0180)

// Buffer access kinds.
#define QN_BUF_READ (1)
#define QN_BUF_WRITE (2)
// Read and write are single bits, so this is both or-ed together: 1 | 2 = 3. QN_BUF_RAISE uses the
// next free bit and can be added to any of the three.
#define QN_BUF_RW (3)
#define QN_BUF_RAISE (4)

// ---------------------------------------------------------------------------------------------------
// Object header, slot signatures and the type object.

typedef struct _qn_obj_type_t qn_obj_type_t;
// The header has to be the first member of an object layout, because qn_obj_is_type casts a bare
// object pointer to this struct to read its type.
typedef struct _qn_obj_base_t {
    const qn_obj_type_t *type;
} qn_obj_base_t;

typedef struct _qn_obj_iter_buf_t qn_obj_iter_buf_t;
typedef struct _qn_buffer_info_t qn_buffer_info_t;
typedef struct _qn_obj_dict_t qn_obj_dict_t;
typedef struct _qn_map_t qn_map_t;

typedef qn_obj_t (*qn_make_new_fun_t)(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args);
typedef void (*qn_print_fun_t)(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind);
typedef qn_obj_t (*qn_call_fun_t)(qn_obj_t fun, size_t n_args, size_t n_kw, const qn_obj_t *args);
typedef qn_obj_t (*qn_unary_op_fun_t)(qn_unary_op_t op, qn_obj_t o);
typedef qn_obj_t (*qn_binary_op_fun_t)(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);
typedef void (*qn_attr_fun_t)(qn_obj_t self, qstr attr, qn_obj_t *dest);
// One function serves loading, storing and deleting, so value carries the request as well as the
// data: the in-band words QN_OBJ_SENTINEL and QN_OBJ_NULL stand beside real values. An
// implementation has to check for them before it treats value as an object.
typedef qn_obj_t (*qn_subscr_fun_t)(qn_obj_t self, qn_obj_t index, qn_obj_t value);
typedef qn_obj_t (*qn_getiter_fun_t)(qn_obj_t o, qn_obj_iter_buf_t *iter_buf);
// The end is reported as QN_OBJ_NULL and not as None, so None remains an ordinary item.
typedef qn_obj_t (*qn_iternext_fun_t)(qn_obj_t o);
typedef qn_int_t (*qn_buffer_fun_t)(qn_obj_t o, qn_buffer_info_t *info, qn_uint_t flags);

// Native function shapes.
typedef qn_obj_t (*qn_fun_0_t)(void);
typedef qn_obj_t (*qn_fun_1_t)(qn_obj_t);
typedef qn_obj_t (*qn_fun_2_t)(qn_obj_t, qn_obj_t);
typedef qn_obj_t (*qn_fun_3_t)(qn_obj_t, qn_obj_t, qn_obj_t);
typedef qn_obj_t (*qn_fun_var_t)(size_t n, const qn_obj_t *args);
typedef qn_obj_t (*qn_fun_kw_t)(size_t n, const qn_obj_t *args, qn_map_t *kw_args);

// Iteration slot when QN_TYPE_FLAG_ITER_PAIR alone is set.
typedef struct _qn_getiter_iternext_custom_t {
    // The iter slot then holds the address of this pair, not a function. It must be cast to this
    // struct before use; calling the slot value directly would jump into data.
    qn_getiter_fun_t getiter;
    qn_iternext_fun_t iternext;
} qn_getiter_iternext_custom_t;

// The type object: a 20-byte header, then only the slots the type has. Slot index n (1..12) means
// slots[n - 1]; index 0 means the type has no such slot (never test the slot pointer for null).
struct _qn_obj_type_t {
    qn_obj_base_t base;  // always &qn_type_type
    uint16_t flags;
    // A type name gets 16 bits, although an object word has room for qstr numbers up to 2^19.
    // QN_TS_INIT casts to uint16_t, so the name's number must be below 65536 or it would be cut
    // off.
    uint16_t name;  // qstr of __name__
    // The twelve bytes from here on must keep the order of the QN_TYPE_SLOT_ constants and match
    // slot_index[12] in qn_obj_type_n_t. Constant types are filled in through that array and read
    // back through these names.
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
    // The array adds nothing to sizeof, so copying a type by value would lose its slots. Pass
    // types by pointer.
    const void *slots[];
};
static_assert(sizeof(qn_obj_type_t) == 20, "a type without slots is the bare 20-byte header");

// A type object with room for exactly N slots; same layout as qn_obj_type_t followed by N pointers.
template <size_t N>
struct qn_obj_type_n_t {
    // These members must mirror the header of qn_obj_type_t exactly, as the same memory is read
    // through both types.
    qn_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index[12];
    const void *slots[N];
};
// Standard C++ has no zero-length arrays, so a type without slots needs its own form. QN_TS_INIT
// leaves out the last brace group in that case, which matches the missing member here.
template <>
struct qn_obj_type_n_t<0> {
    qn_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index[12];
};
// Heap classes always carry all twelve slots.
typedef qn_obj_type_n_t<12> qn_obj_full_type_t;
// Twelve 4-byte pointers after the header make 68 bytes.
static_assert(sizeof(qn_obj_full_type_t) == 20 + 12 * sizeof(void *), "full type layout");

// Slot kinds, in the order of the index bytes.
enum : uint8_t {
    // The numbers start at 0 and also serve as bit positions in qn_type_slots_unique. A new kind
    // needs an index byte, a QN_SLOT_TYPE_ and a QN_TS_CHECK_ macro, an entry in QN_TS_INIT, and
    // larger limits wherever twelve slots or 24 arguments are assumed.
    QN_TYPE_SLOT_make_new,
    QN_TYPE_SLOT_print,
    QN_TYPE_SLOT_call,
    QN_TYPE_SLOT_unary_op,
    QN_TYPE_SLOT_binary_op,
    QN_TYPE_SLOT_attr,
    QN_TYPE_SLOT_subscr,
    QN_TYPE_SLOT_iter,
    QN_TYPE_SLOT_buffer,
    QN_TYPE_SLOT_protocol,
    QN_TYPE_SLOT_parent,
    QN_TYPE_SLOT_locals_dict,
};

typedef const void *qn_slot_protocol_t;
typedef const void *qn_slot_parent_t;
typedef const void *qn_slot_iter_t;  // getiter, iternext or a custom pair, by the type's flags
// QN_OBJ_TYPE_GET_SLOT pastes the slot name onto this prefix to turn the untyped pointer back into
// its real signature, so the spelling must match the index member.
#define QN_SLOT_TYPE_make_new qn_make_new_fun_t
#define QN_SLOT_TYPE_print qn_print_fun_t
#define QN_SLOT_TYPE_call qn_call_fun_t
#define QN_SLOT_TYPE_unary_op qn_unary_op_fun_t
#define QN_SLOT_TYPE_binary_op qn_binary_op_fun_t
#define QN_SLOT_TYPE_attr qn_attr_fun_t
#define QN_SLOT_TYPE_subscr qn_subscr_fun_t
#define QN_SLOT_TYPE_iter qn_slot_iter_t
#define QN_SLOT_TYPE_buffer qn_buffer_fun_t
#define QN_SLOT_TYPE_protocol qn_slot_protocol_t
#define QN_SLOT_TYPE_parent qn_slot_parent_t
// The definer accepts a constant dictionary here, but the reader gets a pointer without const.
// Check is_fixed in its map before writing through it.
#define QN_SLOT_TYPE_locals_dict qn_obj_dict_t *

#define QN_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
// An index of 2 reads slots[1]. With index 0 this would read slots[-1], which is the last four
// index bytes taken as a pointer, so check QN_OBJ_TYPE_HAS_SLOT first or use the _OR_NULL form.
#define QN_OBJ_TYPE_GET_SLOT(t, f) ((QN_SLOT_TYPE_##f)(t)->slots[(t)->slot_index_##f - 1])
#define QN_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) \
    ((QN_SLOT_TYPE_##f)(QN_OBJ_TYPE_HAS_SLOT(t, f) ? QN_OBJ_TYPE_GET_SLOT(t, f) : nullptr))
// Used when building heap classes: slot n is slots[n - 1] of a qn_obj_full_type_t.
#define QN_OBJ_TYPE_SET_SLOT(t, f, val, n) ((t)->slot_index_##f = (n), (t)->slots[(n) - 1] = (const void *)(val))

// Compile-time helpers of the constant-type definer.
template <typename... K>
constexpr uint8_t qn_type_slot_count(K... kinds) { return (uint8_t)sizeof...(kinds); }
// Walks the listed kinds while n counts from 1, and keeps the position where the kind matches. For
// a type listing print and then call, asking for call gives 2 and asking for attr gives 0, the
// mark of a missing slot.
template <typename... K>
constexpr uint8_t qn_type_slot_index(int which, K... kinds) {
    uint8_t n = 0, found = 0;
    ((++n, found = ((int)kinds == which ? n : found)), ...);
    return found;
}
// Keeps one bit per kind already seen, and a kind whose bit is set again clears ok. Without this
// check a slot listed twice would silently use the later position. An empty list counts as unique.
template <typename... K>
constexpr bool qn_type_slots_unique(K... kinds) {
    int seen = 0;
    bool ok = true;
    ((ok = ok && !(seen & (1 << (int)kinds)), seen |= 1 << (int)kinds), ...);
    return ok;
}

// Slot values are checked against their slot's signature at compile time.
#define QN_TS_CHECK_make_new(v) static_cast<qn_make_new_fun_t>(v)
#define QN_TS_CHECK_print(v) static_cast<qn_print_fun_t>(v)
#define QN_TS_CHECK_call(v) static_cast<qn_call_fun_t>(v)
#define QN_TS_CHECK_unary_op(v) static_cast<qn_unary_op_fun_t>(v)
#define QN_TS_CHECK_binary_op(v) static_cast<qn_binary_op_fun_t>(v)
#define QN_TS_CHECK_attr(v) static_cast<qn_attr_fun_t>(v)
#define QN_TS_CHECK_subscr(v) static_cast<qn_subscr_fun_t>(v)
// This slot may hold a getiter, an iternext or the address of a pair, so there is no single
// signature to check against. The definer's author has to make the flags agree with the value.
#define QN_TS_CHECK_iter(v) (v)
#define QN_TS_CHECK_buffer(v) static_cast<qn_buffer_fun_t>(v)
// This cast takes data pointers only; a function given by mistake does not compile.
#define QN_TS_CHECK_protocol(v) static_cast<const void *>(v)
#define QN_TS_CHECK_parent(v) static_cast<const void *>(v)
#define QN_TS_CHECK_locals_dict(v) static_cast<const qn_obj_dict_t *>(v)

// Takes the slot name and drops the value, so one argument list can be expanded once for kinds and
// once for values.
#define QN_TS_KIND(s, v) QN_TYPE_SLOT_##s
#define QN_TS_VALUE(s, v) ((const void *)QN_TS_CHECK_##s(v))
// A macro cannot call itself, so there is one macro for each even argument count, and each peels
// off one pair. For print, p, call, c the 4-argument form gives M(print, p) and hands call, c to
// this one.
#define QN_TS_PAIRS_2(M, s, v) M(s, v)
#define QN_TS_PAIRS_4(M, s, v, ...) M(s, v), QN_TS_PAIRS_2(M, __VA_ARGS__)
#define QN_TS_PAIRS_6(M, s, v, ...) M(s, v), QN_TS_PAIRS_4(M, __VA_ARGS__)
#define QN_TS_PAIRS_8(M, s, v, ...) M(s, v), QN_TS_PAIRS_6(M, __VA_ARGS__)
#define QN_TS_PAIRS_10(M, s, v, ...) M(s, v), QN_TS_PAIRS_8(M, __VA_ARGS__)
#define QN_TS_PAIRS_12(M, s, v, ...) M(s, v), QN_TS_PAIRS_10(M, __VA_ARGS__)
#define QN_TS_PAIRS_14(M, s, v, ...) M(s, v), QN_TS_PAIRS_12(M, __VA_ARGS__)
#define QN_TS_PAIRS_16(M, s, v, ...) M(s, v), QN_TS_PAIRS_14(M, __VA_ARGS__)
#define QN_TS_PAIRS_18(M, s, v, ...) M(s, v), QN_TS_PAIRS_16(M, __VA_ARGS__)
#define QN_TS_PAIRS_20(M, s, v, ...) M(s, v), QN_TS_PAIRS_18(M, __VA_ARGS__)
#define QN_TS_PAIRS_22(M, s, v, ...) M(s, v), QN_TS_PAIRS_20(M, __VA_ARGS__)
#define QN_TS_PAIRS_24(M, s, v, ...) M(s, v), QN_TS_PAIRS_22(M, __VA_ARGS__)
// The arguments push the falling number list to the right, so the number that lands on N is their
// count. Four arguments give 4. An odd count leads to a name such as QN_TS_PAIRS_3, which does not
// exist, so a slot without its value fails to compile.
#define QN_TS_NARG(...) QN_TS_NARG_(__VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
#define QN_TS_NARG_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, N, ...) N
// The extra step lets QN_TS_NARG expand to a number before ## pastes it; pasting directly would
// join the unexpanded text.
#define QN_TS_CAT(a, b) QN_TS_CAT_(a, b)
#define QN_TS_CAT_(a, b) a##b
// An empty list must expand to nothing, because QN_TS_NARG would count it as one argument.
#define QN_TS_MAP(M, ...) __VA_OPT__(QN_TS_CAT(QN_TS_PAIRS_, QN_TS_NARG(__VA_ARGS__))(M, __VA_ARGS__))

#define QN_TS_INDEX(which, ...) qn_type_slot_index(QN_TYPE_SLOT_##which __VA_OPT__(, QN_TS_MAP(QN_TS_KIND, __VA_ARGS__)))
#define QN_TS_SLOT_COUNT(...) qn_type_slot_count(QN_TS_MAP(QN_TS_KIND, __VA_ARGS__))
// Each index is worked out on its own from the full list, so slots may be listed in any order.
// Listing call, c, print, p gives call index 1, print index 2, the other ten 0, and the slots c,
// p. The twelve entries must follow the order of the index bytes.
#define QN_TS_INIT(qstr_name, type_flags, ...)                                                                \
    {{&qn_type_type},                                                                                          \
     (uint16_t)(type_flags),                                                                                   \
     (uint16_t)(qstr_name),                                                                                    \
     {QN_TS_INDEX(make_new, __VA_ARGS__), QN_TS_INDEX(print, __VA_ARGS__), QN_TS_INDEX(call, __VA_ARGS__),      \
      QN_TS_INDEX(unary_op, __VA_ARGS__), QN_TS_INDEX(binary_op, __VA_ARGS__), QN_TS_INDEX(attr, __VA_ARGS__),  \
      QN_TS_INDEX(subscr, __VA_ARGS__), QN_TS_INDEX(iter, __VA_ARGS__), QN_TS_INDEX(buffer, __VA_ARGS__),       \
      QN_TS_INDEX(protocol, __VA_ARGS__), QN_TS_INDEX(parent, __VA_ARGS__),                                    \
      QN_TS_INDEX(locals_dict, __VA_ARGS__)},                                                                  \
     __VA_OPT__({QN_TS_MAP(QN_TS_VALUE, __VA_ARGS__)})}
#define QN_TS_UNIQUE(...) \
    static_assert(qn_type_slots_unique(QN_TS_MAP(QN_TS_KIND, __VA_ARGS__)), "a slot is listed twice")

// Define a constant type object in one statement, listing only the slots it has:
//   QN_DEFINE_CONST_OBJ_TYPE(qn_type_bool, QN_QSTR_bool, QN_TYPE_FLAG_JSON, print, bool_print, ...);
// The object is laid out with exactly that many slot pointers and is reachable under `name` as a
// qn_obj_type_t (both names share one symbol). The _STATIC form makes a type private to its file.
#define QN_DEFINE_CONST_OBJ_TYPE(name, qstr_name, type_flags, ...)                                          \
    QN_TS_UNIQUE(__VA_ARGS__);                                                                                 \
    extern const qn_obj_type_t name;                                                                           \
    extern const qn_obj_type_n_t<QN_TS_SLOT_COUNT(__VA_ARGS__)> name##_def __asm__(#name);                     \
    const qn_obj_type_n_t<QN_TS_SLOT_COUNT(__VA_ARGS__)> name##_def = QN_TS_INIT(qstr_name, type_flags, __VA_ARGS__)
// Two declarations share one assembler name: code uses the qn_obj_type_t one, while the data is
// defined under name_def. The compiler sees no use of the latter, so the used attribute keeps it
// from being dropped. The definition is a static symbol, so two files may use the same type name.
#define QN_DEFINE_CONST_OBJ_TYPE_STATIC(name, qstr_name, type_flags, ...)                                   \
    QN_TS_UNIQUE(__VA_ARGS__);                                                                                 \
    extern const qn_obj_type_t name __asm__("qn_local_type_" #name);                                          \
    __attribute__((used)) static const qn_obj_type_n_t<QN_TS_SLOT_COUNT(__VA_ARGS__)> name##_def              \
        __asm__("qn_local_type_" #name) = QN_TS_INIT(qstr_name, type_flags, __VA_ARGS__)

// ---------------------------------------------------------------------------------------------------
// Shared object layouts.

typedef struct _qn_map_elem_t {
    qn_obj_t key;
    qn_obj_t value;
} qn_map_elem_t;

typedef struct _qn_rom_map_elem_t {
    qn_obj_t key;
    qn_obj_t value;
} qn_rom_map_elem_t;

// Open-addressing hash table; a fixed ordered table is a constant array scanned in order.
#define QN_MAP_ALLOC_BITS (17)
#define QN_MAP_ALLOC_MAX (((size_t)1 << QN_MAP_ALLOC_BITS) - 1)
#define QN_MAP_DELETED_MAX (((size_t)1 << (8 * sizeof(size_t) - QN_MAP_ALLOC_BITS)) - 1)
struct _qn_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;    // constant, never written
    size_t is_ordered : 1;  // linear table kept in insertion order
    size_t used : (8 * sizeof(size_t) - 3);
    // Slot counts share a word: 17 bits hold any table the board's RAM can hold.
    size_t alloc : QN_MAP_ALLOC_BITS;
    size_t deleted : (8 * sizeof(size_t) - QN_MAP_ALLOC_BITS);  // deleted markers, counted for growth
    qn_map_elem_t *table;
};

struct _qn_obj_dict_t {
    qn_obj_base_t base;
    qn_map_t map;
};

// The items follow the header in the same block, so the length is settled when the block is
// allocated; see qn_obj_malloc_var.
typedef struct _qn_obj_tuple_t {
    qn_obj_base_t base;
    size_t len;
    qn_obj_t items[];
} qn_obj_tuple_t;

typedef struct _qn_obj_list_t {
    qn_obj_base_t base;
    size_t alloc;
    size_t len;
    // The items live in a separate block, so it can be replaced by a larger one while pointers to
    // the list object stay valid. len counts the items in use, alloc the room in the block.
    qn_obj_t *items;
} qn_obj_list_t;

typedef struct _qn_obj_module_t {
    qn_obj_base_t base;
    qn_obj_dict_t *globals;
} qn_obj_module_t;

typedef struct _qn_obj_fun_builtin_fixed_t {
    qn_obj_base_t base;
    // Nothing in the object says which member is set except its type, qn_type_fun_builtin_0 to
    // qn_type_fun_builtin_3. The type and the member must be chosen together, as the
    // QN_DEFINE_CONST_FUN_OBJ_ macros do.
    union {
        qn_fun_0_t _0;
        qn_fun_1_t _1;
        qn_fun_2_t _2;
        qn_fun_3_t _3;
    } fun;
} qn_obj_fun_builtin_fixed_t;

typedef struct _qn_obj_fun_builtin_var_t {
    qn_obj_base_t base;
    uint32_t sig;  // bit 0 takes keywords, bits 1..16 max positional, bits 17..31 min positional
    union {
        qn_fun_var_t var;
        qn_fun_kw_t kw;
    } fun;
} qn_obj_fun_builtin_var_t;

typedef struct _qn_obj_static_class_method_t {
    qn_obj_base_t base;
    qn_obj_t fun;
} qn_obj_static_class_method_t;

typedef struct _qn_obj_property_t {
    qn_obj_base_t base;
    qn_obj_t proxy[3];  // getter, setter, deleter; None where absent
} qn_obj_property_t;

typedef struct _qn_obj_cell_t {
    qn_obj_base_t base;
    qn_obj_t obj;
} qn_obj_cell_t;

typedef struct _qn_obj_singleton_t {
    qn_obj_base_t base;
    qstr name;
} qn_obj_singleton_t;

typedef struct _qn_obj_slice_t {
    qn_obj_base_t base;
    // The three parts are object words and not plain integers, so they still have to be converted
    // and fitted to a length before they can index anything.
    qn_obj_t start;
    qn_obj_t stop;
    qn_obj_t step;
} qn_obj_slice_t;

// Four words a caller may provide (often on its stack) so that an iterator needs no heap block.
struct _qn_obj_iter_buf_t {
    // An iterator built in here must start with the object header and fit in 16 bytes. If the
    // caller keeps the buffer on its stack, the iterator must not be used after that function
    // returns.
    qn_obj_base_t base;
    qn_obj_t buf[3];
};

struct _qn_buffer_info_t {
    // The pointer is not const even when only QN_BUF_READ was asked for, so the caller has to keep
    // to the access it requested.
    void *buf;
    size_t len;
    int typecode;  // array type code; 'B' for plain bytes
};

// What a str object knows of its text: whether every character is one byte, so that indexing needs no
// walk over the UTF-8. Found on first need and kept.
enum { QN_STR_TEXT_UNKNOWN = 0, QN_STR_TEXT_ASCII = 1, QN_STR_TEXT_WIDE = 2 };

// Heap and interned strings share this object form; hash is the interned-string hash (0 = not computed),
// at most 30 bits wide, so the text kind shares its word.
typedef struct _qn_obj_str_t {
    qn_obj_base_t base;
    size_t hash : (8 * sizeof(size_t) - 2);
    size_t text_kind : 2;  // QN_STR_TEXT_...; str only
    size_t len;            // in bytes
    const byte *data;
} qn_obj_str_t;

// ---------------------------------------------------------------------------------------------------
// Defining constant objects.

#define QN_ROM_QSTR(q) QN_OBJ_NEW_QSTR(q)
#define QN_ROM_INT(i) QN_OBJ_NEW_SMALL_INT(i)
#define QN_ROM_PTR(p) ((qn_obj_t)(p))
#define QN_ROM_NONE qn_const_none
#define QN_ROM_FALSE qn_const_false
#define QN_ROM_TRUE qn_const_true

// A constant dictionary over a table of qn_rom_map_elem_t with interned-string keys.
#define QN_DEFINE_CONST_MAP(map_name, table_name) \
    const qn_map_t map_name = {1, 1, 1, QN_ARRAY_SIZE(table_name), QN_ARRAY_SIZE(table_name), 0, (qn_map_elem_t *)(qn_rom_map_elem_t *)(table_name)}
#define QN_DEFINE_CONST_DICT(dict_name, table_name)                                                        \
    const qn_obj_dict_t dict_name = {{&qn_type_dict},                                                      \
                                     {1, 1, 1, QN_ARRAY_SIZE(table_name), QN_ARRAY_SIZE(table_name), 0,    \
                                      (qn_map_elem_t *)(qn_rom_map_elem_t *)(table_name)}}

// Argument-count signature word of a variable-argument native function.
#define QN_FUN_SIG(n_args_min, n_args_max, takes_kw) \
    ((uint32_t)(((uint32_t)(n_args_min) << 17) | ((uint32_t)(n_args_max) << 1) | ((takes_kw) ? 1 : 0)))
#define QN_OBJ_FUN_ARGS_MAX (0xffff)

#define QN_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    const qn_obj_fun_builtin_fixed_t obj_name = {{&qn_type_fun_builtin_0}, {._0 = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    const qn_obj_fun_builtin_fixed_t obj_name = {{&qn_type_fun_builtin_1}, {._1 = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    const qn_obj_fun_builtin_fixed_t obj_name = {{&qn_type_fun_builtin_2}, {._2 = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    const qn_obj_fun_builtin_fixed_t obj_name = {{&qn_type_fun_builtin_3}, {._3 = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name)                                     \
    const qn_obj_fun_builtin_var_t obj_name = {{&qn_type_fun_builtin_var},                              \
                                               QN_FUN_SIG(n_args_min, QN_OBJ_FUN_ARGS_MAX, false),      \
                                               {.var = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name)                 \
    const qn_obj_fun_builtin_var_t obj_name = {{&qn_type_fun_builtin_var},                              \
                                               QN_FUN_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
#define QN_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name)                                      \
    const qn_obj_fun_builtin_var_t obj_name = {{&qn_type_fun_builtin_var},                              \
                                               QN_FUN_SIG(n_args_min, QN_OBJ_FUN_ARGS_MAX, true),       \
                                               {.kw = fun_name}}
#define QN_DECLARE_CONST_FUN_OBJ_0(obj_name) extern const qn_obj_fun_builtin_fixed_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_1(obj_name) extern const qn_obj_fun_builtin_fixed_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_2(obj_name) extern const qn_obj_fun_builtin_fixed_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_3(obj_name) extern const qn_obj_fun_builtin_fixed_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_VAR(obj_name) extern const qn_obj_fun_builtin_var_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name) extern const qn_obj_fun_builtin_var_t obj_name
#define QN_DECLARE_CONST_FUN_OBJ_KW(obj_name) extern const qn_obj_fun_builtin_var_t obj_name

// ---------------------------------------------------------------------------------------------------
// Built-in type objects (constant data).

extern const qn_obj_type_t qn_type_type;
// Types are compared by address, so each must exist once in the program. The declared type covers
// only the header; the real object is followed by as many slot pointers as its definition lists.
extern const qn_obj_type_t qn_type_object;
extern const qn_obj_type_t qn_type_NoneType;
extern const qn_obj_type_t qn_type_bool;
extern const qn_obj_type_t qn_type_int;
extern const qn_obj_type_t qn_type_str;
extern const qn_obj_type_t qn_type_bytes;
extern const qn_obj_type_t qn_type_bytearray;
extern const qn_obj_type_t qn_type_float;
extern const qn_obj_type_t qn_type_complex;
extern const qn_obj_type_t qn_type_tuple;
extern const qn_obj_type_t qn_type_list;
extern const qn_obj_type_t qn_type_dict;
extern const qn_obj_type_t qn_type_ordereddict;
extern const qn_obj_type_t qn_type_set;
extern const qn_obj_type_t qn_type_frozenset;
extern const qn_obj_type_t qn_type_range;
extern const qn_obj_type_t qn_type_slice;
extern const qn_obj_type_t qn_type_module;
extern const qn_obj_type_t qn_type_singleton;
extern const qn_obj_type_t qn_type_cell;
extern const qn_obj_type_t qn_type_property;
extern const qn_obj_type_t qn_type_staticmethod;
extern const qn_obj_type_t qn_type_classmethod;
extern const qn_obj_type_t qn_type_bound_meth;
extern const qn_obj_type_t qn_type_fun_builtin_0;
extern const qn_obj_type_t qn_type_fun_builtin_1;
extern const qn_obj_type_t qn_type_fun_builtin_2;
extern const qn_obj_type_t qn_type_fun_builtin_3;
extern const qn_obj_type_t qn_type_fun_builtin_var;
extern const qn_obj_type_t qn_type_polymorph_iter;
extern const qn_obj_type_t qn_type_traceback;

// Exception classes.
extern const qn_obj_type_t qn_type_BaseException;
extern const qn_obj_type_t qn_type_SystemExit;
extern const qn_obj_type_t qn_type_KeyboardInterrupt;
extern const qn_obj_type_t qn_type_ReloadException;
extern const qn_obj_type_t qn_type_GeneratorExit;
extern const qn_obj_type_t qn_type_Exception;
extern const qn_obj_type_t qn_type_StopIteration;
extern const qn_obj_type_t qn_type_StopAsyncIteration;
extern const qn_obj_type_t qn_type_ArithmeticError;
extern const qn_obj_type_t qn_type_OverflowError;
extern const qn_obj_type_t qn_type_ZeroDivisionError;
extern const qn_obj_type_t qn_type_AssertionError;
extern const qn_obj_type_t qn_type_AttributeError;
extern const qn_obj_type_t qn_type_EOFError;
extern const qn_obj_type_t qn_type_ImportError;
extern const qn_obj_type_t qn_type_LookupError;
extern const qn_obj_type_t qn_type_IndexError;
extern const qn_obj_type_t qn_type_KeyError;
extern const qn_obj_type_t qn_type_MemoryError;
extern const qn_obj_type_t qn_type_NameError;
extern const qn_obj_type_t qn_type_OSError;
extern const qn_obj_type_t qn_type_BlockingIOError;
extern const qn_obj_type_t qn_type_ConnectionError;
extern const qn_obj_type_t qn_type_BrokenPipeError;
extern const qn_obj_type_t qn_type_ConnectionAbortedError;
extern const qn_obj_type_t qn_type_ConnectionRefusedError;
extern const qn_obj_type_t qn_type_ConnectionResetError;
extern const qn_obj_type_t qn_type_FileExistsError;
extern const qn_obj_type_t qn_type_FileNotFoundError;
extern const qn_obj_type_t qn_type_InterruptedError;
extern const qn_obj_type_t qn_type_IsADirectoryError;
extern const qn_obj_type_t qn_type_NotADirectoryError;
extern const qn_obj_type_t qn_type_PermissionError;
extern const qn_obj_type_t qn_type_TimeoutError;
extern const qn_obj_type_t qn_type_RuntimeError;
extern const qn_obj_type_t qn_type_NotImplementedError;
extern const qn_obj_type_t qn_type_SyntaxError;
extern const qn_obj_type_t qn_type_IndentationError;
extern const qn_obj_type_t qn_type_TypeError;
extern const qn_obj_type_t qn_type_ValueError;
extern const qn_obj_type_t qn_type_UnicodeError;
extern const qn_obj_type_t qn_type_UnicodeDecodeError;
extern const qn_obj_type_t qn_type_UnicodeEncodeError;
extern const qn_obj_type_t qn_type_Warning;
extern const qn_obj_type_t qn_type_FutureWarning;

// Constant objects.
extern const qn_obj_singleton_t qn_const_ellipsis_obj;
extern const qn_obj_singleton_t qn_const_notimplemented_obj;
extern const qn_obj_tuple_t qn_const_empty_tuple_obj;
#define qn_const_ellipsis (QN_OBJ_FROM_PTR(&qn_const_ellipsis_obj))
#define qn_const_notimplemented (QN_OBJ_FROM_PTR(&qn_const_notimplemented_obj))
#define qn_const_empty_tuple (QN_OBJ_FROM_PTR(&qn_const_empty_tuple_obj))

// ---------------------------------------------------------------------------------------------------
// Generic operations.

const qn_obj_type_t *qn_obj_get_type(qn_obj_t o);
const char *qn_obj_get_type_str(qn_obj_t o);
// Matches the exact type only, so an instance of a subclass gives false. The order of the tests
// matters: the tag and the null word are ruled out before memory is read. Values held in the word
// itself, such as small ints and interned strings, give false for any type.
static inline bool qn_obj_is_type(qn_obj_t o, const qn_obj_type_t *t) {
    return qn_obj_is_obj(o) && o != QN_OBJ_NULL && ((const qn_obj_base_t *)QN_OBJ_TO_PTR(o))->type == t;
}
// A str comes in two forms, a tagged word or a heap object, so testing for qn_type_str alone would
// miss interned strings.
static inline bool qn_obj_is_str(qn_obj_t o) { return qn_obj_is_qstr(o) || qn_obj_is_type(o, &qn_type_str); }
static inline bool qn_obj_is_str_or_bytes(qn_obj_t o) {
    return qn_obj_is_qstr(o) || qn_obj_is_type(o, &qn_type_str) || qn_obj_is_type(o, &qn_type_bytes);
}
static inline bool qn_obj_is_bool(qn_obj_t o) { return o == qn_const_false || o == qn_const_true; }
// A small int or an int object (big integer).
static inline bool qn_obj_is_int(qn_obj_t o) { return qn_obj_is_small_int(o) || qn_obj_is_type(o, &qn_type_int); }
// Looks only at the flag in the type itself and does not follow the parents, so a user class
// derived from a native type is not native.
static inline bool qn_obj_is_native_type(const qn_obj_type_t *t) { return !(t->flags & QN_TYPE_FLAG_USER_CLASS); }

void qn_obj_print_helper(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind);
void qn_obj_print(qn_obj_t o, qn_print_kind_t kind);  // to the interpreter's standard output
void qn_obj_print_exception(const qn_print_t *print, qn_obj_t exc);

bool qn_obj_is_true(qn_obj_t o);
bool qn_obj_is_callable(qn_obj_t o);
// The answer is an object, so it must not be used directly as a C condition: False is the nonzero
// word 0x1e. Use qn_obj_equal where a bool is needed.
qn_obj_t qn_obj_equal_not_equal(qn_binary_op_t op, qn_obj_t o1, qn_obj_t o2);
bool qn_obj_equal(qn_obj_t o1, qn_obj_t o2);
qn_obj_t qn_obj_id(qn_obj_t o);
// True and False are immediates here and not int objects, so qn_obj_is_int rejects them; this test
// adds them.
static inline bool qn_obj_is_integer(qn_obj_t o) { return qn_obj_is_int(o) || qn_obj_is_bool(o); }

qn_int_t qn_obj_get_int(qn_obj_t o);
qn_int_t qn_obj_get_int_truncated(qn_obj_t o);
bool qn_obj_get_int_maybe(qn_obj_t o, qn_int_t *value);
// The integer an object stands for as an index: an int, a bool's value, or what an instance's __index__
// returns (which must be an int); null for other objects.
qn_obj_t qn_obj_index_maybe(qn_obj_t o);
qn_float_t qn_obj_get_float(qn_obj_t o);
bool qn_obj_get_float_maybe(qn_obj_t o, qn_float_t *value);
void qn_obj_get_complex(qn_obj_t o, qn_float_t *real, qn_float_t *imag);
bool qn_obj_get_complex_maybe(qn_obj_t o, qn_float_t *real, qn_float_t *imag);
void qn_obj_get_array(qn_obj_t o, size_t *len, qn_obj_t **items);
void qn_obj_get_array_fixed_n(qn_obj_t o, size_t len, qn_obj_t **items);
size_t qn_get_index(const qn_obj_type_t *type, size_t len, qn_obj_t index, bool is_slice);
qn_obj_t qn_obj_len(qn_obj_t o);
qn_obj_t qn_obj_len_maybe(qn_obj_t o);
qn_obj_t qn_obj_subscr(qn_obj_t base, qn_obj_t index, qn_obj_t val);
qn_obj_t qn_obj_generic_subscript_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf);
qn_obj_t qn_identity(qn_obj_t self);
QN_DECLARE_CONST_FUN_OBJ_1(qn_identity_obj);

// The result has to be checked before bufinfo is used. The _raise form returns nothing, so it
// suits callers that have no other way to go on.
bool qn_get_buffer(qn_obj_t o, qn_buffer_info_t *bufinfo, qn_uint_t flags);
void qn_get_buffer_raise(qn_obj_t o, qn_buffer_info_t *bufinfo, qn_uint_t flags);
const void *qn_proto_get(uint16_t name, qn_obj_t o);
const void *qn_proto_get_or_throw(uint16_t name, qn_obj_t o);

// True when type derives from object_type (itself included) through its parent slots.
bool qn_obj_is_subclass_fast(const qn_obj_type_t *type, const qn_obj_type_t *object_type);

void *qn_obj_malloc_helper(size_t num_bytes, const qn_obj_type_t *type);
void *qn_obj_malloc_with_finaliser_helper(size_t num_bytes, const qn_obj_type_t *type);
// The block is sized from struct_type alone, so a trailing array gets no room; qn_obj_malloc_var
// is the form for that.
#define qn_obj_malloc(struct_type, obj_type) ((struct_type *)qn_obj_malloc_helper(sizeof(struct_type), (obj_type)))
// Adds the room for the trailing items to the fixed part: a tuple of 3 takes 8 + 3 * 4 = 20 bytes.
#define qn_obj_malloc_var(struct_type, var_field, var_type, var_num, obj_type) \
    ((struct_type *)qn_obj_malloc_helper(sizeof(struct_type) + sizeof(var_type) * (var_num), (obj_type)))
#define qn_obj_malloc_with_finaliser(struct_type, obj_type) \
    ((struct_type *)qn_obj_malloc_with_finaliser_helper(sizeof(struct_type), (obj_type)))

// ---------------------------------------------------------------------------------------------------
// int: small integers in the word, big integers as int objects (py/objint.h).

qn_obj_t qn_obj_new_int(qn_int_t value);
// Values with the top bit set need this form. 0x80000000 passed to qn_obj_new_int would turn into
// a negative number.
qn_obj_t qn_obj_new_int_from_uint(qn_uint_t value);
qn_obj_t qn_obj_new_int_from_ll(long long value);
qn_obj_t qn_obj_new_int_from_ull(unsigned long long value);
// The int binary operator: lhs is a small int or int object, rhs anything; null when unsupported.
qn_obj_t qn_obj_int_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);
qn_obj_t qn_obj_int_unary_op(qn_unary_op_t op, qn_obj_t o);
// Values of int objects (big integers): checked against a signed word, truncated to 32 bits, as float.
qn_int_t qn_obj_int_get_checked(qn_obj_t self_in);
qn_int_t qn_obj_int_get_truncated(qn_obj_t self_in);
qn_float_t qn_obj_int_as_float(qn_obj_t self_in);

// ---------------------------------------------------------------------------------------------------
// str and bytes (the minimal forms the core relies on).

qn_obj_t qn_obj_new_str(const char *data, size_t len);  // a heap str (constant for 0 or 1 ASCII bytes)
qn_obj_t qn_obj_new_str_copy(const qn_obj_type_t *type, const byte *data, size_t len);  // always a heap object
qn_obj_t qn_obj_new_str_from_cstr(const char *str);
qn_obj_t qn_obj_new_bytes(const byte *data, size_t len);
const char *qn_obj_str_get_str(qn_obj_t self_in);  // NUL-terminated
const char *qn_obj_str_get_data(qn_obj_t self_in, size_t *len);  // str or bytes
qstr qn_obj_str_get_qstr(qn_obj_t self_in);                    // interns a heap string
bool qn_obj_str_equal(qn_obj_t s1, qn_obj_t s2);             // both str, or both bytes
size_t qn_obj_str_get_hash(qn_obj_t self_in);
void qn_str_print_quoted(const qn_print_t *print, const byte *str_data, size_t str_len, bool is_bytes);

// ---------------------------------------------------------------------------------------------------
// slice and property.

qn_obj_t qn_obj_new_slice(qn_obj_t start, qn_obj_t stop, qn_obj_t step);
const qn_obj_t *qn_obj_property_get(qn_obj_t self_in, size_t *n);  // getter, setter, deleter; n = 3

// ---------------------------------------------------------------------------------------------------
// float.

qn_obj_t qn_obj_float_binary_op(qn_binary_op_t op, qn_float_t lhs_val, qn_obj_t rhs);
// Takes the plain float and not an object word, so a caller holding an object unpacks it with
// qn_obj_float_get first.
void qn_obj_float_print_value(const qn_print_t *print, qn_float_t f);
