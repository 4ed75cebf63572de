// The float type (single precision, stored in the object word): construction, printing (repr form),
// and arithmetic with Python's rounding rules. Relies on py/runtime.h and <math.h>.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "py/formatfloat.h"
#include "py/objtuple.h"
#include "py/runtime.h"

void qn_obj_float_print_value(const qn_print_t *print, qn_float_t f) {
    char buf[QN_FLOAT_REPR_BUF];
    qn_format_float_repr(f, buf, sizeof(buf));
    qn_print_str(print, buf);
}

static void float_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_float_print_value(print, qn_obj_float_get(o));
}

static qn_obj_t float_from_text(const char *text, size_t len) {
    char buf[40];
    while (len > 0 && (*text == ' ' || (*text >= '\t' && *text <= '\r'))) {
        text++;
        len--;
    }
    while (len > 0 && (text[len - 1] == ' ' || (text[len - 1] >= '\t' && text[len - 1] <= '\r'))) {
        len--;
    }
    size_t n = 0;
    for (size_t i = 0; i < len && n + 1 < sizeof(buf); i++) {
        if (text[i] != '_') {
            buf[n++] = text[i];
        }
    }
    buf[n] = 0;
    char *end;
    float f = strtof(buf, &end);
    if (len == 0 || len >= sizeof(buf) || *end != 0 || buf[0] == '_') {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid syntax for number"));
    }
    return qn_obj_new_float(f);
}

static qn_obj_t float_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return qn_obj_new_float(0);
    }
    if (qn_obj_is_float(args[0])) {
        return args[0];
    }
    if (qn_obj_is_str_or_bytes(args[0])) {
        size_t len;
        const char *text = qn_obj_str_get_data(args[0], &len);
        return float_from_text(text, len);
    }
    return qn_obj_new_float(qn_obj_get_float(args[0]));
}

// Equal numbers hash alike: an integral float hashes as the int of the same value.
static qn_obj_t float_hash(qn_float_t f) {
    if (f == truncf(f) && f >= (qn_float_t)QN_SMALL_INT_MIN && f <= (qn_float_t)QN_SMALL_INT_MAX) {
        return QN_OBJ_NEW_SMALL_INT((qn_int_t)f);
    }
    uint32_t bits = __builtin_bit_cast(uint32_t, f);
    return QN_OBJ_NEW_SMALL_INT((qn_int_t)(bits ^ (bits >> 2)) >> 1);
}

static qn_obj_t float_unary_op(qn_unary_op_t op, qn_obj_t o) {
    qn_float_t f = qn_obj_float_get(o);
    switch (op) {
        case QN_UNARY_OP_BOOL:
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

static bool float_operand(qn_obj_t o, qn_float_t *value) {
    if (qn_obj_is_float(o)) {
        *value = qn_obj_float_get(o);
        return true;
    }
    if (qn_obj_is_small_int(o) || qn_obj_is_bool(o) || qn_obj_is_type(o, &qn_type_int)) {
        return qn_obj_get_float_maybe(o, value);
    }
    return false;
}

qn_obj_t qn_obj_float_binary_op(qn_binary_op_t op, qn_float_t lhs, qn_obj_t rhs_in) {
    qn_float_t rhs;
    if (!float_operand(rhs_in, &rhs)) {
        return QN_OBJ_NULL;
    }
    if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
        op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
    } else if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
        op = (qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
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
            if (rhs == 0) {
                qn_raise_ZeroDivisionError();
            }
            // Python rounding: the remainder takes the divisor's sign; the quotient is floored.
            qn_float_t mod = fmodf(lhs, rhs);
            if (mod != 0 && ((mod < 0) != (rhs < 0))) {
                mod += rhs;
            } else if (mod == 0) {
                mod = copysignf(0, rhs);
            }
            qn_float_t div = floorf((lhs - mod) / rhs + 0.5f);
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
            if (lhs == 0 && rhs < 0) {
                qn_raise_ZeroDivisionError();
            }
            if (lhs < 0 && rhs != truncf(rhs)) {
                // The result would be complex.
                qn_raise_ValueError(QN_ERROR_TEXT("math domain error"));
            }
            return qn_obj_new_float(powf(lhs, rhs));
        default:
            return QN_OBJ_NULL;
    }
}

static qn_obj_t float_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    return qn_obj_float_binary_op(op, qn_obj_float_get(lhs), rhs);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_float, QN_QSTR_float,
                         QN_TYPE_FLAG_EQ_IRREFLEXIVE | QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_JSON, make_new,
                         float_make_new, print, float_print, unary_op, float_unary_op, binary_op, float_binary_op);
