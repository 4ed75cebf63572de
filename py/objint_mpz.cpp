// The int type for values beyond the small-int range: int objects over mpz_t, the operators that big
// or overflowing operands reach, conversions to and from floats, text and bytes, and the int methods.
// Relies on py/objint.h, py/mpz.h and py/runtime.h.
#include <math.h>
#include <string.h>
#include "py/map.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// A float beyond this many bits of magnitude is near the single-precision limit (2**128).
#define FLOAT_SAFE_BITS (120)

// Holds ints outside the small-int range as objects around an mpz_t and carries out the operations
// the small-int code passes on. Operands are viewed as mpz numbers through int_mpz, which wraps
// small values in the caller's stack storage without a heap object. A computed result goes into a
// fresh object and then through int_result, which turns it back into a small int if it fits. That
// last step keeps one form per value, and other code relies on it, for example when it compares an
// int word directly with small int 1. The method table at the end is what the int type in
// py/objint.cpp refers to.
qn_obj_int_t *qn_obj_int_new_mpz(void) {
    qn_obj_int_t *o = qn_obj_malloc(qn_obj_int_t, &qn_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

// A result that fits a small int becomes one, and its object is given back at once.
static qn_obj_t int_result(qn_obj_int_t *o) {
    qn_int_t value;
    // Both tests are needed: a number such as 2**30 fits a machine word but not a small int.
    if (mpz_as_int_checked(&o->mpz, &value) && QN_SMALL_INT_FITS(value)) {
        // The digits are released before the object that refers to them. After this the caller's
        // pointer is dead, so int_result must be the last use of it.
        mpz_deinit(&o->mpz);
        m_free(o);
        return QN_OBJ_NEW_SMALL_INT(value);
    }
    return QN_OBJ_FROM_PTR(o);
}

// A small-int word wrapped on the caller's stack.
typedef struct _int_operand_t {
    // The digits of fixed live in dig, so a pointer obtained from int_mpz is valid only as long as
    // this struct is in scope.
    mpz_t fixed;
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
} int_operand_t;

// The number behind an int word (small int, bool or int object).
static const mpz_t *int_mpz(qn_obj_t o, int_operand_t *tmp) {
    // Bools are mapped to 0 or 1 first, as they are neither small-int words nor int objects.
    // Whatever is left at the end is read as an int object without a check, so the caller must
    // have tested the type.
    if (qn_obj_is_bool(o)) {
        o = QN_OBJ_NEW_SMALL_INT(o == qn_const_true);
    }
    if (qn_obj_is_small_int(o)) {
        mpz_init_fixed_from_int(&tmp->fixed, tmp->dig, MPZ_NUM_DIG_FOR_INT, QN_OBJ_SMALL_INT_VALUE(o));
        return &tmp->fixed;
    }
    return &((const qn_obj_int_t *)QN_OBJ_TO_PTR(o))->mpz;
}

// ---------------------------------------------------------------------------------------------------
// Constructors and accessors.

qn_obj_t qn_obj_new_int_from_ll(long long value) {
    if (QN_SMALL_INT_FITS(value)) {
        return QN_OBJ_NEW_SMALL_INT((qn_int_t)value);
    }
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    // The range was tested above, so the object can be returned without going through int_result.
    // The last argument marks the value as signed.
    mpz_set_from_ll(&o->mpz, value, true);
    return QN_OBJ_FROM_PTR(o);
}

qn_obj_t qn_obj_new_int_from_ull(unsigned long long value) {
    if (value <= (unsigned long long)QN_SMALL_INT_MAX) {
        return QN_OBJ_NEW_SMALL_INT((qn_int_t)value);
    }
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    // The cast only carries the bits. The false argument has them read as unsigned, so a value of
    // 2**63 or more does not turn negative.
    mpz_set_from_ll(&o->mpz, (long long)value, false);
    return QN_OBJ_FROM_PTR(o);
}

qn_obj_t qn_obj_new_int_from_float(qn_float_t f) {
    // NaN is the one value unequal to itself. NaN and infinity must be refused first because
    // neither has an integer value to convert.
    if (f != f) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (isinf(f)) {
        qn_raise_msg_varg(&qn_type_OverflowError, QN_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    // The bound is 2**30, tested on the magnitude before the cast, since casting a float outside
    // the word's range is undefined. Exactly -2**30 fails the strict test, takes the longer path
    // and is made small again by int_result.
    if (fabsf(f) < 1073741824.0f) {
        return QN_OBJ_NEW_SMALL_INT((qn_int_t)f);  // truncates towards zero
    }
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    mpz_set_from_float(&o->mpz, f);
    return int_result(o);
}

qn_obj_t qn_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    *str += mpz_set_from_str(&o->mpz, *str, len, neg, base);
    // Few digits or leading zeros can give a small value, so the result is normalised like any
    // other.
    return int_result(o);
}

// Reads an int as a machine word or raises OverflowError. The word is wider than a small int, so
// an int object such as 2**30 still succeeds. The argument must already be known to be an int,
// because anything but a small int is read as an int object.
qn_int_t qn_obj_int_get_checked(qn_obj_t self_in) {
    if (qn_obj_is_small_int(self_in)) {
        return QN_OBJ_SMALL_INT_VALUE(self_in);
    }
    qn_int_t value;
    if (!mpz_as_int_checked(&((const qn_obj_int_t *)QN_OBJ_TO_PTR(self_in))->mpz, &value)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return value;
}

// Counterpart of the checked reading for callers that accept a cut-down value: a number too large
// for the word does not raise.
qn_int_t qn_obj_int_get_truncated(qn_obj_t self_in) {
    if (qn_obj_is_small_int(self_in)) {
        return QN_OBJ_SMALL_INT_VALUE(self_in);
    }
    return (qn_int_t)mpz_as_uint_truncated(&((const qn_obj_int_t *)QN_OBJ_TO_PTR(self_in))->mpz);
}

int qn_obj_int_sign(qn_obj_t self_in) {
    int_operand_t tmp;
    const mpz_t *z = int_mpz(self_in, &tmp);
    return mpz_is_zero(z) ? 0 : mpz_is_neg(z) ? -1 : 1;
}

qn_float_t qn_obj_int_as_float_impl(qn_obj_t self_in) {
    int_operand_t tmp;
    qn_float_t f = mpz_as_float(int_mpz(self_in, &tmp));
    // A magnitude beyond the float range shows up as infinity, which is reported as an error so
    // that it does not spread through later arithmetic.
    if (isinf(f)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("int too large to convert to float"));
    }
    return f;
}

void qn_obj_int_to_bytes(qn_obj_t self_in, size_t len, byte *buf, bool big_endian, bool is_signed, bool overflow_check) {
    int_operand_t tmp;
    const mpz_t *z = int_mpz(self_in, &tmp);
    // Tested before anything is written, so that a negative value gets its own message and not the
    // one about the buffer size.
    if (overflow_check && !is_signed && mpz_is_neg(z)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("can't convert negative int to unsigned"));
    }
    // The conversion stands left of && so that it runs even without overflow_check; swapping the
    // two would leave buf unwritten. When the check fails, the buffer has already been written to.
    if (!mpz_as_bytes(z, big_endian, is_signed, len, buf) && overflow_check) {
        qn_raise_msg_varg(&qn_type_OverflowError, QN_ERROR_TEXT("value would overflow a %d byte buffer"), (int)len);
    }
}

qn_obj_t qn_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf) {
    // Short input is gathered in a word, most significant byte first in either order. The loop
    // stops early once another byte might not fit: for ff ff ff ff it ends after three bytes, as
    // 0xffffff is above 2**22.
    qn_uint_t value = 0;
    size_t i = 0;
    // Eight more bits keep a value below 2**22 inside the small-int range.
    for (; i < len && value < (1u << 22); i++) {
        value = (value << 8) | (big_endian ? buf[i] : buf[len - 1 - i]);
    }
    // All bytes were taken, so the word holds the whole value. Leading zero bytes do not count
    // against it, and empty input gives 0.
    if (i == len) {
        return QN_OBJ_NEW_SMALL_INT(value);
    }
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    // Starts again from the first byte; the partial word is dropped.
    mpz_set_from_bytes(&o->mpz, big_endian, len, buf);
    return int_result(o);
}

char *qn_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, qn_obj_t self_in, unsigned int base,
                           const char *prefix, char base_char, char comma) {
    int_operand_t tmp;
    const mpz_t *z = int_mpz(self_in, &tmp);
    size_t need = mpz_as_str_size(z, base, prefix, comma);
    // The size is worked out before any digit is written. A caller's buffer that is too small is
    // left as it was and only the pointer is replaced, which is how the caller can tell that there
    // is a block to free.
    if (need > *buf_size) {
        *buf = m_new(char, need);
        *buf_size = need;
    }
    *fmt_size = mpz_as_str_inpl(z, base, prefix, base_char, comma, *buf);
    return *buf;
}

void qn_obj_int_print_mpz(const qn_print_t *print, qn_obj_t self_in) {
    // Shorter numbers are formatted in this stack buffer, so printing them takes no heap block.
    char stack_buf[32];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf), len;
    qn_obj_int_formatted(&buf, &buf_size, &len, self_in, 10, nullptr, 'a', 0);
    print->print_strn(print->data, buf, len);
    // A changed pointer means that the formatter allocated a block, which belongs to this function
    // now.
    if (buf != stack_buf) {
        m_free(buf);
    }
}

// The x with (base * x) % modulus == 1 % modulus, by the extended Euclidean algorithm; the result has the
// modulus's sign, as any result of a modulo does.
static qn_obj_t modular_inverse(qn_obj_t base, qn_obj_t modulus) {
    // The loop works with the modulus's magnitude; the original sign comes back in the last step.
    qn_obj_t n = qn_unary_op(QN_UNARY_OP_ABS, modulus);
    qn_obj_t r0 = qn_binary_op(QN_BINARY_OP_MODULO, base, n), r1 = n;
    qn_obj_t x0 = QN_OBJ_NEW_SMALL_INT(1), x1 = QN_OBJ_NEW_SMALL_INT(0);
    // Each pass keeps base * x0 equal to r0 and base * x1 equal to r1 modulo n. For 3 modulo 7, r0
    // runs 3, 7, 3, 1 and x0 runs 1, 0, 1, -2; the final -2 modulo 7 is 5, and 3 * 5 = 15 leaves
    // 1.
    while (qn_obj_is_true(r1)) {
        qn_obj_t q = qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, r0, r1);
        qn_obj_t r2 = qn_binary_op(QN_BINARY_OP_SUBTRACT, r0, qn_binary_op(QN_BINARY_OP_MULTIPLY, q, r1));
        qn_obj_t x2 = qn_binary_op(QN_BINARY_OP_SUBTRACT, x0, qn_binary_op(QN_BINARY_OP_MULTIPLY, q, x1));
        r0 = r1, r1 = r2, x0 = x1, x1 = x2;
    }
    // r0 is now the greatest common divisor, and an inverse exists only if that is 1; 2 modulo 4
    // ends with 2 and raises. Comparing the words is enough because 1 has a single form.
    if (r0 != QN_OBJ_NEW_SMALL_INT(1)) {
        qn_raise_ValueError(QN_ERROR_TEXT("base is not invertible for the given modulus"));
    }
    return qn_binary_op(QN_BINARY_OP_MODULO, x0, modulus);
}

qn_obj_t qn_obj_int_pow3(qn_obj_t base, qn_obj_t exponent, qn_obj_t modulus) {
    if (!qn_obj_is_integer(base) || !qn_obj_is_integer(exponent) || !qn_obj_is_integer(modulus)) {
        qn_raise_TypeError(QN_ERROR_TEXT("pow() with 3 arguments requires integers"));
    }
    int_operand_t tb, te, tm;
    const mpz_t *b = int_mpz(base, &tb), *e = int_mpz(exponent, &te), *m = int_mpz(modulus, &tm);
    // Must come before the negative-exponent branch, since modular_inverse divides by the modulus.
    if (mpz_is_zero(m)) {
        qn_raise_ValueError(QN_ERROR_TEXT("pow() 3rd argument cannot be 0"));
    }
    if (mpz_is_neg(e)) {
        // pow(b, -e, m) is pow(the inverse of b modulo m, e, m).
        qn_obj_t inverse = modular_inverse(base, modulus);
        // The negated exponent is positive, so the recursion goes one level deep. For example,
        // pow(3, -2, 7) becomes pow(5, 2, 7), which is 4.
        return qn_obj_int_pow3(inverse, qn_unary_op(QN_UNARY_OP_NEGATIVE, exponent), modulus);
    }
    qn_obj_int_t *o = qn_obj_int_new_mpz();
    mpz_pow3_inpl(&o->mpz, b, e, m);
    return int_result(o);
}

// ---------------------------------------------------------------------------------------------------
// Operators.

qn_obj_t qn_obj_int_unary_op_mpz(qn_unary_op_t op, qn_obj_t o) {
    // Reads the operand as an int object without a check; qn_obj_int_unary_op has already dealt
    // with small ints.
    const mpz_t *z = &((const qn_obj_int_t *)QN_OBJ_TO_PTR(o))->mpz;
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(!mpz_is_zero(z));
        case QN_UNARY_OP_HASH:
            return QN_OBJ_NEW_SMALL_INT(mpz_hash(z));
        case QN_UNARY_OP_POSITIVE:
        case QN_UNARY_OP_INT_MAYBE:
            // The operand itself is returned, as its value does not change.
            return o;
        case QN_UNARY_OP_FLOAT_MAYBE:
            return qn_obj_new_float(qn_obj_int_as_float_impl(o));
        case QN_UNARY_OP_ABS:
            if (!mpz_is_neg(z)) {
                return o;
            }
            // Only a negative number gets here, and its absolute value is its negation.
            [[fallthrough]];
        case QN_UNARY_OP_NEGATIVE:
        case QN_UNARY_OP_INVERT: {
            qn_obj_int_t *r = qn_obj_int_new_mpz();
            if (op == QN_UNARY_OP_INVERT) {
                mpz_not_inpl(&r->mpz, z);
            } else {
                mpz_neg_inpl(&r->mpz, z);
            }
            // The result can become small: negating 2**30 gives -2**30, which is in range.
            return int_result(r);
        }
        default:
            return QN_OBJ_NULL;
    }
}

// str and bytes (and types sharing their operator), tuples and lists repeat when multiplied by an int.
static bool is_repeatable_sequence(qn_obj_t o) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (type == &qn_type_tuple || type == &qn_type_list) {
        return true;
    }
    // Comparing the slot function recognises every type that shares the operator, not just the
    // base types. The slot must be known to exist before it is read.
    return QN_OBJ_TYPE_HAS_SLOT(type, binary_op) &&
           (QN_OBJ_TYPE_GET_SLOT(type, binary_op) == qn_obj_str_binary_op ||
            QN_OBJ_TYPE_GET_SLOT(type, binary_op) == qn_obj_tuple_binary_op);
}

// |z| >> shift as a float, with z's sign; shift keeps big magnitudes within float range.
static qn_float_t scaled_float(const mpz_t *z, size_t shift) {
    // A number already within range is converted directly, without a temporary copy.
    if (shift == 0) {
        return mpz_as_float(z);
    }
    mpz_t t;
    mpz_init_zero(&t);
    // The shift works on the magnitude, so z and -z lose the same bits and differ only in sign.
    mpz_abs_inpl(&t, z);
    mpz_shr_inpl(&t, &t, shift);
    qn_float_t f = mpz_as_float(&t);
    mpz_deinit(&t);
    return mpz_is_neg(z) ? -f : f;
}

// Both operands as floats, scaled apart when either is beyond float range, so that 10**40 / 10**39
// is 10.0 rather than inf / inf.
static qn_obj_t true_divide(const mpz_t *a, const mpz_t *b) {
    if (mpz_is_zero(b)) {
        qn_raise_ZeroDivisionError();
    }
    size_t abits = mpz_bit_length(a), bbits = mpz_bit_length(b);
    // Each operand is cut to its top 120 bits if it is longer. 10**40 has 133 bits and 10**39 has
    // 130, so the shifts are 13 and 10.
    size_t ashift = abits > FLOAT_SAFE_BITS ? abits - FLOAT_SAFE_BITS : 0;
    size_t bshift = bbits > FLOAT_SAFE_BITS ? bbits - FLOAT_SAFE_BITS : 0;
    qn_float_t q = scaled_float(a, ashift) / scaled_float(b, bshift);
    // Equal shifts cancel out in the quotient. Otherwise the difference is put back as a power of
    // two: in the example the quotient is 1.25, and times 2**3 that is 10.0.
    if (ashift != bshift) {
        long exp = (long)ashift - (long)bshift;
        // The exponent is limited before the cast to int. At 1000 either way a nonzero quotient
        // already becomes infinity or 0, so a larger exponent would change nothing.
        q = ldexpf(q, exp > 1000 ? 1000 : exp < -1000 ? -1000 : (int)exp);
    }
    if (isinf(q)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("integer division result too large for a float"));
    }
    return qn_obj_new_float(q);
}

// Settles the operator and operand types first and computes afterwards. In-place operators become
// plain ones, a bool on the right becomes 0 or 1, and floats and sequences are answered before any
// mpz work. Null tells the caller that int has no answer for this pair.
qn_obj_t qn_obj_int_binary_op_mpz(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
        op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
    }
    if (qn_obj_is_bool(rhs)) {
        rhs = QN_OBJ_NEW_SMALL_INT(rhs == qn_const_true);
    }
    if (qn_obj_is_int(rhs)) {
        // For a reverse operator the operands are exchanged, so that in the switch a is the left
        // and b the right operand.
        if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
            op = (qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
            qn_obj_t t = lhs;
            lhs = rhs;
            rhs = t;
        }
    } else if (qn_obj_is_float(rhs)) {
        qn_obj_t compared = qn_obj_int_float_compare(op, lhs, qn_obj_float_get(rhs));
        if (compared != QN_OBJ_NULL) {
            return compared;
        }
        // An int too large for a float raises OverflowError in this conversion; the comparisons
        // above were answered without it.
        return qn_obj_float_binary_op(op, qn_obj_int_as_float_impl(lhs), rhs);
    } else {
        if (op == QN_BINARY_OP_MULTIPLY && is_repeatable_sequence(rhs)) {
            // For 3 * (1, 2) the sequence is put on the left, so that its own operator does the
            // repeating. Small ints on the left get here too, through the last line of
            // qn_obj_int_binary_op.
            return qn_binary_op(QN_BINARY_OP_MULTIPLY, rhs, lhs);
        }
        return QN_OBJ_NULL;
    }

    // Storage for small operands; a and b may point into it, so it has to stay in scope for the
    // whole switch.
    int_operand_t lt, rt;
    const mpz_t *a = int_mpz(lhs, &lt), *b = int_mpz(rhs, &rt);
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(mpz_cmp(a, b) < 0);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(mpz_cmp(a, b) > 0);
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(mpz_cmp(a, b) == 0);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(mpz_cmp(a, b) <= 0);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(mpz_cmp(a, b) >= 0);
        case QN_BINARY_OP_NOT_EQUAL:
            return qn_obj_new_bool(mpz_cmp(a, b) != 0);
        case QN_BINARY_OP_TRUE_DIVIDE:
            return true_divide(a, b);
        case QN_BINARY_OP_OR:
        case QN_BINARY_OP_XOR:
        case QN_BINARY_OP_AND:
        case QN_BINARY_OP_ADD:
        case QN_BINARY_OP_SUBTRACT:
        case QN_BINARY_OP_MULTIPLY: {
            // Results go to a new number, so running out of memory leaves the operands as they were.
            qn_obj_int_t *r = qn_obj_int_new_mpz();
            switch (op) {
                case QN_BINARY_OP_OR:
                    mpz_or_inpl(&r->mpz, a, b);
                    break;
                case QN_BINARY_OP_XOR:
                    mpz_xor_inpl(&r->mpz, a, b);
                    break;
                case QN_BINARY_OP_AND:
                    mpz_and_inpl(&r->mpz, a, b);
                    break;
                case QN_BINARY_OP_ADD:
                    mpz_add_inpl(&r->mpz, a, b);
                    break;
                case QN_BINARY_OP_SUBTRACT:
                    mpz_sub_inpl(&r->mpz, a, b);
                    break;
                // Of the six operators that share the outer case, only multiplication is left
                // here.
                default:
                    mpz_mul_inpl(&r->mpz, a, b);
                    break;
            }
            return int_result(r);
        }
        case QN_BINARY_OP_LSHIFT:
        case QN_BINARY_OP_RSHIFT: {
            qn_int_t count;
            // The sign is tested before the size, so a hugely negative count is a ValueError and
            // not an OverflowError.
            if (mpz_is_neg(b)) {
                qn_raise_ValueError(QN_ERROR_TEXT("negative shift count"));
            }
            // The count has to fit a machine word in both directions, so even a right shift by a
            // larger count raises.
            if (!mpz_as_int_checked(b, &count)) {
                qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("overflow converting long int to machine word"));
            }
            qn_obj_int_t *r = qn_obj_int_new_mpz();
            if (op == QN_BINARY_OP_LSHIFT) {
                mpz_shl_inpl(&r->mpz, a, (size_t)count);
            } else {
                mpz_shr_inpl(&r->mpz, a, (size_t)count);
            }
            return int_result(r);
        }
        case QN_BINARY_OP_FLOOR_DIVIDE:
        case QN_BINARY_OP_MODULO:
        case QN_BINARY_OP_DIVMOD: {
            if (mpz_is_zero(b)) {
                qn_raise_ZeroDivisionError();
            }
            // Only the numbers that the operator returns are allocated; a null pointer stands for
            // the part not wanted.
            qn_obj_int_t *q = op != QN_BINARY_OP_MODULO ? qn_obj_int_new_mpz() : nullptr;
            qn_obj_int_t *r = op != QN_BINARY_OP_FLOOR_DIVIDE ? qn_obj_int_new_mpz() : nullptr;
            mpz_divmod_inpl(q ? &q->mpz : nullptr, r ? &r->mpz : nullptr, a, b);
            if (op == QN_BINARY_OP_FLOOR_DIVIDE) {
                return int_result(q);
            }
            if (op == QN_BINARY_OP_MODULO) {
                return int_result(r);
            }
            // Each half is normalised separately: divmod(2**40, 3) pairs an int object,
            // 366503875925, with the small int 1.
            qn_obj_t pair[2] = {int_result(q), int_result(r)};
            return qn_obj_new_tuple(2, pair);
        }
        case QN_BINARY_OP_POWER: {
            // A negative exponent gives a float, as it does for small ints, and 0 to a negative
            // power counts as a division by zero. The integer power below therefore sees exponents
            // of 0 and up.
            if (mpz_is_neg(b)) {
                if (mpz_is_zero(a)) {
                    qn_raise_ZeroDivisionError();
                }
                return qn_obj_new_float(powf(mpz_as_float(a), mpz_as_float(b)));
            }
            qn_obj_int_t *r = qn_obj_int_new_mpz();
            mpz_pow_inpl(&r->mpz, a, b);
            return int_result(r);
        }
        default:
            return QN_OBJ_NULL;
    }
}

// ---------------------------------------------------------------------------------------------------
// Methods.

static bool str_is(qn_obj_t o, const char *text) {
    if (!qn_obj_is_str(o)) {
        return false;
    }
    size_t len;
    const char *data = qn_obj_str_get_data(o, &len);
    // The lengths are compared first, so memcmp does not read past the shorter text and a mere
    // prefix such as "bi" does not match.
    return len == strlen(text) && memcmp(data, text, len) == 0;
}

static qn_obj_t int_bit_length(qn_obj_t self_in) {
    if (qn_obj_is_bool(self_in)) {
        self_in = QN_OBJ_NEW_SMALL_INT(self_in == qn_const_true);
    }
    if (qn_obj_is_small_int(self_in)) {
        // The magnitude as an unsigned word: -2**30 needs 31 bits, like 2**30.
        qn_int_t v = QN_OBJ_SMALL_INT_VALUE(self_in);
        qn_uint_t mag = v < 0 ? 0u - (qn_uint_t)v : (qn_uint_t)v;
        // Zero is handled apart because __builtin_clz is undefined for it. For 5 there are 29
        // leading zeros in the 32-bit word, which gives 3.
        return QN_OBJ_NEW_SMALL_INT(mag == 0 ? 0 : 32 - __builtin_clz(mag));
    }
    return qn_obj_new_int_from_uint((qn_uint_t)mpz_bit_length(&((const qn_obj_int_t *)QN_OBJ_TO_PTR(self_in))->mpz));
}
static QN_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

// A byteorder argument (absent: big): only "big" and "little" are orders.
static bool byteorder_is_big(qn_obj_t order) {
    // A missing argument arrives as null, the default in both argument tables, and must be tested
    // before str_is looks at the object.
    if (order == QN_OBJ_NULL || str_is(order, "big")) {
        return true;
    }
    if (!str_is(order, "little")) {
        qn_raise_ValueError(QN_ERROR_TEXT("byteorder must be either 'little' or 'big'"));
    }
    return false;
}

// to_bytes(length=1, byteorder="big", *, signed=False)
static qn_obj_t int_to_bytes(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    // These indices select entries in vals, so they must stay in the same order as the table
    // below.
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_length, QN_ARG_INT, {.u_int = 1}},
        {QN_QSTR_byteorder, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_signed, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // The first argument is the int itself and is left out of the parsing.
    qn_arg_parse_all(n_args - 1, args + 1, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_int_t len = vals[ARG_length].u_int;
    // Must precede the casts to size_t below, where a negative length would turn into a huge one.
    if (len < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("length argument must be non-negative"));
    }
    bool big_endian = byteorder_is_big(vals[ARG_byteorder].u_obj);
    bool is_signed = vals[ARG_signed].u_bool;
    byte small_buf[8];
    // Lengths up to 8 use the stack; longer ones take a heap block, which is freed once the bytes
    // object has been made.
    byte *buf = (size_t)len <= sizeof(small_buf) ? small_buf : m_new(byte, (size_t)len);
    // The overflow check is on, so (300).to_bytes(1) raises OverflowError and does not return the
    // low byte.
    qn_obj_int_to_bytes(args[0], (size_t)len, buf, big_endian, is_signed, true);
    qn_obj_t result = qn_obj_new_bytes(buf, (size_t)len);
    if (buf != small_buf) {
        m_free(buf);
    }
    return result;
}
// The 1 requires at least one positional argument, the int itself, which int_to_bytes counts on
// when it subtracts 1 from n_args.
static QN_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

// int.from_bytes(bytes, byteorder="big", *, signed=False); the class argument is not used.
static qn_obj_t int_from_bytes(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_bytes, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_byteorder, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_signed, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Signed reading is refused with NotImplementedError before the data is looked at; the
    // conversion below reads bytes as unsigned.
    if (vals[ARG_signed].u_bool) {
        qn_raise_msg_varg(&qn_type_NotImplementedError, QN_ERROR_TEXT("%q=%q"), (qstr)QN_QSTR_signed, (qstr)QN_QSTR_True);
    }
    bool big_endian = byteorder_is_big(vals[ARG_byteorder].u_obj);
    qn_buffer_info_t info;
    // Accepts an object that offers a readable buffer, not just bytes, and raises for others.
    qn_get_buffer_raise(vals[ARG_bytes].u_obj, &info, QN_BUF_READ);
    return qn_obj_int_from_bytes_impl(big_endian, info.len, (const byte *)info.buf);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 1, int_from_bytes);
// The classmethod wrapper puts the class in args[0], which is why int_from_bytes starts parsing at
// args + 1.
static const qn_obj_static_class_method_t int_from_bytes_obj = {{&qn_type_classmethod},
                                                                QN_ROM_PTR(&int_from_bytes_fun_obj)};

// A new int method needs its function object defined above and an entry here; the dictionary below
// is built from this table.
static const qn_rom_map_elem_t int_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_bit_length), QN_ROM_PTR(&int_bit_length_obj)},
    {QN_ROM_QSTR(QN_QSTR_from_bytes), QN_ROM_PTR(&int_from_bytes_obj)},
    {QN_ROM_QSTR(QN_QSTR_to_bytes), QN_ROM_PTR(&int_to_bytes_obj)},
};
QN_DEFINE_CONST_DICT(qn_obj_int_locals_dict, int_locals_dict_table);
