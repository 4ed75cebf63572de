// Arbitrary-precision integers over 16-bit digits: the arithmetic behind big Python ints.
// Relies on py/misc.h (digit arrays on the collected heap, which raise MemoryError when full).
#pragma once
#include "py/misc.h"
#include "py/qnconfig.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
#define MPZ_DIG_SIZE (16)
#define MPZ_DIG_MASK ((mpz_dbl_dig_t)0xffff)

// A number is sign and magnitude; the magnitude has no leading zero digits and zero is never negative.
typedef struct _mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;  // dig belongs to the caller and never grows
    size_t alloc : 30;     // capacity of dig, in digits
    size_t len;            // digits in use; 0 is the value 0
    mpz_dig_t *dig;        // least significant first
} mpz_t;
static_assert(sizeof(mpz_t) == 12, "a number is three words");

// Digits a machine word needs: enough for the fixed wrapper of a small int.
#define MPZ_NUM_DIG_FOR_INT (2)

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, qn_int_t val);
// Wraps val in the caller's array (at least MPZ_NUM_DIG_FOR_INT digits) without allocating.
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, qn_int_t val);
void mpz_deinit(mpz_t *z);  // gives the digit array back (not a fixed one)

mpz_t *mpz_clone(const mpz_t *src);  // a new number on the heap, freed with mpz_free
void mpz_free(mpz_t *z);
void mpz_need_dig(mpz_t *z, size_t need);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, qn_int_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
void mpz_set_from_float(mpz_t *z, qn_float_t f);  // the integer part; f must be finite
// Reads digits of base (2..36) from str, skipping '_'; stops at the first other character and returns
// how many characters were consumed.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base);
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf);  // unsigned

static inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
static inline bool mpz_is_neg(const mpz_t *z) { return z->neg != 0; }
static inline bool mpz_is_odd(const mpz_t *z) { return z->len > 0 && (z->dig[0] & 1) != 0; }
int mpz_cmp(const mpz_t *a, const mpz_t *b);  // -1, 0 or 1
size_t mpz_bit_length(const mpz_t *z);        // bits of the magnitude

// Operations write dest, which may be one of the operands.
void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);  // -z - 1
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t n);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t n);  // rounds towards minus infinity
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Bitwise operations on two's-complement numbers of unbounded width.
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);  // rhs < 0 gives 0
// (lhs ** rhs) mod m with the sign of m; rhs >= 0 and m != 0.
void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *m);
// Floor division: the remainder takes the divisor's sign. rhs != 0; quo and rem are distinct numbers
// (either may be null when not wanted) and may be operands.
void mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs);

qn_int_t mpz_hash(const mpz_t *z);
bool mpz_as_int_checked(const mpz_t *z, qn_int_t *value);  // false when outside a signed word
qn_uint_t mpz_as_uint_truncated(const mpz_t *z);            // the low 32 bits of the two's complement
qn_float_t mpz_as_float(const mpz_t *z);
// Writes len bytes of the two's complement; returns false when the value does not fit them
// (as a signed number when as_signed, else as an unsigned one).
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf);

// Upper bound of the text mpz_as_str_inpl writes, terminator included.
size_t mpz_as_str_size(const mpz_t *z, unsigned int base, const char *prefix, char comma);
// Text in base 2..32 with an optional prefix ("0x") and grouping character (0 for none); digits above
// 9 start at base_char ('a' or 'A'). buf must hold mpz_as_str_size bytes; returns the length.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *buf);
