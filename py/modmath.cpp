// The `math` module over single-precision floats, with exact integer functions (factorial, gcd, isqrt,
// comb, perm) on small and big integers. Relies on the C float library and the int operators of py/runtime.h.
#include <math.h>
#include "py/map.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------------------------------
// Errors and argument conversion.

QN_NORETURN static void math_domain_error(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("math domain error"));
}

QN_NORETURN static void math_range_error(void) {
    qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("math range error"));
}

// CPython's rule for the one-argument functions: a NaN out of a non-NaN is a domain error, an infinity
// out of a finite value an overflow (or a domain error where the function has a pole, not a growth).
static qn_float_t math_checked(qn_float_t x, qn_float_t r, bool can_overflow) {
    // A NaN argument is let through, so sqrt(nan) gives nan, while sqrt(-1) produces a NaN from a
    // number and raises.
    if (isnan(r) && !isnan(x)) {
        math_domain_error();
    }
    // Only a finite argument can fail here: exp(inf) is a correct inf, exp(100) exceeds the
    // largest float (about 3.4e38) and is a range error, and log2(0) gives -inf at a pole and so a
    // domain error.
    if (isinf(r) && isfinite(x)) {
        if (can_overflow) {
            math_range_error();
        }
        math_domain_error();
    }
    return r;
}

// An integer argument: an int word (bools become 0 or 1); anything else is refused as CPython does.
static inline qn_obj_t int_op(qn_binary_op_t op, qn_obj_t a, qn_obj_t b) {
    return qn_binary_op(op, a, b);
}

// The comparison yields one of the two bool constants, so comparing the object word with
// qn_const_true is enough to get a C bool.
static inline bool int_less(qn_obj_t a, qn_obj_t b) {
    return int_op(QN_BINARY_OP_LESS, a, b) == qn_const_true;
}

// Calls the integer's own bit_length method, so small and big integers take one path. The result
// is still an integer object, which callers unpack with qn_obj_get_int.
static qn_obj_t int_bit_length(qn_obj_t n) {
    qn_obj_t dest[2];
    qn_load_method(n, QN_QSTR_bit_length, dest);
    return qn_call_method_n_kw(0, 0, dest);
}

// ---------------------------------------------------------------------------------------------------
// One-argument float functions.

#define MATH_FUN_1(py_name, expr, can_overflow)                                    \
    static qn_obj_t math_##py_name(qn_obj_t x_obj) {                              \
        qn_float_t x = qn_obj_get_float(x_obj);                                    \
        return qn_obj_new_float(math_checked(x, (expr), (can_overflow)));         \
    }                                                                              \
    static QN_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name)

// The second macro argument is an expression over the local x of the generated function. The third
// tells math_checked how to report an infinity from a finite x: true for functions that grow past
// the float range, false for those that have a pole or cannot reach infinity at all.
MATH_FUN_1(sqrt, sqrtf(x), false);
MATH_FUN_1(exp, expf(x), true);
MATH_FUN_1(exp2, exp2f(x), true);
MATH_FUN_1(expm1, expm1f(x), true);
MATH_FUN_1(log2, log2f(x), false);
MATH_FUN_1(log10, log10f(x), false);
MATH_FUN_1(log1p, log1pf(x), false);
MATH_FUN_1(cbrt, cbrtf(x), false);
MATH_FUN_1(sin, sinf(x), false);
MATH_FUN_1(cos, cosf(x), false);
MATH_FUN_1(tan, tanf(x), false);
MATH_FUN_1(asin, asinf(x), false);
MATH_FUN_1(acos, acosf(x), false);
MATH_FUN_1(atan, atanf(x), false);
MATH_FUN_1(sinh, sinhf(x), true);
MATH_FUN_1(cosh, coshf(x), true);
MATH_FUN_1(tanh, tanhf(x), false);
MATH_FUN_1(asinh, asinhf(x), false);
MATH_FUN_1(acosh, acoshf(x), false);
// atanh is infinite at 1 and -1; false turns those results into domain errors, just as for the
// logarithms at the edge of their domain.
MATH_FUN_1(atanh, atanhf(x), false);
MATH_FUN_1(erf, erff(x), false);
MATH_FUN_1(erfc, erfcf(x), false);
MATH_FUN_1(fabs, fabsf(x), false);
// The factor is about 57.3, so a finite x near the float maximum can overflow, whereas radians
// scales down and cannot.
MATH_FUN_1(degrees, x * (180.0f / (qn_float_t)M_PI), true);
MATH_FUN_1(radians, x * ((qn_float_t)M_PI / 180.0f), false);

// gamma and lgamma have poles at 0 and the negative integers (domain errors) and overflow elsewhere.
static qn_obj_t math_gamma_common(qn_obj_t x_obj, bool log_form) {
    qn_float_t x = qn_obj_get_float(x_obj);
    // The poles are caught before the call because math_checked, told below that overflow is
    // possible, would report an infinity from a pole as a range error. Non-finite arguments skip
    // the test and are left to the C function and math_checked.
    if (isfinite(x) && x <= 0 && floorf(x) == x) {
        math_domain_error();
    }
    // Away from the poles an infinity means real growth: gamma(35) = 34! is about 2.95e38 and
    // still fits, while gamma(36) = 35! is about 1.03e40 and raises the range error.
    qn_float_t r = log_form ? lgammaf(x) : tgammaf(x);
    return qn_obj_new_float(math_checked(x, r, true));
}
static qn_obj_t math_gamma(qn_obj_t x) {
    return math_gamma_common(x, false);
}
static qn_obj_t math_lgamma(qn_obj_t x) {
    return math_gamma_common(x, true);
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_gamma_obj, math_gamma);
static QN_DEFINE_CONST_FUN_OBJ_1(math_lgamma_obj, math_lgamma);

// The natural logarithm of any positive number, including integers beyond the float range: those are
// cut to their top 30 bits and the dropped bits added back as a multiple of log(2).
static qn_float_t math_log_value(qn_obj_t x_obj) {
    // Integers are tested by sign before any conversion to float, so zero and negative ones of any
    // size raise the domain error here.
    if (qn_obj_is_type(x_obj, &qn_type_int)) {
        if (qn_obj_int_sign(x_obj) <= 0) {
            math_domain_error();
        }
        qn_int_t bits = qn_obj_get_int(int_bit_length(x_obj));
        // A float reaches just under 2**128, so integers of up to 100 bits convert directly
        // further down and only longer ones are split.
        if (bits > 100) {
            // For 2**200 the bit length is 201, so the shift is 171 and top is 2**29. The result
            // is 29 * log(2) + 171 * log(2) = 200 * log(2), with no step near the float limit.
            qn_obj_t top = int_op(QN_BINARY_OP_RSHIFT, x_obj, QN_OBJ_NEW_SMALL_INT(bits - 30));
            return logf((qn_float_t)QN_OBJ_SMALL_INT_VALUE(top)) + (qn_float_t)(bits - 30) * (qn_float_t)M_LN2;
        }
    }
    qn_float_t x = qn_obj_get_float(x_obj);
    // A NaN is returned as it is; zero and negative values, -inf included, are domain errors.
    if (x <= 0 || isnan(x)) {
        if (isnan(x)) {
            return x;
        }
        math_domain_error();
    }
    return logf(x);
}

// log(x[, base]).
static qn_obj_t math_log(size_t n_args, const qn_obj_t *args) {
    // Both logarithms go through math_log_value, so the number and the base may each be an integer
    // too large for a float.
    qn_float_t r = math_log_value(args[0]);
    if (n_args > 1) {
        qn_float_t base = math_log_value(args[1]);
        // The logarithm of the base is zero when the base is 1, and the quotient would then have
        // no meaning.
        if (base == 0) {
            qn_raise_ZeroDivisionError();
        }
        r /= base;
    }
    return qn_obj_new_float(r);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// ---------------------------------------------------------------------------------------------------
// Two-argument float functions.

static qn_obj_t math_pow(qn_obj_t x_obj, qn_obj_t y_obj) {
    qn_float_t x = qn_obj_get_float(x_obj), y = qn_obj_get_float(y_obj);
    qn_float_t r = powf(x, y);
    // With an infinite or NaN operand the result of powf stands unchecked, so pow(nan, 0) gives 1
    // as the C standard defines it.
    if (isfinite(x) && isfinite(y)) {
        if (isnan(r)) {
            math_domain_error();  // a negative base to a non-integer power
        }
        if (isinf(r)) {
            // An infinity has two sources that must be told apart: pow(0, -1) hits a pole, while
            // pow(10, 39) is merely too large and becomes a range error.
            if (x == 0) {
                math_domain_error();  // zero to a negative power
            }
            math_range_error();
        }
    }
    return qn_obj_new_float(r);
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_pow_obj, math_pow);

// The argument order is y, then x, as in C. atan2f is defined for zeros and infinities too, so
// there is no error check; atan2(0, 0) is 0.
static qn_obj_t math_atan2(qn_obj_t y, qn_obj_t x) {
    return qn_obj_new_float(atan2f(qn_obj_get_float(y), qn_obj_get_float(x)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_atan2_obj, math_atan2);

// Only the sign bit of y matters, so a negative zero counts as negative: copysign(1, -0.0) is -1.
static qn_obj_t math_copysign(qn_obj_t x, qn_obj_t y) {
    return qn_obj_new_float(copysignf(qn_obj_get_float(x), qn_obj_get_float(y)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_copysign_obj, math_copysign);

static qn_obj_t math_fmod(qn_obj_t x_obj, qn_obj_t y_obj) {
    qn_float_t x = qn_obj_get_float(x_obj), y = qn_obj_get_float(y_obj);
    // The result takes the sign of x, unlike Python's % operator: fmod(-7, 3) is -1, while -7 % 3
    // is 2.
    qn_float_t r = fmodf(x, y);
    if (isnan(r) && !isnan(x) && !isnan(y)) {
        math_domain_error();  // fmod(inf, y) and fmod(x, 0)
    }
    return qn_obj_new_float(r);
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_fmod_obj, math_fmod);

static qn_obj_t math_remainder(qn_obj_t x_obj, qn_obj_t y_obj) {
    qn_float_t x = qn_obj_get_float(x_obj), y = qn_obj_get_float(y_obj);
    // Subtracts the multiple of y nearest to x, ties going to the even quotient, so the result can
    // be negative for positive arguments: remainder(7, 2) is 7 - 4 * 2 = -1 and remainder(5, 2) is
    // 5 - 2 * 2 = 1.
    qn_float_t r = remainderf(x, y);
    // As in math_fmod, a NaN made from two numbers means an infinite x or a zero y.
    if (isnan(r) && !isnan(x) && !isnan(y)) {
        math_domain_error();
    }
    return qn_obj_new_float(r);
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_remainder_obj, math_remainder);

// The Euclidean length of a vector given as floats; an infinite coordinate wins over a NaN, as in CPython.
static qn_float_t math_norm(size_t n, const qn_obj_t *coords, const qn_obj_t *origin) {
    // The first pass finds the largest magnitude and any NaN; the second sums the squares of the
    // scaled values. For hypot(3e30, 4e30) the direct squares would overflow, but scaled they give
    // 0.5625 + 1 = 1.5625, whose root 1.25 times 4e30 is 5e30.
    qn_float_t max = 0;
    bool any_nan = false;
    // Scaled by the largest magnitude so that squaring cannot overflow for representable results.
    for (size_t pass = 0; pass < 2; pass++) {
        qn_float_t sum = 0;
        for (size_t i = 0; i < n; i++) {
            qn_float_t v = qn_obj_get_float(coords[i]);
            // With an origin, the vector is the difference of two points; origin must then hold at
            // least n items.
            if (origin != nullptr) {
                v -= qn_obj_get_float(origin[i]);
            }
            v = fabsf(v);
            if (pass == 0) {
                // Returning at once skips the NaN test after the loop, which is what lets an
                // infinity win even when a NaN came before it.
                if (isinf(v)) {
                    return INFINITY;
                }
                any_nan |= isnan(v);
                // A comparison with NaN is false, so a NaN never becomes max; any_nan alone
                // records it.
                max = v > max ? v : max;
            } else {
                qn_float_t s = v / max;
                sum += s * s;
            }
        }
        // A zero max would make the second pass compute 0 / 0. This also covers an empty vector,
        // so hypot() returns 0.
        if (pass == 0 && (any_nan || max == 0)) {
            return any_nan ? NAN : 0.0f;
        }
        if (pass == 1) {
            qn_float_t r = max * sqrtf(sum);
            // The coordinates are finite by now, so an infinity means that the length itself
            // exceeds the float range.
            if (isinf(r)) {
                math_range_error();
            }
            return r;
        }
    }
    // Not reached, since the second pass returns; it gives the function a value on the path after
    // the loop.
    return 0;
}

static qn_obj_t math_hypot(size_t n_args, const qn_obj_t *args) {
    return qn_obj_new_float(math_norm(n_args, args, nullptr));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(math_hypot_obj, 0, math_hypot);

static qn_obj_t math_dist(qn_obj_t p, qn_obj_t q) {
    size_t np, nq;
    qn_obj_t *ip, *iq;
    qn_obj_get_array(p, &np, &ip);
    qn_obj_get_array(q, &nq, &iq);
    // math_norm takes a single count and indexes both arrays with it, so unequal lengths have to
    // be refused first.
    if (np != nq) {
        qn_raise_ValueError(QN_ERROR_TEXT("both points must have the same number of dimensions"));
    }
    return qn_obj_new_float(math_norm(np, ip, iq));
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_dist_obj, math_dist);

// ---------------------------------------------------------------------------------------------------
// Decomposition and rounding.

static qn_obj_t math_frexp(qn_obj_t x_obj) {
    qn_float_t x = qn_obj_get_float(x_obj);
    int e = 0;
    // C leaves the exponent unspecified for infinities and NaN, so those are returned unchanged
    // with exponent 0. For other values the magnitude of m lies in [0.5, 1) or is zero: frexp(8)
    // gives (0.5, 4).
    qn_float_t m = isfinite(x) ? frexpf(x, &e) : x;
    qn_obj_t items[2] = {qn_obj_new_float(m), QN_OBJ_NEW_SMALL_INT(e)};
    return qn_obj_new_tuple(2, items);
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

static qn_obj_t math_ldexp(qn_obj_t x_obj, qn_obj_t e_obj) {
    qn_float_t x = qn_obj_get_float(x_obj);
    qn_obj_t e_int = qn_obj_int_arg(e_obj);
    // Any exponent beyond the float range gives the same result as the range's edge.
    int e = qn_obj_is_small_int(e_int) ? (int)QN_OBJ_SMALL_INT_VALUE(e_int) : qn_obj_int_sign(e_int) * 100000;
    // Clamping changes no result: even the smallest float scaled by 2**100000 overflows, and the
    // largest scaled by 2**-100000 is zero. A big integer was already reduced to its sign times
    // 100000 above.
    e = e > 100000 ? 100000 : e < -100000 ? -100000 : e;
    qn_float_t r = ldexpf(x, e);
    // Only overflow raises. Underflow quietly gives zero or a subnormal value, and an infinite x
    // stays infinite.
    if (isinf(r) && isfinite(x)) {
        math_range_error();
    }
    return qn_obj_new_float(r);
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

static qn_obj_t math_modf(qn_obj_t x_obj) {
    qn_float_t x = qn_obj_get_float(x_obj);
    qn_float_t int_part;
    // Both parts carry the sign of x: modf(-2.5) is (-0.5, -2.0). An infinity has a signed zero as
    // its fraction, and since modff is skipped then, int_part is set separately below.
    qn_float_t frac = isinf(x) ? copysignf(0.0f, x) : modff(x, &int_part);
    if (isinf(x)) {
        int_part = x;
    }
    qn_obj_t items[2] = {qn_obj_new_float(frac), qn_obj_new_float(int_part)};
    return qn_obj_new_tuple(2, items);
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

// floor, ceil and trunc give ints; an int argument is returned unchanged (so big ones stay exact).
#define MATH_FUN_ROUNDING(py_name, cfun)                          \
    static qn_obj_t math_##py_name(qn_obj_t x_obj) {              \
        if (qn_obj_is_integer(x_obj)) {                            \
            return qn_obj_int_arg(x_obj);                          \
        }                                                          \
        return qn_obj_new_int_from_float(cfun(qn_obj_get_float(x_obj))); \
    }                                                              \
    static QN_DEFINE_CONST_FUN_OBJ_1(math_##py_name##_obj, math_##py_name)

// The three differ only in the C function applied to a float: -2.5 becomes -3 with floorf and -2
// with ceilf and truncf. The value is already whole when it is turned into an integer.
MATH_FUN_ROUNDING(floor, floorf);
MATH_FUN_ROUNDING(ceil, ceilf);
MATH_FUN_ROUNDING(trunc, truncf);

// ---------------------------------------------------------------------------------------------------
// Classification and comparison.

static qn_obj_t math_isfinite(qn_obj_t x) {
    // The argument is converted to a float first, so it is the converted value that is classified.
    return qn_obj_new_bool(isfinite(qn_obj_get_float(x)));
}
static qn_obj_t math_isinf(qn_obj_t x) {
    return qn_obj_new_bool(isinf(qn_obj_get_float(x)));
}
static qn_obj_t math_isnan(qn_obj_t x) {
    return qn_obj_new_bool(isnan(qn_obj_get_float(x)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_isfinite_obj, math_isfinite);
static QN_DEFINE_CONST_FUN_OBJ_1(math_isinf_obj, math_isinf);
static QN_DEFINE_CONST_FUN_OBJ_1(math_isnan_obj, math_isnan);

// isclose(a, b, *, rel_tol=1e-09, abs_tol=0.0).
static qn_obj_t math_isclose(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    // a and b are read straight from args further down, so both must be positional even though the
    // table below lists them by name.
    if (n_args != 2) {
        qn_raise_TypeError(QN_ERROR_TEXT("isclose() takes exactly 2 positional arguments"));
    }
    enum { ARG_a, ARG_b, ARG_rel_tol, ARG_abs_tol };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_a, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_b, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_rel_tol, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_abs_tol, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_obj = QN_OBJ_NULL}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t rel_in = vals[ARG_rel_tol].u_obj, abs_in = vals[ARG_abs_tol].u_obj;
    // QN_OBJ_NULL marks a tolerance that was not passed; the defaults are filled in here as plain
    // floats.
    qn_float_t rel_tol = rel_in == QN_OBJ_NULL ? 1e-9f : qn_obj_get_float(rel_in);
    qn_float_t abs_tol = abs_in == QN_OBJ_NULL ? 0.0f : qn_obj_get_float(abs_in);
    if (rel_tol < 0 || abs_tol < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("tolerances must be non-negative"));
    }
    qn_float_t a = qn_obj_get_float(args[0]), b = qn_obj_get_float(args[1]);
    // Equality comes first because two equal infinities would give inf - inf = NaN below and
    // compare as not close.
    if (a == b) {
        return qn_const_true;
    }
    // An infinity that met no equal must stop here: the difference and the relative bound would
    // both be infinite, and inf <= inf would report any number as close.
    if (isinf(a) || isinf(b)) {
        return qn_const_false;
    }
    qn_float_t diff = fabsf(b - a);
    // Testing the relative tolerance against both values makes the answer independent of argument
    // order. A NaN makes the difference NaN, all three tests fail, and the answer is False.
    return qn_obj_new_bool(diff <= fabsf(rel_tol * b) || diff <= fabsf(rel_tol * a) || diff <= abs_tol);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(math_isclose_obj, 2, math_isclose);

// ---------------------------------------------------------------------------------------------------
// Exact integer functions.

static qn_obj_t math_nonnegative_int_arg(qn_obj_t o, qn_rom_error_text_t negative_msg) {
    // The sign is tested on the integer object, so big integers are handled too. The caller
    // supplies the message and gets the converted integer back.
    qn_obj_t n = qn_obj_int_arg(o);
    if (qn_obj_int_sign(n) < 0) {
        qn_raise_ValueError(negative_msg);
    }
    return n;
}

// The product lo * (lo + 1) * ... * hi of small factors, gathered in 64 bits before each big multiply.
static qn_obj_t math_range_product(qn_obj_t acc, qn_int_t lo, qn_int_t hi) {
    unsigned long long chunk = 1;
    for (qn_int_t i = lo; i <= hi; i++) {
        // chunk is at most 0xffffffff when it is multiplied, so a factor below 2**32 cannot
        // overflow 64 bits. For 14!, the factors 2 to 13 gather to 6227020800, which passes the
        // limit, so it goes into acc and 14 starts a new chunk.
        if (chunk > 0xffffffffull) {
            acc = int_op(QN_BINARY_OP_MULTIPLY, acc, qn_obj_new_int_from_ull(chunk));
            chunk = 1;
        }
        chunk *= (unsigned long long)i;
    }
    // Multiplies in the last, partly filled chunk. For an empty range chunk is still 1 and acc
    // keeps its value.
    return int_op(QN_BINARY_OP_MULTIPLY, acc, qn_obj_new_int_from_ull(chunk));
}

static qn_obj_t math_factorial(qn_obj_t x) {
    qn_obj_t n = math_nonnegative_int_arg(x, QN_ERROR_TEXT("factorial() not defined for negative values"));
    // The product starts at 2 because a factor of 1 adds nothing; for n = 0 and n = 1 the range is
    // empty and the result is 1.
    return math_range_product(QN_OBJ_NEW_SMALL_INT(1), 2, qn_obj_get_int(n));
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_factorial_obj, math_factorial);

// Negation goes through the runtime operator, so it works for a big integer as well as a small
// one.
static qn_obj_t int_abs(qn_obj_t n) {
    return qn_obj_int_sign(n) < 0 ? qn_unary_op(QN_UNARY_OP_NEGATIVE, n) : n;
}

static qn_obj_t int_gcd(qn_obj_t a, qn_obj_t b) {
    a = int_abs(a);
    b = int_abs(b);
    // Euclid's algorithm on the absolute values. If b is zero at the start, the result is the
    // magnitude of a, so gcd(0, n) is |n|.
    while (b != QN_OBJ_NEW_SMALL_INT(0)) {
        // The operands shrink with each division, so once both are small the rest runs on machine
        // integers without creating objects. For 12 and 18 the pairs go (12, 18), (18, 12), (12,
        // 6), (6, 0), and 6 is returned.
        if (qn_obj_is_small_int(a) && qn_obj_is_small_int(b)) {
            qn_int_t x = QN_OBJ_SMALL_INT_VALUE(a), y = QN_OBJ_SMALL_INT_VALUE(b);
            while (y != 0) {
                qn_int_t t = x % y;
                x = y;
                y = t;
            }
            return QN_OBJ_NEW_SMALL_INT(x);
        }
        qn_obj_t t = int_op(QN_BINARY_OP_MODULO, a, b);
        a = b;
        b = t;
    }
    return a;
}

static qn_obj_t math_gcd(size_t n_args, const qn_obj_t *args) {
    // Zero is the neutral start, since gcd(0, n) is |n|; it is also the result of gcd() without
    // arguments.
    qn_obj_t g = QN_OBJ_NEW_SMALL_INT(0);
    for (size_t i = 0; i < n_args; i++) {
        g = int_gcd(g, qn_obj_int_arg(args[i]));
    }
    return g;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(math_gcd_obj, 0, math_gcd);

static qn_obj_t math_lcm(size_t n_args, const qn_obj_t *args) {
    qn_obj_t l = QN_OBJ_NEW_SMALL_INT(1);
    for (size_t i = 0; i < n_args; i++) {
        qn_obj_t n = int_abs(qn_obj_int_arg(args[i]));
        // Once any argument is zero the result stays zero. The test also keeps the division below
        // from using gcd(0, 0) = 0, and the loop goes on so that the later arguments are still
        // converted.
        if (n == QN_OBJ_NEW_SMALL_INT(0) || l == QN_OBJ_NEW_SMALL_INT(0)) {
            l = QN_OBJ_NEW_SMALL_INT(0);
            continue;
        }
        // Dividing n by the gcd before multiplying keeps the intermediate value no larger than the
        // result: for 4 and 6, 6 / 2 = 3 and 4 * 3 = 12.
        l = int_op(QN_BINARY_OP_MULTIPLY, l, int_op(QN_BINARY_OP_FLOOR_DIVIDE, n, int_gcd(l, n)));
    }
    return l;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(math_lcm_obj, 0, math_lcm);

// The integer square root: Newton's iteration from a start above the root, which then only decreases.
static qn_obj_t math_isqrt(qn_obj_t x) {
    qn_obj_t n = math_nonnegative_int_arg(x, QN_ERROR_TEXT("isqrt() argument must be nonnegative"));
    if (qn_obj_is_small_int(n)) {
        uint32_t v = (uint32_t)QN_OBJ_SMALL_INT_VALUE(n);
        // A float holds only 24 significant bits, so the root can be slightly off and the two
        // loops correct it. For 67108863 the float rounds up to 2**26 and the root to 8192, whose
        // square is one too large, so r drops to 8191. The squares are taken in 64 bits to avoid
        // wrapping.
        uint32_t r = (uint32_t)sqrtf((qn_float_t)v);
        while ((uint64_t)r * r > v) {
            r--;
        }
        while ((uint64_t)(r + 1) * (r + 1) <= v) {
            r++;
        }
        return QN_OBJ_NEW_SMALL_INT(r);
    }
    qn_int_t bits = qn_obj_get_int(int_bit_length(n));
    // n is below 2**bits, so 2 to the power of half the bits, rounded up, is at least the root; 65
    // bits give a start of 2**33. Starting below the root would break the stop test, as the first
    // step would go up and end the loop.
    qn_obj_t r = int_op(QN_BINARY_OP_LSHIFT, QN_OBJ_NEW_SMALL_INT(1), QN_OBJ_NEW_SMALL_INT((bits + 1) / 2));
    for (;;) {
        qn_obj_t next = int_op(QN_BINARY_OP_RSHIFT,
                               int_op(QN_BINARY_OP_ADD, r, int_op(QN_BINARY_OP_FLOOR_DIVIDE, n, r)),
                               QN_OBJ_NEW_SMALL_INT(1));
        // The first step that does not go down shows that r is already the floor of the root. The
        // start is at least 1 and the loop stops at the root, so the division by r never meets
        // zero.
        if (!int_less(next, r)) {
            return r;
        }
        r = next;
    }
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_isqrt_obj, math_isqrt);

// perm(n, k) = n! / (n - k)!; comb(n, k) = perm(n, k) / k!, built so that every step divides exactly.
static qn_obj_t math_perm_comb(qn_obj_t n_in, qn_obj_t k_in, bool comb) {
    qn_obj_t n = math_nonnegative_int_arg(n_in, QN_ERROR_TEXT("n must be a non-negative integer"));
    qn_obj_t k = math_nonnegative_int_arg(k_in, QN_ERROR_TEXT("k must be a non-negative integer"));
    if (int_less(n, k)) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    // comb(n, k) equals comb(n, n - k), so the smaller one is used: comb(100, 98) takes 2 steps,
    // not 98. perm has no such symmetry and keeps its k.
    if (comb) {
        qn_obj_t rest = int_op(QN_BINARY_OP_SUBTRACT, n, k);
        if (int_less(rest, k)) {
            k = rest;
        }
    }
    qn_int_t count = qn_obj_get_int(k);
    qn_obj_t result = QN_OBJ_NEW_SMALL_INT(1);
    // Must come after k may have been swapped, as the factors run from n - k + 1 up to n.
    qn_obj_t first = int_op(QN_BINARY_OP_SUBTRACT, n, k);
    for (qn_int_t i = 1; i <= count; i++) {
        // After step i the comb result is comb(first + i, i), a whole number, so the floor
        // division loses nothing as long as the multiplication comes first. For comb(5, 2), first
        // is 3: 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. perm(5, 2) skips the divisions and gives 4 * 5
        // = 20.
        result = int_op(QN_BINARY_OP_MULTIPLY, result, int_op(QN_BINARY_OP_ADD, first, QN_OBJ_NEW_SMALL_INT(i)));
        if (comb) {
            result = int_op(QN_BINARY_OP_FLOOR_DIVIDE, result, QN_OBJ_NEW_SMALL_INT(i));
        }
    }
    return result;
}

static qn_obj_t math_comb(qn_obj_t n, qn_obj_t k) {
    return math_perm_comb(n, k, true);
}
static QN_DEFINE_CONST_FUN_OBJ_2(math_comb_obj, math_comb);

static qn_obj_t math_perm(size_t n_args, const qn_obj_t *args) {
    // The count is tested first, so args[1] is not read when only n was passed. A missing k or
    // None means all n items, which is n!.
    if (n_args == 1 || args[1] == qn_const_none) {
        return math_factorial(args[0]);
    }
    return math_perm_comb(args[0], args[1], false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_perm_obj, 1, 2, math_perm);

// prod(iterable, *, start=1).
static qn_obj_t math_prod(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    static const qn_arg_t allowed[] = {
        {QN_QSTR_iterable, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_start, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_INT(1)}},
    };
    // Exactly one positional argument is required, because the iterable is read from args[0] below
    // and not from the parsed values.
    qn_arg_check_num(n_args, 0, 1, 1, false);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw, QN_ARRAY_SIZE(allowed), allowed, vals);
    // An empty iterable returns start unchanged.
    qn_obj_t acc = vals[1].u_obj;
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(args[0], &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ;) {
        // Uses the general operator, so the items need not be integers; the result type follows
        // from the operands.
        acc = qn_binary_op(QN_BINARY_OP_MULTIPLY, acc, item);
    }
    return acc;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(math_prod_obj, 1, math_prod);

// fsum(iterable): Neumaier's compensated sum, so that small terms are not lost against a large total.
static qn_obj_t math_fsum(qn_obj_t iterable) {
    qn_float_t sum = 0, compensation = 0;
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(iterable, &iter_buf);
    for (qn_obj_t item; (item = qn_iternext(iter)) != QN_NULL_OBJ;) {
        qn_float_t x = qn_obj_get_float(item);
        qn_float_t t = sum + x;
        // Adds back what rounding lost in t, taking the larger operand first so that the
        // difference is exact. For 1e8, 1, -1e8 the 1 vanishes from sum, but compensation keeps it
        // and the result is 1. Compiler options that let float arithmetic be reordered would
        // cancel this term to zero.
        compensation += fabsf(sum) >= fabsf(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    qn_float_t r = sum + compensation;
    // Once sum is infinite or NaN the compensation has itself become NaN through inf - inf, so the
    // plain sum is returned to keep an infinite total infinite.
    return qn_obj_new_float(isfinite(sum) ? r : sum);
}
static QN_DEFINE_CONST_FUN_OBJ_1(math_fsum_obj, math_fsum);

// ---------------------------------------------------------------------------------------------------
// The module.

static const qn_rom_map_elem_t math_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_math)},
    {QN_ROM_QSTR(QN_QSTR_e), qn_obj_new_float((qn_float_t)M_E)},
    {QN_ROM_QSTR(QN_QSTR_pi), qn_obj_new_float((qn_float_t)M_PI)},
    {QN_ROM_QSTR(QN_QSTR_tau), qn_obj_new_float((qn_float_t)(2 * M_PI))},
    {QN_ROM_QSTR(QN_QSTR_inf), qn_obj_new_float(INFINITY)},
    {QN_ROM_QSTR(QN_QSTR_nan), QN_OBJ_FLOAT_NAN_WORD},
    {QN_ROM_QSTR(QN_QSTR_sqrt), QN_ROM_PTR(&math_sqrt_obj)},
    {QN_ROM_QSTR(QN_QSTR_pow), QN_ROM_PTR(&math_pow_obj)},
    {QN_ROM_QSTR(QN_QSTR_exp), QN_ROM_PTR(&math_exp_obj)},
    {QN_ROM_QSTR(QN_QSTR_exp2), QN_ROM_PTR(&math_exp2_obj)},
    {QN_ROM_QSTR(QN_QSTR_expm1), QN_ROM_PTR(&math_expm1_obj)},
    {QN_ROM_QSTR(QN_QSTR_log), QN_ROM_PTR(&math_log_obj)},
    {QN_ROM_QSTR(QN_QSTR_log2), QN_ROM_PTR(&math_log2_obj)},
    {QN_ROM_QSTR(QN_QSTR_log10), QN_ROM_PTR(&math_log10_obj)},
    {QN_ROM_QSTR(QN_QSTR_log1p), QN_ROM_PTR(&math_log1p_obj)},
    {QN_ROM_QSTR(QN_QSTR_cbrt), QN_ROM_PTR(&math_cbrt_obj)},
    {QN_ROM_QSTR(QN_QSTR_sin), QN_ROM_PTR(&math_sin_obj)},
    {QN_ROM_QSTR(QN_QSTR_cos), QN_ROM_PTR(&math_cos_obj)},
    {QN_ROM_QSTR(QN_QSTR_tan), QN_ROM_PTR(&math_tan_obj)},
    {QN_ROM_QSTR(QN_QSTR_asin), QN_ROM_PTR(&math_asin_obj)},
    {QN_ROM_QSTR(QN_QSTR_acos), QN_ROM_PTR(&math_acos_obj)},
    {QN_ROM_QSTR(QN_QSTR_atan), QN_ROM_PTR(&math_atan_obj)},
    {QN_ROM_QSTR(QN_QSTR_atan2), QN_ROM_PTR(&math_atan2_obj)},
    {QN_ROM_QSTR(QN_QSTR_sinh), QN_ROM_PTR(&math_sinh_obj)},
    {QN_ROM_QSTR(QN_QSTR_cosh), QN_ROM_PTR(&math_cosh_obj)},
    {QN_ROM_QSTR(QN_QSTR_tanh), QN_ROM_PTR(&math_tanh_obj)},
    {QN_ROM_QSTR(QN_QSTR_asinh), QN_ROM_PTR(&math_asinh_obj)},
    {QN_ROM_QSTR(QN_QSTR_acosh), QN_ROM_PTR(&math_acosh_obj)},
    {QN_ROM_QSTR(QN_QSTR_atanh), QN_ROM_PTR(&math_atanh_obj)},
    {QN_ROM_QSTR(QN_QSTR_erf), QN_ROM_PTR(&math_erf_obj)},
    {QN_ROM_QSTR(QN_QSTR_erfc), QN_ROM_PTR(&math_erfc_obj)},
    {QN_ROM_QSTR(QN_QSTR_gamma), QN_ROM_PTR(&math_gamma_obj)},
    {QN_ROM_QSTR(QN_QSTR_lgamma), QN_ROM_PTR(&math_lgamma_obj)},
    {QN_ROM_QSTR(QN_QSTR_hypot), QN_ROM_PTR(&math_hypot_obj)},
    {QN_ROM_QSTR(QN_QSTR_dist), QN_ROM_PTR(&math_dist_obj)},
    {QN_ROM_QSTR(QN_QSTR_floor), QN_ROM_PTR(&math_floor_obj)},
    {QN_ROM_QSTR(QN_QSTR_ceil), QN_ROM_PTR(&math_ceil_obj)},
    {QN_ROM_QSTR(QN_QSTR_trunc), QN_ROM_PTR(&math_trunc_obj)},
    {QN_ROM_QSTR(QN_QSTR_fabs), QN_ROM_PTR(&math_fabs_obj)},
    {QN_ROM_QSTR(QN_QSTR_fmod), QN_ROM_PTR(&math_fmod_obj)},
    {QN_ROM_QSTR(QN_QSTR_remainder), QN_ROM_PTR(&math_remainder_obj)},
    {QN_ROM_QSTR(QN_QSTR_modf), QN_ROM_PTR(&math_modf_obj)},
    {QN_ROM_QSTR(QN_QSTR_frexp), QN_ROM_PTR(&math_frexp_obj)},
    {QN_ROM_QSTR(QN_QSTR_ldexp), QN_ROM_PTR(&math_ldexp_obj)},
    {QN_ROM_QSTR(QN_QSTR_copysign), QN_ROM_PTR(&math_copysign_obj)},
    {QN_ROM_QSTR(QN_QSTR_isfinite), QN_ROM_PTR(&math_isfinite_obj)},
    {QN_ROM_QSTR(QN_QSTR_isinf), QN_ROM_PTR(&math_isinf_obj)},
    {QN_ROM_QSTR(QN_QSTR_isnan), QN_ROM_PTR(&math_isnan_obj)},
    {QN_ROM_QSTR(QN_QSTR_isclose), QN_ROM_PTR(&math_isclose_obj)},
    {QN_ROM_QSTR(QN_QSTR_degrees), QN_ROM_PTR(&math_degrees_obj)},
    {QN_ROM_QSTR(QN_QSTR_radians), QN_ROM_PTR(&math_radians_obj)},
    {QN_ROM_QSTR(QN_QSTR_factorial), QN_ROM_PTR(&math_factorial_obj)},
    {QN_ROM_QSTR(QN_QSTR_gcd), QN_ROM_PTR(&math_gcd_obj)},
    {QN_ROM_QSTR(QN_QSTR_lcm), QN_ROM_PTR(&math_lcm_obj)},
    {QN_ROM_QSTR(QN_QSTR_isqrt), QN_ROM_PTR(&math_isqrt_obj)},
    {QN_ROM_QSTR(QN_QSTR_comb), QN_ROM_PTR(&math_comb_obj)},
    {QN_ROM_QSTR(QN_QSTR_perm), QN_ROM_PTR(&math_perm_obj)},
    {QN_ROM_QSTR(QN_QSTR_prod), QN_ROM_PTR(&math_prod_obj)},
    {QN_ROM_QSTR(QN_QSTR_fsum), QN_ROM_PTR(&math_fsum_obj)},
};
QN_DEFINE_MODULE(qn_module_math, math_module_globals_table);
