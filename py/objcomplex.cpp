// complex: construction from numbers or text, printing as Python does, arithmetic, equality, abs, hash,
// conjugate, real/imag. Relies on py/objcomplex.h, py/objfloat.h (parts' text) and py/runtime.h.
#include <math.h>
#include <string.h>
#include "py/formatfloat.h"
#include "py/objcomplex.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Implements an immutable number made of two floats, where each operation reads the parts of its
// operands and allocates a new object for a complex result. Text and numeric arguments are reduced
// to a pair of parts before construction. Operators meet in one routine that takes the left
// operand as bare parts, so that a caller whose left operand is not a complex object can use it
// too; division and power have helpers that write through output pointers. Attribute loads answer
// the two parts and leave other names to the locals table.
qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag) {
    qn_obj_complex_t *o = qn_obj_malloc(qn_obj_complex_t, &qn_type_complex);
    o->real = real;
    o->imag = imag;
    return QN_OBJ_FROM_PTR(o);
}

// Does no type check: self_in must already be known to be a complex object.
void qn_obj_complex_get(qn_obj_t self_in, qn_float_t *real, qn_float_t *imag) {
    const qn_obj_complex_t *self = (const qn_obj_complex_t *)QN_OBJ_TO_PTR(self_in);
    *real = self->real;
    *imag = self->imag;
}

// A part as repr shows it inside a complex: integral values without ".0".
static void print_part(const qn_print_t *print, qn_float_t f) {
    char buf[QN_FLOAT_REPR_BUF];
    size_t n = qn_format_float_repr(f, buf, sizeof(buf));
    // "1.0" has n = 3 and is cut to "1", while "1.5" stays whole. The length goes to print_strn,
    // so the buffer needs no new terminator.
    if (n >= 2 && buf[n - 2] == '.' && buf[n - 1] == '0') {
        n -= 2;
    }
    print->print_strn(print->data, buf, n);
}

static void complex_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_float_t re, im;
    qn_obj_complex_get(o, &re, &im);
    // A positive zero real part is left out, giving "2j". A negative zero is kept, as in
    // "(-0+2j)", because dropping it would lose the sign when the text is read back.
    if (re == 0 && !signbit(re)) {
        print_part(print, im);
        qn_print_str(print, "j");
        return;
    }
    qn_print_str(print, "(");
    print_part(print, re);
    // A negative part brings its own "-", so "+" is added just for the others. A NaN may have its
    // sign bit set and is printed as "+nan" either way.
    if (!signbit(im) || isnan(im)) {
        qn_print_str(print, "+");
    }
    print_part(print, isnan(im) ? NAN : im);
    qn_print_str(print, "j)");
}

// ---------------------------------------------------------------------------------------------------
// Text: "1", "2j", "1+2j", "-1.5e3-2j", "(1+2j)", "j", "-j", with surrounding whitespace.

static bool is_space(char c) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns false on malformed text, when the outputs may be unset or half written, so the caller
// must not use them then.
static bool parse_complex(const char *s, size_t len, qn_float_t *re, qn_float_t *im) {
    const char *p = s, *end = s + len;
    while (p < end && is_space(*p)) {
        p++;
    }
    while (end > p && is_space(end[-1])) {
        end--;
    }
    if (p < end && *p == '(') {
        // A lone "(" fails here as well, since the last character is then the same "(".
        if (end[-1] != ')') {
            return false;
        }
        p++;
        end--;
        while (p < end && is_space(*p)) {
            p++;
        }
        while (end > p && is_space(end[-1])) {
            end--;
        }
    }
    // Catches empty and blank text as well as "()".
    if (p == end) {
        return false;
    }
    *re = 0;
    *im = 0;
    bool imaginary = end[-1] == 'j' || end[-1] == 'J';
    if (!imaginary) {
        return qn_float_parse(p, (size_t)(end - p), re);
    }
    end--;
    // The real part ends at a sign that is not the first character and does not follow an exponent mark.
    const char *split = nullptr;
    // Scans backwards, so the last suitable sign wins. In "1-2e-3j" the "-" before 3 follows an
    // "e" and is skipped, and the split falls at the "-" before 2. Stopping at p + 1 keeps q[-1]
    // inside the text and leaves a leading sign to its number.
    for (const char *q = end; q > p + 1;) {
        q--;
        if ((*q == '+' || *q == '-') && q[-1] != 'e' && q[-1] != 'E') {
            split = q;
            break;
        }
    }
    const char *imag_start = split != nullptr ? split : p;
    if (split != nullptr && !qn_float_parse(p, (size_t)(split - p), re)) {
        return false;
    }
    size_t imag_len = (size_t)(end - imag_start);
    // A bare sign or nothing before the "j" means one unit, so "3-j" gives 3 and -1.
    if (imag_len == 0 || (imag_len == 1 && (*imag_start == '+' || *imag_start == '-'))) {
        *im = imag_len == 1 && *imag_start == '-' ? -1.0f : 1.0f;  // "j", "+j", "-j"
        return true;
    }
    return qn_float_parse(imag_start, imag_len, im);
}

static qn_obj_t complex_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return qn_obj_new_complex(0, 0);
    }
    if (qn_obj_is_str(args[0])) {
        if (n_args == 2) {
            qn_raise_TypeError(QN_ERROR_TEXT("complex() can't take second arg if first is a string"));
        }
        GET_STR_DATA_LEN(args[0], data, len);
        qn_float_t re, im;
        if (!parse_complex((const char *)data, len, &re, &im)) {
            qn_raise_ValueError(QN_ERROR_TEXT("complex() arg is a malformed string"));
        }
        return qn_obj_new_complex(re, im);
    }
    if (n_args == 2 && qn_obj_is_str(args[1])) {
        qn_raise_TypeError(QN_ERROR_TEXT("complex() second arg can't be a string"));
    }
    // complex(a, b) is a + b*1j for real or complex a and b.
    qn_float_t re, im;
    qn_obj_get_complex(args[0], &re, &im);
    if (n_args == 2) {
        qn_float_t re2, im2;
        qn_obj_get_complex(args[1], &re2, &im2);
        // b*1j turns (re2, im2) into (-im2, re2). For complex(1, 2j) that is (-2, 0), so the
        // result is -1 with a zero imaginary part.
        re -= im2;
        im += re2;
    } else if (qn_obj_is_type(args[0], &qn_type_complex)) {
        // The value cannot change, so an existing complex object is returned rather than copied.
        return args[0];
    }
    return qn_obj_new_complex(re, im);
}

// ---------------------------------------------------------------------------------------------------
// Operators.

static qn_obj_t complex_unary_op(qn_unary_op_t op, qn_obj_t o) {
    qn_float_t re, im;
    qn_obj_complex_get(o, &re, &im);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(re != 0 || im != 0);
        case QN_UNARY_OP_HASH: {
            // Equal to the hash of the real part when there is no imaginary part, as for the equal float.
            qn_int_t h = QN_OBJ_SMALL_INT_VALUE(qn_unary_op(QN_UNARY_OP_HASH, qn_obj_new_float(re)));
            // A negative zero imaginary part counts as none here, in step with equality, which
            // also treats the two zeros as the same.
            if (im != 0) {
                h += 1000003 * QN_OBJ_SMALL_INT_VALUE(qn_unary_op(QN_UNARY_OP_HASH, qn_obj_new_float(im)));
            }
            return QN_OBJ_NEW_SMALL_INT(h);
        }
        case QN_UNARY_OP_POSITIVE:
        case QN_UNARY_OP_COMPLEX_MAYBE:
            return o;
        case QN_UNARY_OP_NEGATIVE:
            return qn_obj_new_complex(-re, -im);
        case QN_UNARY_OP_ABS:
            // hypotf avoids the overflow that squaring large parts directly could cause.
            return qn_obj_new_float(hypotf(re, im));
        default:
            return QN_NULL_OBJ;
    }
}

static void complex_divide(qn_float_t ar, qn_float_t ai, qn_float_t br, qn_float_t bi, qn_float_t *cr, qn_float_t *ci) {
    if (br == 0 && bi == 0) {
        qn_raise_msg(&qn_type_ZeroDivisionError, QN_ERROR_TEXT("complex division by zero"));
    }
    // Scaled by the larger part of the divisor so that squaring it cannot overflow.
    if (fabsf(br) >= fabsf(bi)) {
        qn_float_t ratio = bi / br, denom = br + bi * ratio;
        *cr = (ar + ai * ratio) / denom;
        *ci = (ai - ar * ratio) / denom;
    } else {
        // For (1+2j)/(3+4j) the ratio is 0.75 and denom is 6.25, which gives 2.75/6.25 = 0.44 and
        // 0.5/6.25 = 0.08.
        qn_float_t ratio = br / bi, denom = br * ratio + bi;
        *cr = (ar * ratio + ai) / denom;
        *ci = (ai * ratio - ar) / denom;
    }
}

static void complex_power(qn_float_t ar, qn_float_t ai, qn_float_t br, qn_float_t bi, qn_float_t *cr, qn_float_t *ci) {
    // Tested before the zero base, so that 0 to the power 0 is 1 and not an error.
    if (br == 0 && bi == 0) {
        *cr = 1;
        *ci = 0;
        return;
    }
    // A zero base must leave here, since the general formula below takes the logarithm of its
    // magnitude.
    if (ar == 0 && ai == 0) {
        if (bi != 0 || br < 0) {
            qn_raise_msg(&qn_type_ZeroDivisionError, QN_ERROR_TEXT("0.0 to a negative or complex power"));
        }
        *cr = 0;
        *ci = 0;
        return;
    }
    // The bound also keeps infinities out of the conversion to int, and a NaN fails the truncf
    // comparison.
    if (bi == 0 && br == truncf(br) && fabsf(br) <= 100) {
        // Small integral exponents by repeated squaring keep exact results exact ((1j)**2 is -1).
        int n = (int)fabsf(br);
        qn_float_t rr = 1, ri = 0, xr = ar, xi = ai;
        while (n != 0) {
            if (n & 1) {
                qn_float_t t = rr * xr - ri * xi;
                ri = rr * xi + ri * xr;
                rr = t;
            }
            // The old xr is still needed for xi, hence the temporary. For (1j)**2 the first round
            // squares the base to -1 and the second multiplies it into the result, giving exactly
            // -1.
            qn_float_t t = xr * xr - xi * xi;
            xi = 2 * xr * xi;
            xr = t;
            n >>= 1;
        }
        if (br < 0) {
            // The divisor parts are passed by value, so writing the quotient back over rr and ri
            // is fine.
            complex_divide(1, 0, rr, ri, &rr, &ri);
        }
        *cr = rr;
        *ci = ri;
        return;
    }
    // General case in polar form: the magnitude is |a|**br / exp(arg*bi) and the angle is arg*br +
    // bi*log|a|. For 1j**1j the magnitude is exp(-pi/2), about 0.208, and the angle is 0.
    qn_float_t abs_a = hypotf(ar, ai), arg_a = atan2f(ai, ar);
    qn_float_t len = powf(abs_a, br), phase = arg_a * br;
    if (bi != 0) {
        len /= expf(arg_a * bi);
        phase += bi * logf(abs_a);
    }
    *cr = len * cosf(phase);
    *ci = len * sinf(phase);
}

// Returns null for an unsupported right operand or operator and leaves the outcome to the caller.
// Integers and floats join in with a zero imaginary part.
qn_obj_t qn_obj_complex_binary_op(qn_binary_op_t op, qn_float_t lr, qn_float_t li, qn_obj_t rhs_in) {
    qn_float_t rr, ri;
    if (qn_obj_is_type(rhs_in, &qn_type_complex)) {
        qn_obj_complex_get(rhs_in, &rr, &ri);
    } else if (qn_obj_is_float(rhs_in) || qn_obj_is_integer(rhs_in)) {
        rr = qn_obj_get_float(rhs_in);
        ri = 0;
    } else {
        return QN_NULL_OBJ;
    }
    // Maps in-place operators to the plain ones by a fixed offset, so both groups must list their
    // operators in the same order in the enum.
    if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
        op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
    } else if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
        op = (qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
        // A reversed operator has its operands the wrong way round. With 2j as the left argument
        // and 1.0 as rhs, reverse subtract becomes 1.0 - 2j after the swap.
        qn_float_t t = lr;
        lr = rr;
        rr = t;
        t = li;
        li = ri;
        ri = t;
    }
    qn_float_t cr, ci;
    switch (op) {
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(lr == rr && li == ri);
        case QN_BINARY_OP_ADD:
            return qn_obj_new_complex(lr + rr, li + ri);
        case QN_BINARY_OP_SUBTRACT:
            return qn_obj_new_complex(lr - rr, li - ri);
        case QN_BINARY_OP_MULTIPLY:
            return qn_obj_new_complex(lr * rr - li * ri, lr * ri + li * rr);
        case QN_BINARY_OP_TRUE_DIVIDE:
            complex_divide(lr, li, rr, ri, &cr, &ci);
            return qn_obj_new_complex(cr, ci);
        case QN_BINARY_OP_POWER:
            complex_power(lr, li, rr, ri, &cr, &ci);
            return qn_obj_new_complex(cr, ci);
        case QN_BINARY_OP_FLOOR_DIVIDE:
        case QN_BINARY_OP_MODULO:
        case QN_BINARY_OP_DIVMOD:
            qn_raise_TypeError(QN_ERROR_TEXT("can't take floor or mod of complex number."));
        default:
            return QN_NULL_OBJ;  // no ordering
    }
}

static qn_obj_t complex_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_float_t re, im;
    qn_obj_complex_get(lhs, &re, &im);
    return qn_obj_complex_binary_op(op, re, im, rhs);
}

static void complex_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    // A non-null dest[0] is not a load. Leaving dest as it was means that the parts cannot be
    // assigned.
    if (dest[0] != QN_NULL_OBJ) {
        return;
    }
    qn_float_t re, im;
    qn_obj_complex_get(self, &re, &im);
    if (attr == QN_QSTR_real) {
        dest[0] = qn_obj_new_float(re);
    } else if (attr == QN_QSTR_imag) {
        dest[0] = qn_obj_new_float(im);
    } else {
        // Sends the lookup on to the locals table, where conjugate is found.
        dest[1] = QN_MARK_OBJ;
    }
}

static qn_obj_t complex_conjugate(qn_obj_t self) {
    qn_float_t re, im;
    qn_obj_complex_get(self, &re, &im);
    return qn_obj_new_complex(re, -im);
}
static QN_DEFINE_CONST_FUN_OBJ_1(complex_conjugate_obj, complex_conjugate);

static const qn_rom_map_elem_t complex_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_conjugate), QN_ROM_PTR(&complex_conjugate_obj)},
};
static QN_DEFINE_CONST_DICT(complex_locals_dict, complex_locals_dict_table);

// The flags match the equality above: a value with a NaN part is not equal to itself, and the
// other operand may be an int or a float.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_complex, QN_QSTR_complex, QN_TYPE_FLAG_EQ_IRREFLEXIVE | QN_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, complex_make_new, print, complex_print, unary_op, complex_unary_op, binary_op,
                         complex_binary_op, attr, complex_attr, locals_dict, &complex_locals_dict);
