// The `struct` module: packing values into bytes and back by a format (byte order @=<>!, codes
// xcbB?hHiIlLqQefdsP with counts). Native mode is the board's: little-endian, 4-byte long and pointer,
// items aligned to their size. Errors are struct.error. Relies on py/objint.h for wide integers.
#include <math.h>
#include <string.h>
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Converts between values and bytes by walking a format string item by item. The entry points
// first run format_measure, which rejects a malformed format and gives the byte size, so that
// buffers can be sized or checked before they are touched. pack_into_buf and unpack_buf then walk
// the same string again through format_next, item_offset and item_bytes; these walks and the
// measuring one must advance alike, or data would land outside the measured size. Integers and
// floats pass through store_uint and load_uint, where byte order is applied. Struct objects keep a
// checked format and hand it to the module's functions, and iter_unpack keeps a running offset
// between steps.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(struct_type_error, QN_QSTR_error, QN_TYPE_FLAG_NONE, make_new, qn_obj_exception_make_new,
                                print, qn_obj_exception_print, attr, qn_obj_exception_attr, parent, &qn_type_Exception);

// Callers put no return after a call to this: the lines that follow their checks rely on control
// not coming back.
QN_NORETURN static void raise_error(qn_rom_error_text_t msg) {
    qn_raise_msg(&struct_type_error, msg);
}

// ---------------------------------------------------------------------------------------------------
// Formats.

typedef struct _format_t {
    // Points straight into the format object's own data, without a copy, so that object must stay
    // alive during the walk. It moves forward only; a second pass needs a new format_init.
    const byte *p;
    const byte *end;
    bool native;  // native sizes and alignment ('@', the default)
    bool big_endian;
} format_t;

typedef struct _format_item_t {
    size_t count;  // repeat count, or the length of an 's' field
    char code;
    size_t size;   // of one value
} format_item_t;

// Consumes the optional order character, which counts only as the very first character. Anywhere
// else, even after a leading space, it reaches code_size as an item code and is refused as a bad
// char. An empty format is accepted and has no items.
static void format_init(format_t *f, qn_obj_t fmt_in) {
    if (!qn_obj_is_str_or_bytes(fmt_in)) {
        qn_raise_TypeError(QN_ERROR_TEXT("Struct() argument 1 must be a str or bytes object"));
    }
    size_t len;
    f->p = (const byte *)qn_obj_str_get_data(fmt_in, &len);
    f->end = f->p + len;
    f->native = true;
    f->big_endian = false;
    if (f->p < f->end) {
        switch (*f->p) {
            case '@': f->p++; break;
            case '=': case '<': f->native = false; f->p++; break;
            case '>': case '!': f->native = false; f->big_endian = true; f->p++; break;
            default: break;
        }
    }
}

// A result of 0 means an unknown code, which format_next turns into an error. P has a size in
// native mode only, so '<P' is refused. The sizes are powers of two, which the mask in item_offset
// needs.
static size_t code_size(char code, bool native) {
    switch (code) {
        case 'x': case 'c': case 'b': case 'B': case '?': case 's': return 1;
        case 'h': case 'H': case 'e': return 2;
        case 'i': case 'I': case 'l': case 'L': case 'f': return 4;
        case 'q': case 'Q': case 'd': return 8;
        case 'P': return native ? 4 : 0;
        default: return 0;
    }
}

// The next item, white space skipped; false at the end of the format.
static bool format_next(format_t *f, format_item_t *item) {
    // Skips the space and the characters from tab to carriage return. This happens only in front
    // of an item, so a space between a count and its code is taken as the code and refused.
    while (f->p < f->end && (*f->p == ' ' || (*f->p >= '\t' && *f->p <= '\r'))) {
        f->p++;
    }
    if (f->p >= f->end) {
        return false;
    }
    size_t count = 1;
    if (*f->p >= '0' && *f->p <= '9') {
        count = 0;
        while (f->p < f->end && *f->p >= '0' && *f->p <= '9') {
            size_t next = count * 10 + (*f->p++ - '0');
            // The division catches a product that wrapped round in 32 bits, and the second test
            // caps the count. For 3000000000, count reaches 300000000 and the last digit makes
            // next 3000000000, which is above 0x7fffffff and raises.
            if (next / 10 != count || next > 0x7fffffff) {
                raise_error(QN_ERROR_TEXT("total struct size too long"));
            }
            count = next;
        }
        // The digits may have used up the format, as in '4', so the end is tested again before the
        // code is read.
        if (f->p >= f->end) {
            raise_error(QN_ERROR_TEXT("repeat count given without format specifier"));
        }
    }
    item->code = (char)*f->p++;
    item->count = count;
    item->size = code_size(item->code, f->native);
    if (item->size == 0) {
        raise_error(QN_ERROR_TEXT("bad char in struct format"));
    }
    return true;
}

// Where an item starts: native items are aligned to their own size.
static size_t item_offset(const format_t *f, const format_item_t *item, size_t offset) {
    if (f->native && item->size > 1) {
        // Rounds up to the next multiple of the size: offset 5 with a 4-byte item gives (5 + 3) &
        // ~3 = 8. An offset that is already a multiple stays. Since this ignores the count, '0i'
        // takes no bytes but still aligns.
        offset = (offset + item->size - 1) & ~(item->size - 1);
    }
    return offset;
}

// Must agree with the total that format_measure computes in 64 bits; after that check the product
// here cannot overflow.
static size_t item_bytes(const format_item_t *item) {
    return item->code == 's' ? item->count : item->count * item->size;
}

// An 's' item takes one value whatever its count, even 0, while other codes take one per repeat
// and 'x' takes none. So '3s2h4x' needs 1 + 2 + 0 = 3 values.
static size_t item_values(const format_item_t *item) {
    return item->code == 'x' ? 0 : item->code == 's' ? 1 : item->count;
}

// Total size of the format, and the number of values it holds.
static size_t format_measure(qn_obj_t fmt_in, size_t *n_values) {
    format_t f;
    format_init(&f, fmt_in);
    format_item_t item;
    size_t size = 0;
    size_t values = 0;
    while (format_next(&f, &item)) {
        size = item_offset(&f, &item, size);
        // In 64 bits, so that a huge count cannot wrap the 32-bit size round to a small one.
        uint64_t total = (uint64_t)size + (uint64_t)item.count * (item.code == 's' ? 1 : item.size);
        // The cap also keeps the size positive when it is cast to int for the error messages.
        if (total > 0x7fffffff) {
            raise_error(QN_ERROR_TEXT("total struct size too long"));
        }
        size = (size_t)total;
        values += item_values(&item);
    }
    if (n_values != nullptr) {
        *n_values = values;
    }
    // Padding comes only before an item, not after the last one: 'ib' measures 5. A closing zero
    // count adds it, as in 'ib0i', which measures 8.
    return size;
}

// ---------------------------------------------------------------------------------------------------
// Values.

static void store_uint(byte *p, uint64_t v, size_t size, bool big_endian) {
    // Writes the low size bytes of v and drops the rest, so a negative number in 64-bit two's
    // complement comes out right at any width. 0x1234 in two bytes is stored as 34 12, or as 12 34
    // when big_endian. Single byte stores also mean that p needs no alignment.
    for (size_t i = 0; i < size; i++) {
        p[big_endian ? size - 1 - i : i] = (byte)(v >> (8 * i));
    }
}

static uint64_t load_uint(const byte *p, size_t size, bool big_endian) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) {
        // The cast comes before the shift because a byte would otherwise be promoted to a 32-bit
        // int, too narrow for shifts of 32 and more.
        v |= (uint64_t)p[big_endian ? size - 1 - i : i] << (8 * i);
    }
    return v;
}

// An integer argument as 64 bits, checked against the range of a field of size bytes.
static uint64_t int_arg(qn_obj_t o, size_t size, bool is_signed) {
    if (!qn_obj_is_integer(o)) {
        raise_error(QN_ERROR_TEXT("required argument is not an integer"));
    }
    // Nine bytes hold every value of any field plus one sign byte, so a field's range is a test of them.
    byte raw[9];
    // Small ints and bools are spread over the nine bytes by hand, with the sign copied into
    // raw[8], so that they meet the same range test as wide ints. True packs as 1.
    if (qn_obj_is_small_int(o) || qn_obj_is_bool(o)) {
        int64_t v = qn_obj_is_bool(o) ? (o == qn_const_true) : QN_OBJ_SMALL_INT_VALUE(o);
        store_uint(raw, (uint64_t)v, 8, false);
        raw[8] = v < 0 ? 0xff : 0;
    } else {
        // An exception raised by the conversion lands in the else branch and is replaced by the
        // module's own range error. nlr_pop takes the handler off again on the normal path, before
        // the function goes on.
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            qn_obj_int_to_bytes(o, sizeof(raw), raw, false, true, true);
            nlr_pop();
        } else {
            raise_error(QN_ERROR_TEXT("argument out of range"));
        }
    }
    uint64_t bits = load_uint(raw, 8, false);
    bool in_range;
    if (is_signed) {
        int64_t v = (int64_t)bits;
        // The ninth byte must merely repeat the sign of the lower 64 bits. For 2**63 the low bits
        // look negative while raw[8] is 0, so 'q' refuses it and 'Q' accepts it.
        bool fits64 = raw[8] == (v < 0 ? 0xff : 0);
        // For one byte lim is 128, allowing -128 to 127. Size 8 gets a dummy 0, because the limit
        // 2**63 does not fit an int64_t; there fits64 alone decides.
        int64_t lim = size == 8 ? 0 : (int64_t)1 << (8 * size - 1);
        in_range = fits64 && (size == 8 || (v >= -lim && v < lim));
    } else {
        // A negative number has 0xff in raw[8] and fails here, whatever the width. The size test
        // comes first because a shift by 64 is undefined.
        in_range = raw[8] == 0 && (size == 8 || bits < ((uint64_t)1 << (8 * size)));
    }
    if (!in_range) {
        raise_error(QN_ERROR_TEXT("argument out of range"));
    }
    return bits;
}

// Single precision to IEEE half, rounding to nearest even; values beyond the half range overflow.
static uint16_t float_to_half(qn_float_t f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    uint16_t sign = (uint16_t)((b >> 16) & 0x8000);
    uint32_t exp = (b >> 23) & 0xff;
    uint32_t man = b & 0x7fffff;
    if (exp == 0xff) {
        return sign | 0x7c00 | (man ? 0x200 : 0);  // inf or a quiet NaN
    }
    // Swaps the single-precision exponent bias of 127 for the half's 15. For 1.0, exp is 127 and e
    // is 15; kept becomes 0x400, and the result is 15 << 10 = 0x3c00.
    int32_t e = (int32_t)exp - 127 + 15;
    uint32_t full = man | 0x800000;  // with the hidden bit; 24 significant bits
    uint32_t shift;
    uint32_t half_exp;
    if (e >= 1) {
        shift = 13;
        half_exp = (uint32_t)e;
    } else {
        // Subnormal half: fewer significant bits; below 2**-25 everything rounds to zero.
        if (e < -10 || exp == 0) {
            return sign;
        }
        // The shift runs from 14 at e = 0 to 24 at e = -10, so it stays below the word width.
        // 2**-24 has e = -9 and shift 23, which leaves kept = 1, the smallest subnormal half.
        shift = (uint32_t)(14 - e);
        half_exp = 0;
    }
    uint32_t kept = full >> shift;
    uint32_t rest = full & ((1u << shift) - 1);
    uint32_t halfway = 1u << (shift - 1);
    // On an exact tie only an odd kept is raised, which gives the even neighbour. If a subnormal
    // is rounded up to 0x400, those bits already read as the smallest normal half.
    if (rest > halfway || (rest == halfway && (kept & 1))) {
        kept++;
    }
    uint32_t value = half_exp == 0 ? kept : ((half_exp << 10) + (kept - 0x400));  // a carry moves the exponent
    // Tested after rounding, since rounding can carry into the infinity pattern: 65504 packs as
    // 0x7bff, but 65520 is a tie on an odd kept, becomes 0x7c00 and raises. The exception is
    // OverflowError, so a handler for the module's error type does not see it.
    if (value >= 0x7c00) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("float too large to pack with e format"));
    }
    return sign | (uint16_t)value;
}

// Exact for finite halves, as their 11 significant bits fit a float. A normal one is its mantissa
// with the hidden bit, scaled by 2**(exp - 25): 0x3c00 gives 1024 * 2**-10 = 1.0. Negating at the
// end keeps the sign of zero.
static qn_float_t half_to_float(uint16_t h) {
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t man = h & 0x3ff;
    qn_float_t v;
    if (exp == 0) {
        v = ldexpf((qn_float_t)man, -24);
    } else if (exp == 31) {
        v = man ? NAN : INFINITY;
    } else {
        v = ldexpf((qn_float_t)(man | 0x400), (int)exp - 25);
    }
    return (h & 0x8000) ? -v : v;
}

static qn_float_t float_arg(qn_obj_t o) {
    qn_float_t f;
    if (!qn_obj_get_float_maybe(o, &f)) {
        raise_error(QN_ERROR_TEXT("required argument is not a float"));
    }
    return f;
}

// Writes one value, exactly item->size bytes at p. 's' and 'x' must not get here, because
// pack_into_buf deals with them; they would fall into the integer case.
static void pack_value(const format_t *f, const format_item_t *item, byte *p, qn_obj_t v) {
    switch (item->code) {
        case 'c': {
            if (!(qn_obj_is_type(v, &qn_type_bytes) || qn_obj_is_type(v, &qn_type_bytearray))) {
                raise_error(QN_ERROR_TEXT("char format requires a bytes object of length 1"));
            }
            size_t len;
            const char *s = qn_obj_str_get_data(v, &len);
            if (len != 1) {
                raise_error(QN_ERROR_TEXT("char format requires a bytes object of length 1"));
            }
            *p = (byte)s[0];
            return;
        }
        case '?':
            *p = qn_obj_is_true(v) ? 1 : 0;
            return;
        case 'e':
            store_uint(p, float_to_half(float_arg(v)), 2, f->big_endian);
            return;
        case 'f': {
            qn_float_t x = float_arg(v);
            uint32_t bits;
            memcpy(&bits, &x, 4);
            store_uint(p, bits, 4, f->big_endian);
            return;
        }
        case 'd': {
            // The argument has already been reduced to single precision, so the eight bytes carry
            // no more precision than an 'f' field would.
            double x = float_arg(v);
            uint64_t bits;
            memcpy(&bits, &x, 8);
            store_uint(p, bits, 8, f->big_endian);
            return;
        }
        default: {
            // The codes not listed, B, H, I, L, Q and P, are unsigned. unpack_value repeats this
            // list, and the two must stay the same for values to survive a round trip.
            bool is_signed = item->code == 'b' || item->code == 'h' || item->code == 'i' || item->code == 'l' || item->code == 'q';
            store_uint(p, int_arg(v, item->size, is_signed), item->size, f->big_endian);
            return;
        }
    }
}

static qn_obj_t unpack_value(const format_t *f, const format_item_t *item, const byte *p) {
    switch (item->code) {
        case 'c':
            return qn_obj_new_bytes(p, 1);
        case '?':
            return *p ? qn_const_true : qn_const_false;
        case 'e':
            return qn_obj_new_float(half_to_float((uint16_t)load_uint(p, 2, f->big_endian)));
        case 'f': {
            uint32_t bits = (uint32_t)load_uint(p, 4, f->big_endian);
            qn_float_t x;
            memcpy(&x, &bits, 4);
            return qn_obj_new_float(x);
        }
        case 'd': {
            uint64_t bits = load_uint(p, 8, f->big_endian);
            double x;
            memcpy(&x, &bits, 8);
            return qn_obj_new_float((qn_float_t)x);  // floats here are single precision
        }
        default: {
            uint64_t bits = load_uint(p, item->size, f->big_endian);
            bool is_signed = item->code == 'b' || item->code == 'h' || item->code == 'i' || item->code == 'l' || item->code == 'q';
            if (!is_signed) {
                return qn_obj_new_int_from_ull(bits);
            }
            unsigned shift = 64 - 8 * (unsigned)item->size;
            // Moves the field's top bit to bit 63 and shifts back arithmetically, which copies the
            // sign down. For one byte 0xff the shift is 56 and the result is -1; for eight bytes
            // it is 0 and changes nothing.
            return qn_obj_new_int_from_ll((int64_t)(bits << shift) >> shift);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Packing and unpacking over a buffer.

// Packs n values into buf (already the format's size, zeroed).
static void pack_into_buf(qn_obj_t fmt_in, byte *buf, size_t n, const qn_obj_t *values) {
    size_t expected;
    format_measure(fmt_in, &expected);
    // The loop below reads values[vi++] without a bound of its own, so this exact match is what
    // keeps it inside the argument array.
    if (n != expected) {
        qn_raise_msg_varg(&struct_type_error, QN_ERROR_TEXT("pack expected %d items for packing (got %d)"), (int)expected,
                          (int)n);
    }
    format_t f;
    format_init(&f, fmt_in);
    format_item_t item;
    size_t offset = 0;
    size_t vi = 0;
    while (format_next(&f, &item)) {
        offset = item_offset(&f, &item, offset);
        byte *p = buf + offset;
        if (item.code == 's') {
            qn_obj_t v = values[vi++];
            if (!(qn_obj_is_type(v, &qn_type_bytes) || qn_obj_is_type(v, &qn_type_bytearray))) {
                raise_error(QN_ERROR_TEXT("argument for 's' must be a bytes object"));
            }
            size_t len;
            const char *s = qn_obj_str_get_data(v, &len);
            // Longer data is cut and shorter data leaves the zeros already in buf: b'abc' in a
            // '5s' field becomes abc followed by two zero bytes.
            memcpy(p, s, len < item.count ? len : item.count);
        } else if (item.code != 'x') {
            for (size_t k = 0; k < item.count; k++) {
                pack_value(&f, &item, p + k * item.size, values[vi++]);
            }
        }
        offset += item_bytes(&item);
    }
}

// Does not know the buffer's length: the caller must have checked that the format's full size can
// be read at buf.
static qn_obj_t unpack_buf(qn_obj_t fmt_in, const byte *buf) {
    size_t n;
    format_measure(fmt_in, &n);
    // Made without contents and filled by the walk, which stores exactly n items because
    // format_measure counted them by the same item rules. When n is 0 nothing is stored.
    qn_obj_t tuple = qn_obj_new_tuple(n, nullptr);
    qn_obj_t *items = ((qn_obj_tuple_t *)QN_OBJ_TO_PTR(tuple))->items;
    format_t f;
    format_init(&f, fmt_in);
    format_item_t item;
    size_t offset = 0;
    size_t vi = 0;
    while (format_next(&f, &item)) {
        offset = item_offset(&f, &item, offset);
        const byte *p = buf + offset;
        if (item.code == 's') {
            // Returns the whole field, zero padding included, so b'abc' packed with '5s' comes
            // back five bytes long.
            items[vi++] = qn_obj_new_bytes(p, item.count);
        } else if (item.code != 'x') {
            for (size_t k = 0; k < item.count; k++) {
                items[vi++] = unpack_value(&f, &item, p + k * item.size);
            }
        }
        offset += item_bytes(&item);
    }
    return tuple;
}

// An offset into a buffer of len bytes (negative: from its end), which must leave room for size bytes.
static size_t buffer_offset(qn_obj_t offset_in, size_t len, size_t size, bool packing) {
    // An offset that was not given arrives as QN_OBJ_NULL and counts as 0.
    qn_int_t offset = offset_in == QN_OBJ_NULL ? 0 : qn_obj_get_int(offset_in);
    if (offset < 0) {
        if ((size_t)0 - (size_t)offset > len) {  // the magnitude, without negating the most negative int
            qn_raise_msg_varg(&struct_type_error, QN_ERROR_TEXT("offset %d out of range for %d-byte buffer"), (int)offset,
                              (int)len);
        }
        // Counts from the end: -4 in a 10-byte buffer becomes 6. The check above makes sure the
        // sum is not negative.
        offset += (qn_int_t)len;
    }
    // The first comparison protects the second, whose unsigned subtraction would wrap if offset
    // were past len. An offset equal to len passes only for a size of 0.
    if ((size_t)offset > len || len - (size_t)offset < size) {
        qn_raise_msg_varg(&struct_type_error,
                          packing ? QN_ERROR_TEXT("pack_into requires a buffer of at least %u bytes for packing %d bytes at offset %d (actual buffer size is %d)")
                                  : QN_ERROR_TEXT("unpack_from requires a buffer of at least %u bytes for unpacking %d bytes at offset %d (actual buffer size is %d)"),
                          (unsigned)(size + (size_t)offset), (int)size, (int)offset, (int)len);
    }
    return (size_t)offset;
}

static qn_obj_t struct_calcsize(qn_obj_t fmt_in) {
    return qn_obj_new_int_from_uint(format_measure(fmt_in, nullptr));
}
static QN_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

static qn_obj_t struct_pack(size_t n_args, const qn_obj_t *args) {
    size_t size = format_measure(args[0], nullptr);
    vstr_t out;
    vstr_init_len(&out, size);
    // pack_into_buf skips pad bytes, alignment gaps and the tails of short 's' fields, so without
    // this they would hold whatever was in the memory before.
    memset(out.buf, 0, size);
    pack_into_buf(args[0], (byte *)out.buf, n_args - 1, args + 1);
    return qn_obj_new_bytes_from_vstr(&out);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

static qn_obj_t struct_pack_into(size_t n_args, const qn_obj_t *args) {
    size_t size = format_measure(args[0], nullptr);
    qn_buffer_info_t info;
    qn_get_buffer_raise(args[1], &info, QN_BUF_WRITE);
    size_t offset = buffer_offset(args[2], info.len, size, true);
    // Packed aside first, so that a bad value leaves the buffer as it was.
    vstr_t out;
    vstr_init_len(&out, size);
    memset(out.buf, 0, size);
    // The format, buffer and offset come before the values. The minimum of 3 arguments in the
    // function object keeps n_args - 3 from wrapping.
    pack_into_buf(args[0], (byte *)out.buf, n_args - 3, args + 3);
    memcpy((byte *)info.buf + offset, out.buf, size);
    vstr_clear(&out);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

static qn_obj_t struct_unpack(qn_obj_t fmt_in, qn_obj_t data_in) {
    size_t size = format_measure(fmt_in, nullptr);
    qn_buffer_info_t info;
    qn_get_buffer_raise(data_in, &info, QN_BUF_READ);
    // The length must match exactly; for a record inside a larger buffer there is unpack_from.
    if (info.len != size) {
        qn_raise_msg_varg(&struct_type_error, QN_ERROR_TEXT("unpack requires a buffer of %d bytes"), (int)size);
    }
    return unpack_buf(fmt_in, (const byte *)info.buf);
}
static QN_DEFINE_CONST_FUN_OBJ_2(struct_unpack_obj, struct_unpack);

static qn_obj_t struct_unpack_from(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Indexes vals, so the order must be that of the allowed table.
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_format, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_offset, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    };
    // struct_obj_unpack_from also depends on this upper limit: it passes an array of three slots
    // with the caller's own count, and a larger count must be refused before the arguments are
    // read.
    qn_arg_check_num(n_args, 0, 2, 3, false);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    size_t size = format_measure(vals[ARG_format].u_obj, nullptr);
    qn_buffer_info_t info;
    qn_get_buffer_raise(vals[ARG_buffer].u_obj, &info, QN_BUF_READ);
    size_t offset = buffer_offset(vals[ARG_offset].u_obj, info.len, size, false);
    return unpack_buf(vals[ARG_format].u_obj, (const byte *)info.buf + offset);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 2, struct_unpack_from);

// iter_unpack(fmt, buffer): an iterator unpacking one record per step. It holds the buffer's object
// and takes its bytes again at every step, so a bytearray that was resized meanwhile is read safely.
typedef struct _struct_unpack_iter_t {
    qn_obj_base_t base;
    qn_obj_t fmt;
    qn_obj_t buffer;
    size_t size;    // of one record
    size_t offset;  // of the next record
} struct_unpack_iter_t;

// Returns QN_OBJ_NULL to end the iteration when less than one whole record is left, so a buffer
// that shrank ends it without an error. The offset moves only after the record was unpacked, and
// an exhausted iterator goes on if the buffer has since grown.
static qn_obj_t unpack_iter_next(qn_obj_t self_in) {
    struct_unpack_iter_t *self = (struct_unpack_iter_t *)QN_OBJ_TO_PTR(self_in);
    qn_buffer_info_t info;
    qn_get_buffer_raise(self->buffer, &info, QN_BUF_READ);
    if (self->offset > info.len || info.len - self->offset < self->size) {
        return QN_OBJ_NULL;
    }
    qn_obj_t record = unpack_buf(self->fmt, (const byte *)info.buf + self->offset);
    self->offset += self->size;
    return record;
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(struct_type_unpack_iter, QN_QSTR_unpack_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)unpack_iter_next);

static qn_obj_t struct_iter_unpack(qn_obj_t fmt_in, qn_obj_t data_in) {
    size_t size = format_measure(fmt_in, nullptr);
    // A size of 0 would divide by zero in the check below, and the iterator's offset would never
    // move.
    if (size == 0) {
        raise_error(QN_ERROR_TEXT("cannot iteratively unpack with a struct of length 0"));
    }
    qn_buffer_info_t info;
    qn_get_buffer_raise(data_in, &info, QN_BUF_READ);
    if (info.len % size != 0) {
        qn_raise_msg_varg(&struct_type_error, QN_ERROR_TEXT("iterative unpacking requires a buffer of a multiple of %d bytes"),
                          (int)size);
    }
    struct_unpack_iter_t *it = qn_obj_malloc(struct_unpack_iter_t, &struct_type_unpack_iter);
    it->fmt = fmt_in;
    it->buffer = data_in;
    it->size = size;
    it->offset = 0;
    return QN_OBJ_FROM_PTR(it);
}
static QN_DEFINE_CONST_FUN_OBJ_2(struct_iter_unpack_obj, struct_iter_unpack);

// Struct(format): the format checked once, with its size; the methods are the module's functions
// with this format in front of their arguments.
typedef struct _struct_obj_t {
    qn_obj_base_t base;
    qn_obj_t format;  // as a str
    size_t size;
} struct_obj_t;

// A plain cast without a type check, so self_in must be an object made by struct_make_new.
static struct_obj_t *struct_of(qn_obj_t self_in) {
    return (struct_obj_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t struct_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    // Measured before anything is allocated, so a malformed format raises here and no Struct
    // object is made with one.
    size_t size = format_measure(args[0], nullptr);
    struct_obj_t *self = qn_obj_malloc(struct_obj_t, type);
    self->format = args[0];
    // A bytes format is accepted but turned into a str, so that the format attribute has one type.
    if (!qn_obj_is_str(args[0])) {
        size_t len;
        const char *data = qn_obj_str_get_data(args[0], &len);
        self->format = qn_obj_new_str(data, len);
    }
    self->size = size;
    return QN_OBJ_FROM_PTR(self);
}

static void struct_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // read-only
    }
    if (attr == QN_QSTR_format) {
        dest[0] = struct_of(self_in)->format;
    } else if (attr == QN_QSTR_size) {
        dest[0] = qn_obj_new_int_from_uint(struct_of(self_in)->size);
    } else {
        // Passes other names on to the type's locals_dict, where the methods are; without it,
        // looking up pack would fail.
        dest[1] = QN_OBJ_SENTINEL;
    }
}

// Calls fun with the format in place of self.
static qn_obj_t call_with_format(qn_obj_t (*fun)(size_t, const qn_obj_t *), size_t n_args, const qn_obj_t *args) {
    // As long as args, because the format replaces self instead of being added. The copy is needed
    // as the caller's array is const. n_args must be at least 1, which the function objects'
    // minimums ensure.
    qn_obj_t *with_format = m_new(qn_obj_t, n_args);
    with_format[0] = struct_of(args[0])->format;
    memcpy(with_format + 1, args + 1, (n_args - 1) * sizeof(qn_obj_t));
    qn_obj_t result = fun(n_args, with_format);
    m_del(qn_obj_t, with_format, n_args);
    return result;
}

static qn_obj_t struct_obj_pack(size_t n_args, const qn_obj_t *args) {
    return call_with_format(struct_pack, n_args, args);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(struct_obj_pack_obj, 1, struct_obj_pack);

static qn_obj_t struct_obj_pack_into(size_t n_args, const qn_obj_t *args) {
    return call_with_format(struct_pack_into, n_args, args);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(struct_obj_pack_into_obj, 3, struct_obj_pack_into);

static qn_obj_t struct_obj_unpack(qn_obj_t self_in, qn_obj_t data_in) {
    return struct_unpack(struct_of(self_in)->format, data_in);
}
static QN_DEFINE_CONST_FUN_OBJ_2(struct_obj_unpack_obj, struct_obj_unpack);

static qn_obj_t struct_obj_unpack_from(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Slots for arguments that were not given stay QN_OBJ_NULL. An offset given by name is not in
    // args; it travels in kw_args, which is passed on unchanged.
    qn_obj_t with_format[3] = {struct_of(args[0])->format, n_args > 1 ? args[1] : QN_OBJ_NULL,
                               n_args > 2 ? args[2] : QN_OBJ_NULL};
    return struct_unpack_from(n_args, with_format, kw_args);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(struct_obj_unpack_from_obj, 2, struct_obj_unpack_from);

static qn_obj_t struct_obj_iter_unpack(qn_obj_t self_in, qn_obj_t data_in) {
    return struct_iter_unpack(struct_of(self_in)->format, data_in);
}
static QN_DEFINE_CONST_FUN_OBJ_2(struct_obj_iter_unpack_obj, struct_obj_iter_unpack);

static const qn_rom_map_elem_t struct_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_pack), QN_ROM_PTR(&struct_obj_pack_obj)},
    {QN_ROM_QSTR(QN_QSTR_pack_into), QN_ROM_PTR(&struct_obj_pack_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_unpack), QN_ROM_PTR(&struct_obj_unpack_obj)},
    {QN_ROM_QSTR(QN_QSTR_unpack_from), QN_ROM_PTR(&struct_obj_unpack_from_obj)},
    {QN_ROM_QSTR(QN_QSTR_iter_unpack), QN_ROM_PTR(&struct_obj_iter_unpack_obj)},
};
static QN_DEFINE_CONST_DICT(struct_locals, struct_locals_table);

QN_DEFINE_CONST_OBJ_TYPE_STATIC(struct_type_struct, QN_QSTR_Struct, QN_TYPE_FLAG_NONE, make_new, struct_make_new,
                                attr, struct_attr, locals_dict, &struct_locals);

static const qn_rom_map_elem_t struct_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_struct)},
    {QN_ROM_QSTR(QN_QSTR_calcsize), QN_ROM_PTR(&struct_calcsize_obj)},
    {QN_ROM_QSTR(QN_QSTR_pack), QN_ROM_PTR(&struct_pack_obj)},
    {QN_ROM_QSTR(QN_QSTR_pack_into), QN_ROM_PTR(&struct_pack_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_unpack), QN_ROM_PTR(&struct_unpack_obj)},
    {QN_ROM_QSTR(QN_QSTR_unpack_from), QN_ROM_PTR(&struct_unpack_from_obj)},
    {QN_ROM_QSTR(QN_QSTR_iter_unpack), QN_ROM_PTR(&struct_iter_unpack_obj)},
    {QN_ROM_QSTR(QN_QSTR_error), QN_ROM_PTR(&struct_type_error)},
    {QN_ROM_QSTR(QN_QSTR_Struct), QN_ROM_PTR(&struct_type_struct)},
};
QN_DEFINE_MODULE(qn_module_struct, struct_module_globals_table);
