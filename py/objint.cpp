// The int type over small integers: construction, printing and arithmetic with exact overflow checks.
// A result that leaves the small-int range continues as a big integer (py/objint_mpz.cpp), as do
// operations with an int object operand. Relies on py/runtime.h and py/objint.h.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Turns C integers and text into int words and answers the int type's construction, printing and
// operators for values held directly in a word. The type's slot functions first test which form
// the left operand has, work on small ints here, and pass int objects to the mpz functions.
// Arithmetic is done in long long, so the exact result exists before its range is tested, and
// qn_obj_new_int_from_ll then picks the form. Shifts and powers that would leave the range are
// handed over whole with their original operands. No state is kept between calls.
qn_obj_t qn_obj_new_int(qn_int_t value) {
    if (QN_SMALL_INT_FITS(value)) {
        return QN_OBJ_NEW_SMALL_INT(value);
    }
    return qn_obj_new_int_from_ll(value);
}

qn_obj_t qn_obj_new_int_from_uint(qn_uint_t value) {
    // The comparison is unsigned, so a value with the top bit set counts as large and cannot pass
    // as a negative small int.
    if (value <= (qn_uint_t)QN_SMALL_INT_MAX) {
        return QN_OBJ_NEW_SMALL_INT(value);
    }
    return qn_obj_new_int_from_ull(value);
}

qn_float_t qn_obj_int_as_float(qn_obj_t self_in) {
    // Small ints and int objects both go through the mpz conversion, which raises OverflowError
    // instead of returning infinity.
    return qn_obj_int_as_float_impl(self_in);
}

size_t qn_obj_small_int_to_text(qn_int_t value, char *buf) {
    char digits[QN_SMALL_INT_TEXT_SIZE];
    // Digits are produced lowest first, so they are written backwards from the end of the array
    // and p ends at the first character.
    char *p = digits + sizeof(digits);
    // Negating in unsigned arithmetic is defined for every input, including the most negative
    // word, which has no positive signed counterpart.
    qn_uint_t mag = value < 0 ? 0u - (qn_uint_t)value : (qn_uint_t)value;
    // The body runs before the test, so 0 still yields the one digit "0".
    do {
        *--p = (char)('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (value < 0) {
        *--p = '-';
    }
    size_t len = (size_t)(digits + sizeof(digits) - p);
    memcpy(buf, p, len);
    return len;
}

// The kind is ignored, so str and repr of an int print the same text.
static void int_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    if (!qn_obj_is_small_int(self_in)) {
        qn_obj_int_print_mpz(print, self_in);
        return;
    }
    char buf[QN_SMALL_INT_TEXT_SIZE];
    // The text has no terminator; the length returned by the conversion is what bounds the output.
    print->print_strn(print->data, buf, qn_obj_small_int_to_text(QN_OBJ_SMALL_INT_VALUE(self_in), buf));
}

// Parses an integer literal in the given base (0: by prefix), with surrounding whitespace and an
// optional sign and underscores between digits, as int(str, base) does.
static qn_obj_t int_from_text(const char *text, size_t len, qn_int_t base) {
    const char *p = text, *end = text + len;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
        p++;
    }
    while (end > p && (end[-1] == ' ' || (end[-1] >= '\t' && end[-1] <= '\r'))) {
        end--;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        // The sign is taken before the prefix, so "-0x10" is read as minus 16.
        negative = *p++ == '-';
    }
    if (end - p >= 2 && p[0] == '0') {
        char c = (char)(p[1] | 0x20);
        qn_int_t prefix_base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        // A prefix is skipped only if the base is open or agrees with it. With base 16, "0b1"
        // keeps its b as a digit and gives 177; with base 10, "0x10" stops at the x and raises
        // ValueError.
        if (prefix_base != 0 && (base == 0 || base == prefix_base)) {
            base = prefix_base;
            p += 2;
            // One underscore may follow the prefix, as in "0x_ff". The digit loop would refuse it,
            // because there an underscore needs a digit before it.
            if (p < end && *p == '_') {
                p++;
            }
        }
    }
    if (base == 0) {
        base = 10;
    }
    long long value = 0;
    bool any = false, last_underscore = false, big = false;
    // Remembers where the digits start, after sign and prefix, for the second reading as a big
    // integer.
    const char *digits = p;
    for (; p < end; p++) {
        // A leading or doubled underscore fails this test, gets digit value 99 below and ends the
        // loop, which makes the text invalid.
        if (*p == '_' && any && !last_underscore) {
            last_underscore = true;
            continue;
        }
        int digit;
        char c = *p;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            digit = (c | 0x20) - 'a' + 10;
        } else {
            digit = 99;
        }
        if (digit >= base) {
            break;
        }
        // Once the value is big it is no longer accumulated, which keeps it within long long: the
        // last step is at most 0x7fffffff * 36 + 35. The loop still runs on so that every
        // remaining character is checked.
        if (!big) {
            value = value * base + digit;
            big = value > 0x7fffffffLL;  // the digits are read again as a big integer
        }
        any = true;
        last_underscore = false;
    }
    // Covers text without digits ("", "-", "0x"), a stop at a foreign character ("12z") and a
    // trailing underscore ("1_").
    if (!any || p != end || last_underscore) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("invalid syntax for integer with base %d"), (int)base);
    }
    if (big) {
        return qn_obj_new_int_from_str_len(&digits, (size_t)(end - digits), negative, (unsigned int)base);
    }
    return qn_obj_new_int_from_ll(negative ? -value : value);
}

static qn_obj_t int_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    qn_obj_t arg = args[0];
    // Two arguments require text, while one argument may be text or a number. Text is dealt with
    // first because it has its own parser.
    if (n_args == 2 || qn_obj_is_str_or_bytes(arg)) {
        if (!qn_obj_is_str_or_bytes(arg)) {
            qn_raise_TypeError(QN_ERROR_TEXT("can't convert non-string with explicit base"));
        }
        // The default is 10, not 0, so a prefix is accepted only when the caller passes a base.
        // Base 0 gets through the range check below and means that the prefix decides.
        qn_int_t base = n_args == 2 ? qn_obj_get_int(args[1]) : 10;
        if (base != 0 && (base < 2 || base > 36)) {
            qn_raise_ValueError(QN_ERROR_TEXT("int() arg 2 must be >= 2 and <= 36"));
        }
        size_t len;
        const char *text = qn_obj_str_get_data(arg, &len);
        return int_from_text(text, len, base);
    }
    if (qn_obj_is_int(arg)) {
        // The argument itself is the result, whether small int or int object; no new object is
        // made.
        return arg;
    }
    if (qn_obj_is_float(arg)) {
        return qn_obj_new_int_from_float(qn_obj_float_get(arg));
    }
    // The object's own int conversion; its answer may be a big integer.
    qn_obj_t as_int = qn_unary_op(QN_UNARY_OP_INT_MAYBE, arg);
    // The index conversion is tried only if the object gave no answer to the int conversion. The
    // type test that follows also rejects an answer that is not an int.
    if (as_int == QN_OBJ_NULL) {
        as_int = qn_obj_index_maybe(arg);
    }
    if (as_int == QN_OBJ_NULL || !qn_obj_is_int(as_int)) {
        qn_raise_TypeError_int_conversion(arg);
    }
    return as_int;
}

qn_obj_t qn_obj_int_unary_op(qn_unary_op_t op, qn_obj_t o) {
    if (!qn_obj_is_small_int(o)) {
        return qn_obj_int_unary_op_mpz(op, o);
    }
    qn_int_t value = QN_OBJ_SMALL_INT_VALUE(o);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(value != 0);
        case QN_UNARY_OP_POSITIVE:
        case QN_UNARY_OP_HASH:
        case QN_UNARY_OP_INT_MAYBE:
            // A small int is its own hash, so hashing needs no calculation here.
            return o;
        case QN_UNARY_OP_NEGATIVE:
            return qn_obj_new_int_from_ll(-(long long)value);  // -(-2**30) leaves the small-int range
        case QN_UNARY_OP_INVERT:
            // Needs no range check: ~x is -x - 1, which maps -2**30 to 2**30 - 1 and back, so the
            // result stays small.
            return QN_OBJ_NEW_SMALL_INT(~value);
        case QN_UNARY_OP_ABS:
            return value >= 0 ? o : qn_obj_new_int_from_ll(-(long long)value);
        case QN_UNARY_OP_FLOAT_MAYBE:
            return qn_obj_new_float((qn_float_t)value);
        default:
            return QN_OBJ_NULL;
    }
}

// Raises by repeated squaring: factor holds base**(2**k) and is multiplied into result for each
// set bit of the exponent. For 3**5 the result goes 1, 3, 243 while factor goes 3, 9, 81. An
// exponent of 0 skips the loop and gives 1, and a negative exponent gives a float.
static qn_obj_t small_int_power(qn_int_t base, qn_int_t exponent) {
    if (exponent < 0) {
        if (base == 0) {
            qn_raise_ZeroDivisionError();
        }
        return qn_obj_new_float(powf((qn_float_t)base, (qn_float_t)exponent));
    }
    long long result = 1, factor = base;
    qn_int_t remaining = exponent;
    while (remaining != 0) {
        if (remaining & 1) {
            result *= factor;
            // Leaving before the shift keeps the current bit in remaining, and a nonzero remaining
            // is what signals overflow after the loop.
            if (!QN_SMALL_INT_FITS(result)) {
                break;
            }
        }
        remaining >>= 1;
        // The last squaring is skipped because its value would not be used, and it could report an
        // overflow that the result does not have.
        if (remaining != 0) {
            factor *= factor;
            // Remaining still has a set bit, so this factor or a larger one would be multiplied in
            // and leave the range. Stopping here also keeps the next square within long long. A
            // square is not negative, so one bound is enough.
            if (factor > 0x7fffffffLL) {
                break;
            }
        }
    }
    if (remaining != 0) {
        // Overflow: the whole power is computed again as a big integer.
        return qn_obj_int_binary_op_mpz(QN_BINARY_OP_POWER, QN_OBJ_NEW_SMALL_INT(base), QN_OBJ_NEW_SMALL_INT(exponent));
    }
    return QN_OBJ_NEW_SMALL_INT((qn_int_t)result);
}

// Both operands small ints: the arithmetic never calls a slot; null for operators ints do not have.
static qn_obj_t small_int_binary_op(qn_binary_op_t op, qn_int_t a, qn_int_t b) {
    // In-place operators become the plain ones, since an int is not changed in place.
    if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
        op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(a < b);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(a > b);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(a <= b);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(a >= b);
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(a == b);
        case QN_BINARY_OP_NOT_EQUAL:
            return qn_obj_new_bool(a != b);
        case QN_BINARY_OP_OR:
            // Both operands are sign-extended small ints, so the bitwise results stay in the
            // small-int range without a check.
            return QN_OBJ_NEW_SMALL_INT(a | b);
        case QN_BINARY_OP_XOR:
            return QN_OBJ_NEW_SMALL_INT(a ^ b);
        case QN_BINARY_OP_AND:
            return QN_OBJ_NEW_SMALL_INT(a & b);
        case QN_BINARY_OP_LSHIFT:
            if (b < 0) {
                qn_raise_ValueError(QN_ERROR_TEXT("negative shift count"));
            }
            if (a == 0) {
                return QN_OBJ_NEW_SMALL_INT(0);
            }
            // b < 31: at b = 31 the bound (-2**30 >> 31) is -1, and -1 << 31 leaves the range.
            if (b < 31 && a >= (QN_SMALL_INT_MIN >> b) && a <= (QN_SMALL_INT_MAX >> b)) {
                return QN_OBJ_NEW_SMALL_INT((qn_int_t)((qn_uint_t)a << b));
            }
            return qn_obj_int_binary_op_mpz(op, QN_OBJ_NEW_SMALL_INT(a), QN_OBJ_NEW_SMALL_INT(b));
        case QN_BINARY_OP_RSHIFT:
            if (b < 0) {
                qn_raise_ValueError(QN_ERROR_TEXT("negative shift count"));
            }
            // A shift by the word width or more is undefined in C. Shifting by 31 already leaves
            // just the sign, 0 or -1, which is the right answer for any larger count.
            return QN_OBJ_NEW_SMALL_INT(a >> (b > 31 ? 31 : b));
        case QN_BINARY_OP_ADD:
            return qn_obj_new_int_from_ll((long long)a + b);
        case QN_BINARY_OP_SUBTRACT:
            return qn_obj_new_int_from_ll((long long)a - b);
        case QN_BINARY_OP_MULTIPLY:
            return qn_obj_new_int_from_ll((long long)a * b);
        case QN_BINARY_OP_FLOOR_DIVIDE:
        case QN_BINARY_OP_MODULO:
        case QN_BINARY_OP_DIVMOD: {
            if (b == 0) {
                qn_raise_ZeroDivisionError();
            }
            // Round towards minus infinity: the remainder takes the divisor's sign.
            long long q = (long long)a / b, r = (long long)a % b;
            // C division truncates towards zero. For -7 and 2 it gives q = -3, r = -1; the signs
            // of r and b differ, so they become -4 and 1. An exact division has r = 0 and is left
            // alone.
            if (r != 0 && ((r < 0) != (b < 0))) {
                q -= 1;
                r += b;
            }
            if (op == QN_BINARY_OP_FLOOR_DIVIDE) {
                // The quotient can leave the small-int range in one case, -2**30 // -1. The
                // remainder is smaller in magnitude than b and needs no check.
                return qn_obj_new_int_from_ll(q);
            }
            if (op == QN_BINARY_OP_MODULO) {
                return QN_OBJ_NEW_SMALL_INT((qn_int_t)r);
            }
            qn_obj_t pair[2] = {qn_obj_new_int_from_ll(q), QN_OBJ_NEW_SMALL_INT((qn_int_t)r)};
            return qn_obj_new_tuple(2, pair);
        }
        case QN_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                qn_raise_ZeroDivisionError();
            }
            return qn_obj_new_float((qn_float_t)a / (qn_float_t)b);
        case QN_BINARY_OP_POWER:
            return small_int_power(a, b);
        default:
            return QN_OBJ_NULL;
    }
}

qn_obj_t qn_obj_int_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (!qn_obj_is_small_int(lhs)) {
        return qn_obj_int_binary_op_mpz(op, lhs, rhs);
    }
    // A bool is not a small-int word, so it is turned into 0 or 1 here to take the fast path
    // below.
    if (rhs == qn_const_false || rhs == qn_const_true) {
        rhs = QN_OBJ_NEW_SMALL_INT(rhs == qn_const_true);
    }
    if (qn_obj_is_small_int(rhs)) {
        // A reverse operator means that rhs is the real left operand, so the operator is mapped
        // back and the values change places.
        if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
            return small_int_binary_op((qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR)),
                                       QN_OBJ_SMALL_INT_VALUE(rhs), QN_OBJ_SMALL_INT_VALUE(lhs));
        }
        return small_int_binary_op(op, QN_OBJ_SMALL_INT_VALUE(lhs), QN_OBJ_SMALL_INT_VALUE(rhs));
    }
    if (qn_obj_is_float(rhs)) {
        // Comparison with a float is tried before arithmetic; null means the operator was not one
        // it answers.
        qn_obj_t compared = qn_obj_int_float_compare(op, lhs, qn_obj_float_get(rhs));
        if (compared != QN_OBJ_NULL) {
            return compared;
        }
        if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
            return qn_obj_float_binary_op((qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR)),
                                          qn_obj_float_get(rhs), lhs);
        }
        return qn_obj_float_binary_op(op, (qn_float_t)QN_OBJ_SMALL_INT_VALUE(lhs), rhs);
    }
    return qn_obj_int_binary_op_mpz(op, lhs, rhs);  // an int object on the right, or an extra case
}

// One type serves both forms of int, so its slot functions must test for a small int before they
// read an object.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_int, QN_QSTR_int, QN_TYPE_FLAG_JSON, make_new, int_make_new, print, int_print,
                         unary_op, qn_obj_int_unary_op, binary_op, qn_obj_int_binary_op, locals_dict,
                         &qn_obj_int_locals_dict);

// An int object passes through unchanged, so callers must be ready for both forms. An object's own
// int or index conversion is not tried, and a float raises TypeError.
qn_obj_t qn_obj_int_arg(qn_obj_t o) {
    if (qn_obj_is_bool(o)) {
        return QN_OBJ_NEW_SMALL_INT(o == qn_const_true);
    }
    if (!qn_obj_is_int(o)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object cannot be interpreted as an integer"),
                          qn_obj_get_type_str(o));
    }
    return o;
}
