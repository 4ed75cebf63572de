// Number conversion: integers accumulate as small ints and fall back to big integers on overflow; decimals
// keep a 32-bit mantissa and a decimal exponent, scaled once. Relies on py/objexcept.h and py/lexer.h.
#include "py/parsenum.h"
#include <math.h>
#include "py/objexcept.h"

static bool is_space(byte c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static const byte *skip_space(const byte *p, const byte *top) {
    while (p < top && is_space(*p)) {
        ++p;
    }
    return p;
}

// A conversion error: inside the parser it becomes a SyntaxError positioned at the current token.
QN_NORETURN static void raise_number_error(qn_obj_t exc, qn_lexer_t *lex) {
    if (lex != nullptr) {
        ((qn_obj_base_t *)QN_OBJ_TO_PTR(exc))->type = &qn_type_SyntaxError;
        qn_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, 0);
    }
    nlr_jump((void *)exc);
}

size_t qn_parse_num_base(const char *str, size_t len, qn_int_t *base) {
    if (len >= 2 && str[0] == '0') {
        char c = (char)(str[1] | 0x20);
        qn_int_t prefix_base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (prefix_base != 0) {
            if (*base == 0 || *base == prefix_base) {
                *base = prefix_base;
                return 2;
            }
        } else if (*base == 0) {
            *base = 1;  // a leading zero: only more zeros may follow
            return 0;
        }
    }
    if (*base == 0) {
        *base = 10;
    }
    return 0;
}

qn_obj_t qn_parse_num_integer(const char *str_in, size_t len, qn_int_t base, qn_lexer_t *lex) {
    if (base != 0 && (base < 2 || base > 36)) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%q must be %d-%d"), (qstr)QN_QSTR_base, 2, 36);
    }
    const byte *p = (const byte *)str_in;
    const byte *top = p + len;
    p = skip_space(p, top);
    bool neg = false;
    if (p < top && (*p == '+' || *p == '-')) {
        neg = *p++ == '-';
    }
    p += qn_parse_num_base((const char *)p, top - p, &base);

    const byte *digits = p;
    // The magnitude, up to that of the smallest small int when negative.
    const qn_uint_t limit = neg ? (qn_uint_t)QN_SMALL_INT_MAX + 1 : (qn_uint_t)QN_SMALL_INT_MAX;
    qn_uint_t value = 0;
    bool any_digit = false;
    qn_obj_t result = QN_NULL_OBJ;
    for (; p < top; ++p) {
        if (*p == '_') {
            continue;
        }
        qn_int_t dig = qn_digit_value(*p);
        if (dig >= base) {
            break;
        }
        if (value > (limit - (qn_uint_t)dig) / (qn_uint_t)base) {
            // Too big for a small int: convert the whole digit string again as a big integer.
            const char *s = (const char *)digits;
            result = qn_obj_new_int_from_str_len(&s, top - digits, neg, base);
            p = (const byte *)s;
            break;
        }
        value = value * (qn_uint_t)base + (qn_uint_t)dig;
        any_digit = true;
    }
    if (result == QN_NULL_OBJ) {
        if (!any_digit) {
            goto bad;
        }
        result = QN_OBJ_NEW_SMALL_INT(neg ? -(qn_int_t)(value - 1) - 1 : (qn_int_t)value);
    }
    if (skip_space(p, top) != top) {
        goto bad;
    }
    return result;

bad:
    // The internal base 1 (after a lone leading zero) is reported as the base 0 that was asked for.
    raise_number_error(qn_obj_new_exception_msg_varg(&qn_type_ValueError,
                                                     QN_ERROR_TEXT("invalid syntax for integer with base %d"),
                                                     (int)(base == 1 ? 0 : base)),
                       lex);
}

qn_float_t qn_parse_num_scale_decimal(uint32_t mantissa, qn_int_t exp10) {
    // Scaled in double precision, which carries 29 bits beyond a float: the few roundings below stay far
    // under half a float ulp, so the single rounding to float at the end gives the nearest float, and
    // values past the float range saturate to inf or 0 instead of wrapping the exponent field.
    static const double exact_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa == 0) {
        return 0.0f;
    }
    // 1 * 10**39 is beyond the largest float; 4294967295 * 10**-56 is below half the smallest subnormal.
    if (exp10 > 39) {
        return INFINITY;
    }
    if (exp10 < -56) {
        return 0.0f;
    }
    qn_int_t n = exp10 < 0 ? -exp10 : exp10;
    double scale = 1.0;
    while (n > 22) {
        scale *= 1e22;
        n -= 22;
    }
    scale *= exact_pow10[n];
    double value = exp10 < 0 ? (double)mantissa / scale : (double)mantissa * scale;
    return (qn_float_t)value;
}

enum { PART_INTEGER, PART_FRACTION, PART_EXPONENT };

// Accumulates one more significant digit (a zero when catching up on pending zeros). Past nine or ten
// digits the mantissa is full and further digits only move the decimal point.
static void add_digit(uint32_t *mantissa, int64_t *exp_extra, uint32_t dig, int part) {
    if (*mantissa < 429496728u) {
        *mantissa = *mantissa * 10 + dig;
        if (part == PART_FRACTION) {
            *exp_extra -= 1;
        }
    } else if (part == PART_INTEGER) {
        *exp_extra += 1;
    }
}

// Parses the digits of a decimal at *pp (mantissa, fraction, exponent); false when there are none or the
// exponent is empty. *pp is left at the first character that does not belong to the number.
static bool parse_decimal_digits(const byte **pp, const byte *top, qn_float_t *out) {
    const byte *p = *pp;
    int part = PART_INTEGER;
    uint32_t mantissa = 0;
    int64_t exp_extra = 0;
    int64_t pending_int_zeros = 0, pending_frac_zeros = 0;
    qn_int_t exp_val = 0;
    bool exp_neg = false, any_digit = false, any_exp_digit = false;
    for (; p < top; ++p) {
        byte c = *p;
        if (c >= '0' && c <= '9') {
            uint32_t dig = c - '0';
            if (part == PART_EXPONENT) {
                any_exp_digit = true;
                if (exp_val < 107374181) {
                    exp_val = exp_val * 10 + (qn_int_t)dig;
                }
                continue;
            }
            any_digit = true;
            if (dig == 0 || mantissa >= 429496728u) {
                // Zeros wait: trailing zeros of the fraction never need to be added.
                if (part == PART_INTEGER) {
                    ++pending_int_zeros;
                } else {
                    ++pending_frac_zeros;
                }
                continue;
            }
            for (; pending_int_zeros > 0; --pending_int_zeros) {
                add_digit(&mantissa, &exp_extra, 0, PART_INTEGER);
            }
            for (; pending_frac_zeros > 0; --pending_frac_zeros) {
                add_digit(&mantissa, &exp_extra, 0, PART_FRACTION);
            }
            add_digit(&mantissa, &exp_extra, dig, part);
        } else if (c == '_') {
            continue;
        } else if (c == '.' && part == PART_INTEGER) {
            part = PART_FRACTION;
        } else if ((c | 0x20) == 'e' && part != PART_EXPONENT) {
            part = PART_EXPONENT;
            if (p + 1 < top && (p[1] == '+' || p[1] == '-')) {
                exp_neg = *++p == '-';
            }
        } else {
            break;
        }
    }
    *pp = p;
    if (!any_digit || (part == PART_EXPONENT && !any_exp_digit)) {
        return false;
    }
    int64_t exp10 = (exp_neg ? -(int64_t)exp_val : (int64_t)exp_val) + exp_extra + pending_int_zeros;
    if (exp10 > 1000) {
        exp10 = 1000;
    } else if (exp10 < -1000) {
        exp10 = -1000;
    }
    *out = qn_parse_num_scale_decimal(mantissa, (qn_int_t)exp10);
    return true;
}

bool qn_parse_num_decimal_digits(const char **pp, const char *top, qn_float_t *out) {
    const byte *p = (const byte *)*pp;
    bool ok = parse_decimal_digits(&p, (const byte *)top, out);
    *pp = (const char *)p;
    return ok;
}

static bool match_word(const byte *p, const byte *top, const char *word, size_t n) {
    if ((size_t)(top - p) < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if ((p[i] | 0x20) != (byte)word[i]) {
            return false;
        }
    }
    return true;
}

qn_obj_t qn_parse_num_decimal(const char *str_in, size_t len, bool allow_imag, bool force_complex,
                              qn_lexer_t *lex) {
    const byte *p = (const byte *)str_in;
    const byte *top = p + len;
    qn_float_t real = 0.0f, imag = 0.0f;
    bool have_imag = false;
    for (int part = 0;; ++part) {
        p = skip_space(p, top);
        bool neg = false;
        if (p < top && (*p == '+' || *p == '-')) {
            neg = *p++ == '-';
        }
        qn_float_t value;
        if (match_word(p, top, "inf", 3)) {
            p += 3;
            value = INFINITY;
            if (match_word(p, top, "inity", 5)) {
                p += 5;
            }
        } else if (match_word(p, top, "nan", 3)) {
            p += 3;
            value = NAN;
        } else {
            const byte *start = p;
            if (!parse_decimal_digits(&p, top, &value)) {
                // A lone j is the imaginary unit.
                if (!(allow_imag && p == start && p < top && (*p | 0x20) == 'j')) {
                    goto bad;
                }
                value = 1.0f;
            }
        }
        bool is_imag = false;
        if (allow_imag && p < top && (*p | 0x20) == 'j') {
            ++p;
            is_imag = true;
        }
        if (neg) {
            value = -value;
        }
        if (is_imag) {
            imag = value;
            have_imag = true;
        } else if (part > 0) {
            goto bad;  // the second part of a complex number must be imaginary
        } else {
            real = value;
        }
        // The imaginary part of a complex number follows its real part directly with its sign ("1+2j").
        if (part == 0 && force_complex && !is_imag && p < top && (*p == '+' || *p == '-')) {
            continue;
        }
        if (skip_space(p, top) != top) {
            goto bad;
        }
        break;
    }
    if (have_imag || force_complex) {
        return qn_obj_new_complex(real, imag);
    }
    return qn_obj_new_float(real);

bad:
    raise_number_error(qn_obj_new_exception_msg(&qn_type_ValueError, QN_ERROR_TEXT("invalid syntax for number")),
                       lex);
}
