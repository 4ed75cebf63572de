// float in the object word: parsing, printing, arithmetic with Python's floor/modulo/power rules, hashing as
// int, round and methods. Relies on py/objfloat.h, py/objcomplex.h, py/objint.h, py/formatfloat.h.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "py/formatfloat.h"
#include "py/objcomplex.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Gives Python floats their text form, parsing, arithmetic, comparison, hashing, rounding and
// methods. Values are unpacked from the object word by qn_obj_float_get and packed again by
// qn_obj_new_float, so printing looks for the shortest text that packs to the same word. Binary
// operators first settle comparisons with an int exactly, then convert the right operand, fold
// in-place and reversed operators into plain ones and compute in a single switch. An operator
// without a case yields QN_OBJ_NULL, while mathematical errors raise. Nothing here keeps state
// between calls.
size_t qn_float_word_repr(qn_float_t f, char *buf, size_t buf_size) {
    qn_obj_t word = qn_obj_new_float(f);
    // Zero, infinity and NaN skip the search and are formatted directly below.
    if (isfinite(f) && f != 0) {
        // The nearest decimal of each length in turn; the first that lands in the same word is the
        // shortest, and repr of the float it reads as has exactly its digits.
        for (int digits = 1; digits < 9; digits++) {
            char text[24];
            // In 'e' format the precision counts digits after the point, so digits - 1 gives that
            // many significant digits. For 0.1 the first pass writes one digit, which reads back
            // to the same word, and the search ends there.
            qn_format_float(f, text, sizeof(text), 'e', digits - 1, 0);
            qn_float_t g = strtof(text, nullptr);
            if (qn_obj_new_float(g) == word) {
                return qn_format_float_repr(g, buf, buf_size);
            }
        }
    }
    // Reached for zero, infinity and NaN, or when none of the lengths 1 to 8 reproduced the word.
    return qn_format_float_repr(f, buf, buf_size);
}

void qn_obj_float_print_value(const qn_print_t *print, qn_float_t f) {
    char buf[QN_FLOAT_REPR_BUF];
    qn_float_word_repr(f, buf, sizeof(buf));
    qn_print_str(print, buf);
}

static void float_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_float_print_value(print, qn_obj_float_get(o));
}

// ---------------------------------------------------------------------------------------------------
// Parsing.

static bool word_is(const char *s, size_t len, const char *word) {
    // The lengths are compared first because s is a slice that need not end in a null byte, and
    // the loop below indexes both texts up to len.
    if (strlen(word) != len) {
        return false;
    }
    for (size_t i = 0; i < len; i++) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so word must be given in
        // small letters; "INF" and "Inf" both match "inf".
        if ((s[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// Copies digits (with single underscores between them) from *p to the buffer; false if misplaced '_'.
static bool copy_digits(const char **p, const char *end, char *buf, size_t *n, size_t *count) {
    *count = 0;
    while (*p < end) {
        char c = **p;
        if (c >= '0' && c <= '9') {
            buf[(*n)++] = c;
            (*count)++;
            (*p)++;
        } else if (c == '_' && *count > 0 && *p + 1 < end && (*p)[1] >= '0' && (*p)[1] <= '9') {
            (*p)++;
        } else {
            // Any other character ends the run and stays at *p for the caller. That includes an
            // underscore without a digit on both sides: "1__2" stops after the 1, and
            // qn_float_parse then refuses it because p has not reached end.
            break;
        }
    }
    return *count == 0 || (*p)[-1] != '_';
}

// Checks the whole grammar itself and leaves only the conversion to strtof, which alone would also
// accept hexadecimal text or stop quietly at trailing rubbish. Surrounding spaces are not skipped
// here; float_from_text trims them. On failure *out is left unwritten.
bool qn_float_parse(const char *s, size_t len, qn_float_t *out) {
    const char *p = s, *end = s + len;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p++ == '-';
    }
    size_t rest = (size_t)(end - p);
    if (word_is(p, rest, "inf") || word_is(p, rest, "infinity")) {
        *out = negative ? -INFINITY : INFINITY;
        return true;
    }
    // A sign before "nan" is accepted but has no effect on the result.
    if (word_is(p, rest, "nan")) {
        *out = NAN;
        return true;
    }
    // The cleaned text (no underscores) is at most as long as the input.
    char small[64];
    char *buf = len < sizeof(small) ? small : (char *)m_malloc_helper(len + 2, M_FLAG_RAISE);
    // exp_digits starts at 1 so that a number without an exponent passes the final check. Once an
    // 'e' is seen copy_digits overwrites it with the real count, so "1e" and "1e+" end with 0 and
    // are refused.
    size_t n = 0, int_digits, frac_digits = 0, exp_digits = 1;
    buf[n++] = negative ? '-' : '+';
    bool ok = copy_digits(&p, end, buf, &n, &int_digits);
    if (ok && p < end && *p == '.') {
        buf[n++] = *p++;
        ok = p == end || *p != '_';
        ok = ok && copy_digits(&p, end, buf, &n, &frac_digits);
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and the empty
    // text fail.
    ok = ok && int_digits + frac_digits > 0;
    if (ok && p < end && (*p == 'e' || *p == 'E')) {
        buf[n++] = *p++;
        if (p < end && (*p == '+' || *p == '-')) {
            buf[n++] = *p++;
        }
        ok = copy_digits(&p, end, buf, &n, &exp_digits);
    }
    ok = ok && exp_digits > 0 && p == end;
    // A value out of range is not a syntax error: strtof turns "1e999" into infinity and the parse
    // still succeeds.
    if (ok) {
        buf[n] = 0;
        *out = strtof(buf, nullptr);
    }
    if (buf != small) {
        m_free(buf);
    }
    return ok;
}

static inline bool is_space(char c) {
    // The range from tab to carriage return also covers line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static qn_obj_t float_from_text(const char *text, size_t len) {
    const char *p = text, *end = text + len;
    while (p < end && is_space(*p)) {
        p++;
    }
    while (end > p && is_space(end[-1])) {
        end--;
    }
    qn_float_t f;
    // Text that is empty after trimming has no digits, so it ends in the ValueError too.
    if (!qn_float_parse(p, (size_t)(end - p), &f)) {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid syntax for number"));
    }
    return qn_obj_new_float(f);
}

static qn_obj_t float_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return qn_obj_new_float(0);
    }
    // The object is returned as it is, with no unpacking and repacking.
    if (qn_obj_is_float(args[0])) {
        return args[0];
    }
    qn_buffer_info_t info;
    if (qn_obj_is_str(args[0]) || (!qn_obj_is_integer(args[0]) && qn_get_buffer(args[0], &info, QN_BUF_READ))) {
        size_t len;
        const byte *text = qn_obj_str_self_data(args[0], &len);
        return float_from_text((const char *)text, len);
    }
    return qn_obj_new_float(qn_obj_get_float(args[0]));
}

// ---------------------------------------------------------------------------------------------------
// Hashing: equal numbers hash alike, so an integral float hashes as the int of the same value.

static qn_obj_t float_hash(qn_float_t f) {
    // Infinity has to be taken out before the integral test, since truncf returns it unchanged and
    // it would be sent on to the conversion to int.
    if (isinf(f)) {
        return QN_OBJ_NEW_SMALL_INT(f > 0 ? 314159 : -314159);
    }
    if (isnan(f)) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    if (f == truncf(f)) {
        // The upper bound is the negated minimum, taken as exclusive, so the comparison does not
        // depend on the small int maximum, which a float may be unable to hold exactly. Within the
        // range the cast is exact, and -0.0 hashes as 0 just like 0.0.
        if (f >= (qn_float_t)QN_SMALL_INT_MIN && f < -(qn_float_t)QN_SMALL_INT_MIN) {
            return QN_OBJ_NEW_SMALL_INT((qn_int_t)f);
        }
        // Larger integral values become an int object and use its own hash, which keeps the two
        // types in agreement.
        return qn_unary_op(QN_UNARY_OP_HASH, qn_obj_new_int_from_float(f));
    }
    uint32_t bits = __builtin_bit_cast(uint32_t, f);
    // The cast applies before the last shift, so that shift keeps the sign and drops one bit to
    // leave room in a small int. For 0.5 the bits 0x3F000000 are xored with 0x0FC00000 to give
    // 0x30C00000, and the hash is 0x18600000.
    return QN_OBJ_NEW_SMALL_INT((qn_int_t)(bits ^ (bits >> 2)) >> 1);
}

static qn_obj_t float_unary_op(qn_unary_op_t op, qn_obj_t o) {
    qn_float_t f = qn_obj_float_get(o);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            // Both zeros are false; NaN is true because it compares unequal to 0.
            return qn_obj_new_bool(f != 0);
        case QN_UNARY_OP_HASH:
            return float_hash(f);
        case QN_UNARY_OP_POSITIVE:
        case QN_UNARY_OP_FLOAT_MAYBE:
            return o;
        case QN_UNARY_OP_NEGATIVE:
            return qn_obj_new_float(-f);
        case QN_UNARY_OP_ABS:
            return qn_obj_new_float(fabsf(f));
        default:
            return QN_OBJ_NULL;
    }
}

// ---------------------------------------------------------------------------------------------------
// Arithmetic.

void qn_float_divmod(qn_float_t x, qn_float_t y, qn_float_t *div_out, qn_float_t *mod_out) {
    // fmodf gives a remainder with the sign of x, while Python wants the sign of y. For x = -7 and
    // y = 2 it gives -1 and div is -3; the signs differ, so mod becomes 1 and div becomes -4, and
    // -4 * 2 + 1 is -7 again. y must not be zero, which the caller checks.
    qn_float_t mod = fmodf(x, y);
    qn_float_t div = (x - mod) / y;
    if (mod != 0) {
        if ((y < 0) != (mod < 0)) {
            mod += y;
            div -= 1;
        }
    } else {
        // A zero remainder still takes the sign of y, so 6.0 % -3.0 is -0.0.
        mod = copysignf(0, y);
    }
    qn_float_t floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        // The division can land just below the whole number it stands for. A quotient of 2.9999998
        // floors to 2, the gap exceeds one half, and the result is moved up to 3.
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    } else {
        // A zero quotient takes the sign of the true quotient, so -0.0 // 5.0 stays -0.0.
        floordiv = copysignf(0, x / y);
    }
    *div_out = floordiv;
    *mod_out = mod;
}

static bool float_operand(qn_obj_t o, qn_float_t *value) {
    if (qn_obj_is_float(o)) {
        *value = qn_obj_float_get(o);
        return true;
    }
    if (qn_obj_is_integer(o)) {
        // The conversion may round a large int, which is why comparisons with ints are decided
        // before this is called.
        return qn_obj_get_float_maybe(o, value);
    }
    return false;
}

static qn_obj_t float_power(qn_float_t lhs, qn_float_t rhs) {
    if (lhs == 0 && rhs < 0) {
        qn_raise_msg(&qn_type_ZeroDivisionError, QN_ERROR_TEXT("0.0 cannot be raised to a negative power"));
    }
    // The test for a finite exponent keeps infinity and NaN out of the complex path and leaves
    // them to powf.
    if (lhs < 0 && rhs != truncf(rhs) && isfinite(rhs)) {
        // A negative base to a fractional power has a complex result.
        return qn_obj_complex_binary_op(QN_BINARY_OP_POWER, lhs, 0, qn_obj_new_float(rhs));
    }
    qn_float_t r = powf(lhs, rhs);
    // Infinity counts as an overflow only when both operands were finite: 10.0 ** 39 raises, while
    // inf ** 2 returns inf. Addition and multiplication have no such check and return infinity.
    if (isinf(r) && isfinite(lhs) && isfinite(rhs)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("math range error"));
    }
    return qn_obj_new_float(r);
}

// The sign of i - f (-1, 0, 1), or 2 when they are unordered (f is NaN).
static int int_float_order(qn_obj_t i, qn_float_t f) {
    if (isnan(f)) {
        return 2;
    }
    if (isinf(f)) {
        return f > 0 ? -1 : 1;
    }
    if (!qn_obj_is_obj(i)) {  // a small int or a bool: exact in a double, as f is
        // Comparing in double keeps apart values that a float would merge: 16777217 against
        // 16777216.0 gives 1, though converting the int to float would make them equal.
        double a = qn_obj_is_small_int(i) ? (double)QN_OBJ_SMALL_INT_VALUE(i) : (double)(i == qn_const_true);
        double b = f;
        return (a > b) - (a < b);
    }
    // floor(f) is an integer the int type holds exactly; i beyond it either way decides, else the fraction.
    qn_float_t whole = floorf(f);
    qn_obj_t whole_int = qn_obj_new_int_from_float(whole);
    if (qn_binary_op(QN_BINARY_OP_LESS, i, whole_int) == qn_const_true) {
        return -1;
    }
    if (qn_binary_op(QN_BINARY_OP_MORE, i, whole_int) == qn_const_true) {
        return 1;
    }
    // Here i equals floor(f), so any fraction left in f makes f the larger one.
    return whole == f ? 0 : -1;
}

qn_obj_t qn_obj_int_float_compare(qn_binary_op_t op, qn_obj_t i, qn_float_t f) {
    switch (op) {
        case QN_BINARY_OP_LESS:
        case QN_BINARY_OP_MORE:
        case QN_BINARY_OP_EQUAL:
        case QN_BINARY_OP_NOT_EQUAL:
        case QN_BINARY_OP_LESS_EQUAL:
        case QN_BINARY_OP_MORE_EQUAL:
            break;
        default:
            // Null tells qn_obj_float_binary_op that this is no comparison and that it should go
            // on with arithmetic. Testing the operator first also spares int_float_order, which
            // may create an int object.
            return QN_OBJ_NULL;
    }
    // The order 2, for NaN, matches none of the tests below except NOT_EQUAL, so NaN differs from
    // every int and is neither less nor greater.
    int order = int_float_order(i, f);
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(order == -1);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(order == 1);
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(order == 0);
        case QN_BINARY_OP_NOT_EQUAL:
            return qn_obj_new_bool(order != 0);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(order == -1 || order == 0);
        default:
            return qn_obj_new_bool(order == 1 || order == 0);
    }
}

qn_obj_t qn_obj_float_binary_op(qn_binary_op_t op, qn_float_t lhs, qn_obj_t rhs_in) {
    if (qn_obj_is_integer(rhs_in)) {
        // The int is passed as the left operand, so the operator is mirrored: 1.5 < 2 is asked as
        // 2 > 1.5.
        qn_obj_t compared = qn_obj_int_float_compare(qn_binary_op_mirrored(op), rhs_in, lhs);
        if (compared != QN_OBJ_NULL) {
            return compared;
        }
    }
    qn_float_t rhs;
    if (!float_operand(rhs_in, &rhs)) {
        // The complex type receives the operator unchanged, since in-place and reversed forms are
        // folded only further down.
        if (qn_obj_is_type(rhs_in, &qn_type_complex)) {
            return qn_obj_complex_binary_op(op, lhs, 0, rhs_in);
        }
        return QN_OBJ_NULL;
    }
    // Both foldings rely on the plain, in-place and reversed operators being listed in the same
    // order from OR to POWER, so that one fixed offset maps a whole block. Reordering one block
    // alone would select wrong operations.
    if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
        op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
    } else if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
        op = (qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
        // A reversed operator arrives with the right-hand value in lhs. For 10 - 2.5 lhs is 2.5
        // and rhs is 10, and the swap restores the written order.
        qn_float_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(lhs < rhs);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(lhs > rhs);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(lhs <= rhs);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(lhs >= rhs);
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(lhs == rhs);
        case QN_BINARY_OP_ADD:
            return qn_obj_new_float(lhs + rhs);
        case QN_BINARY_OP_SUBTRACT:
            return qn_obj_new_float(lhs - rhs);
        case QN_BINARY_OP_MULTIPLY:
            return qn_obj_new_float(lhs * rhs);
        case QN_BINARY_OP_TRUE_DIVIDE:
            if (rhs == 0) {
                qn_raise_ZeroDivisionError();
            }
            return qn_obj_new_float(lhs / rhs);
        case QN_BINARY_OP_FLOOR_DIVIDE:
        case QN_BINARY_OP_MODULO:
        case QN_BINARY_OP_DIVMOD: {
            // The test comes before qn_float_divmod, where fmodf by zero would give NaN instead of
            // an error. It matches -0.0 as well.
            if (rhs == 0) {
                qn_raise_ZeroDivisionError();
            }
            qn_float_t div, mod;
            qn_float_divmod(lhs, rhs, &div, &mod);
            if (op == QN_BINARY_OP_MODULO) {
                return qn_obj_new_float(mod);
            }
            if (op == QN_BINARY_OP_FLOOR_DIVIDE) {
                return qn_obj_new_float(div);
            }
            qn_obj_t pair[2] = {qn_obj_new_float(div), qn_obj_new_float(mod)};
            return qn_obj_new_tuple(2, pair);
        }
        case QN_BINARY_OP_POWER:
            return float_power(lhs, rhs);
        default:
            return QN_OBJ_NULL;
    }
}

static qn_obj_t float_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    return qn_obj_float_binary_op(op, qn_obj_float_get(lhs), rhs);
}

// ---------------------------------------------------------------------------------------------------
// round and the methods.

qn_obj_t qn_obj_float_round(qn_float_t x, qn_obj_t ndigits) {
    // Without a digit count the result is an int, with one it is a float. NaN and infinity have no
    // int value and therefore raise only in this branch.
    if (ndigits == QN_NULL_OBJ || ndigits == qn_const_none) {
        if (isnan(x)) {
            qn_raise_ValueError(QN_ERROR_TEXT("cannot convert float NaN to integer"));
        }
        if (isinf(x)) {
            qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("cannot convert float infinity to integer"));
        }
        // rintf sends ties to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5
        // gives 4.
        return qn_obj_new_int_from_float(rintf(x));
    }
    qn_int_t n = qn_obj_get_int(ndigits);
    if (isnan(x) || isinf(x) || x == 0) {
        return qn_obj_new_float(x);
    }
    if (n > 45) {
        return qn_obj_new_float(x);  // beyond the last digit a float can hold
    }
    // The largest float is about 3.4e38, so rounding to tens of 10^39 or more leaves zero; only
    // the sign is kept.
    if (n < -39) {
        return qn_obj_new_float(copysignf(0, x));
    }
    // In double precision the scaled value of a float is exact enough for ties to be seen as ties.
    double scale = pow(10.0, (double)(n < 0 ? -n : n));
    // A negative n divides by a whole power of ten, because 0.1 and its like are not exact in
    // binary. round(0.125, 2) scales to 12.5, goes to 12 and returns 0.12; round(25.0, -1) scales
    // to 2.5, goes to 2 and returns 20.0.
    double r = n >= 0 ? rint((double)x * scale) / scale : rint((double)x / scale) * scale;
    return qn_obj_new_float((qn_float_t)r);
}

static qn_obj_t float_round(size_t n_args, const qn_obj_t *args) {
    return qn_obj_float_round(qn_obj_float_get(args[0]), n_args > 1 ? args[1] : QN_NULL_OBJ);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(float_round_obj, 1, 2, float_round);

static qn_obj_t float_is_integer(qn_obj_t self) {
    qn_float_t f = qn_obj_float_get(self);
    // The finite test is needed because infinity equals its own truncation.
    return qn_obj_new_bool(isfinite(f) && f == truncf(f));
}
static QN_DEFINE_CONST_FUN_OBJ_1(float_is_integer_obj, float_is_integer);

// The exact value m * 2^e as a pair of ints in lowest terms.
static qn_obj_t float_as_integer_ratio(qn_obj_t self) {
    qn_float_t f = qn_obj_float_get(self);
    if (isnan(f)) {
        qn_raise_ValueError(QN_ERROR_TEXT("cannot convert NaN to integer ratio"));
    }
    if (isinf(f)) {
        qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("cannot convert Infinity to integer ratio"));
    }
    int e;
    // frexpf yields f = m * 2^e with m at least 0.5 and below 1 in magnitude, or 0 for zero, so
    // scaling m by 2^24 gives a whole number without loss.
    qn_float_t m = frexpf(f, &e);
    // 24 mantissa bits as an integer; then cancel common factors of two.
    qn_int_t mant = (qn_int_t)ldexpf(m, 24);
    e -= 24;
    // Halving stops at an odd mantissa or when the denominator reaches 1. For 0.75 mant starts as
    // 12582912 with e = -24; after 22 halvings it is 3 with e = -2, giving (3, 4). For 10.0 it
    // stops at e = 0 with mant 10.
    while (mant != 0 && (mant & 1) == 0 && e < 0) {
        mant /= 2;
        e++;
    }
    // Zero comes out of the scaling with e = -24, which would give the denominator 2^24; resetting
    // e returns (0, 1).
    if (mant == 0) {
        e = 0;
    }
    qn_obj_t num = QN_OBJ_NEW_SMALL_INT(mant);
    qn_obj_t den = QN_OBJ_NEW_SMALL_INT(1);
    // The shifts go through the int operator because the result can exceed a machine word: the
    // smallest float needs the denominator 2^149.
    if (e > 0) {
        num = qn_binary_op(QN_BINARY_OP_LSHIFT, num, QN_OBJ_NEW_SMALL_INT(e));
    } else if (e < 0) {
        den = qn_binary_op(QN_BINARY_OP_LSHIFT, den, QN_OBJ_NEW_SMALL_INT(-e));
    }
    qn_obj_t pair[2] = {num, den};
    return qn_obj_new_tuple(2, pair);
}
static QN_DEFINE_CONST_FUN_OBJ_1(float_as_integer_ratio_obj, float_as_integer_ratio);

static qn_obj_t float_conjugate(qn_obj_t self) {
    return self;
}
static QN_DEFINE_CONST_FUN_OBJ_1(float_conjugate_obj, float_conjugate);

static qn_obj_t float_format(qn_obj_t self, qn_obj_t spec) {
    if (!qn_obj_is_str(spec)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("__format__() argument must be str, not %s"),
                          qn_obj_get_type_str(spec));
    }
    GET_STR_DATA_LEN(spec, data, len);
    return qn_obj_format_value(self, (const char *)data, len);
}
static QN_DEFINE_CONST_FUN_OBJ_2(float_format_obj, float_format);

// real and imag read as attributes; everything else comes from the member table.
static void float_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    // A read arrives with dest[0] null. For other requests dest is left untouched, so real and
    // imag cannot be assigned.
    if (dest[0] != QN_NULL_OBJ) {
        return;
    }
    if (attr == QN_QSTR_real) {
        dest[0] = self;
    } else if (attr == QN_QSTR_imag) {
        dest[0] = qn_obj_new_float(0);
    } else {
        dest[1] = QN_MARK_OBJ;
    }
}

static const qn_rom_map_elem_t float_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___round__), QN_ROM_PTR(&float_round_obj)},
    {QN_ROM_QSTR(QN_QSTR___format__), QN_ROM_PTR(&float_format_obj)},
    {QN_ROM_QSTR(QN_QSTR_is_integer), QN_ROM_PTR(&float_is_integer_obj)},
    {QN_ROM_QSTR(QN_QSTR_as_integer_ratio), QN_ROM_PTR(&float_as_integer_ratio_obj)},
    {QN_ROM_QSTR(QN_QSTR_conjugate), QN_ROM_PTR(&float_conjugate_obj)},
};
static QN_DEFINE_CONST_DICT(float_locals_dict, float_locals_dict_table);

// The equality flags go with NaN, which is unequal even to itself, and with equality against other
// number types such as int and complex.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_float, QN_QSTR_float,
                         QN_TYPE_FLAG_EQ_IRREFLEXIVE | QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_JSON, make_new,
                         float_make_new, print, float_print, unary_op, float_unary_op, binary_op, float_binary_op, attr,
                         float_attr, locals_dict, &float_locals_dict);
