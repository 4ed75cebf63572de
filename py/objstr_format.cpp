// format specs for int, float and str, str.format (the target of f-strings) and % formatting of str and
// bytes. Relies on py/objstr.h, py/formatfloat.h, py/objint.h (big-integer digits) and py/runtime.h.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "py/formatfloat.h"
#include "py/objcomplex.h"
#include "py/map.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Nested replacement fields inside a format spec go this deep at most ("{:{}}" is depth 1).
#define FORMAT_MAX_NESTING (2)

// Parsed form of a format spec, read by the int, float, str and complex formatters alike.
// parse_spec fills it from text such as "*>8,.2f"; qn_str_modulo_format begins with the empty spec
// and sets the fields itself from the % flags, so a field added here needs a default in parse_spec
// to be valid on both routes.
typedef struct {
    // UTF-8 bytes of one fill character, without a terminator; fill_len says how many of them
    // count.
    char fill[4];
    size_t fill_len;
    char align;  // 0 (type's default), '<', '>', '^', '='
    char sign;   // 0, '+', '-', ' '
    bool alt;    // '#'
    bool zero;   // '0' before the width
    bool z;      // 'z': negative zero shows as zero
    // Lets format_str_value tell "05", which it accepts, from a written "=5", which it rejects,
    // since both leave align as '='.
    bool align_from_zero;  // the '=' alignment comes from the '0' flag alone
    int width;   // -1 when absent
    char grouping;  // 0, ',', '_'
    int prec;       // -1 when absent
    // A value above 0 also tells format_int_value that the precision has already been turned into
    // a digit count, so prec is no error there.
    int min_digits; // % formatting: %.3d pads the digits themselves
    char type;      // 0 when absent
} spec_t;

QN_NORETURN static void invalid_spec(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("Invalid format specifier"));
}

// Reads decimal digits and leaves *p on the first byte that is not one; without digits it returns
// 0 and does not move. The limit is tested before each multiplication, so the largest result is
// 100000000 * 10 + 9, which still fits a 32-bit int.
static int parse_count(const char **p, const char *end) {
    int n = 0;
    while (*p < end && **p >= '0' && **p <= '9') {
        if (n > 100000000) {
            qn_raise_ValueError(QN_ERROR_TEXT("Too many decimal digits in format string"));
        }
        n = n * 10 + (*(*p)++ - '0');
    }
    return n;
}

static bool is_align(char c) {
    return c == '<' || c == '>' || c == '^' || c == '=';
}

// Takes the optional parts strictly in the order fill and align, sign, 'z', '#', '0', width,
// grouping, precision, type. Each part is consumed only if it comes next, so one out of order is
// left over and ends in invalid_spec. "*>8,.2f" gives fill '*', align '>', width 8, grouping ',',
// prec 2 and type 'f'.
static void parse_spec(const char *s, size_t len, spec_t *spec) {
    const char *p = s, *end = s + len;
    spec->fill[0] = ' ';
    spec->fill_len = 1;
    spec->align = 0;
    spec->sign = 0;
    spec->alt = spec->zero = spec->z = spec->align_from_zero = false;
    spec->width = spec->prec = -1;
    spec->min_digits = 0;
    spec->grouping = 0;
    spec->type = 0;
    if (p < end) {
        size_t n = qn_utf8_char_bytes((const byte *)p, (const byte *)end);
        // The character after the first is tested before the first itself, so an alignment sign
        // can serve as fill: "<<5" means fill '<' and align '<', not align '<' followed by
        // rubbish. The p + n < end test keeps p[n] inside the text.
        if (n < 4 && p + n < end && is_align(p[n])) {
            memcpy(spec->fill, p, n);
            spec->fill_len = n;
            spec->align = p[n];
            p += n + 1;
        } else if (is_align(*p)) {
            spec->align = *p++;
        }
    }
    if (p < end && (*p == '+' || *p == '-' || *p == ' ')) {
        spec->sign = *p++;
    }
    if (p < end && *p == 'z') {
        spec->z = true;
        p++;
    }
    if (p < end && *p == '#') {
        spec->alt = true;
        p++;
    }
    // One '0' is the flag and the digits after it are the width: "08" gives zero and width 8,
    // while a lone "0" sets the flag and leaves the width at -1.
    if (p < end && *p == '0') {
        spec->zero = true;
        p++;
    }
    if (p < end && *p >= '0' && *p <= '9') {
        spec->width = parse_count(&p, end);
    }
    if (p < end && (*p == ',' || *p == '_')) {
        spec->grouping = *p++;
        if (p < end && (*p == ',' || *p == '_')) {
            qn_raise_ValueError(QN_ERROR_TEXT("Cannot specify both ',' and '_'."));
        }
    }
    if (p < end && *p == '.') {
        p++;
        // A point demands at least one digit here, so prec stays -1 exactly when no point was
        // written.
        if (p == end || *p < '0' || *p > '9') {
            qn_raise_ValueError(QN_ERROR_TEXT("Format specifier missing precision"));
        }
        spec->prec = parse_count(&p, end);
    }
    if (p < end) {
        // Any single byte is taken as the type; whether it suits the value is decided later by the
        // formatter of that value.
        spec->type = *p++;
    }
    if (p != end) {
        invalid_spec();
    }
    // The flag chooses sign-aware padding only when no alignment was written; an explicit one
    // keeps its own meaning.
    if (spec->zero && spec->align == 0) {
        spec->fill[0] = '0';
        spec->fill_len = 1;
        spec->align = '=';
        spec->align_from_zero = true;
    }
}

// count is in characters, not bytes: a fill of two bytes repeated three times adds six bytes.
static void add_fill(vstr_t *out, const spec_t *spec, size_t count) {
    for (size_t i = 0; i < count; i++) {
        vstr_add_strn(out, spec->fill, spec->fill_len);
    }
}

// Adds text (units characters long) aligned in the spec's width; default_align when the spec gives none.
static void add_aligned(vstr_t *out, const spec_t *spec, const char *text, size_t len, size_t units, char default_align) {
    char align = spec->align != 0 ? spec->align : default_align;
    // The comparison comes before the subtraction because both sides are unsigned; text at least
    // as long as the width, or a width of -1, gives no padding at all. units rather than len is
    // used so that multi-byte characters count once.
    size_t pad = spec->width > 0 && (size_t)spec->width > units ? (size_t)spec->width - units : 0;
    // When centring, an odd remainder goes to the right: width 6 and 3 units leave a pad of 3,
    // split into 1 on the left and 2 on the right.
    size_t left = align == '>' ? pad : align == '^' ? pad / 2 : 0;
    add_fill(out, spec, left);
    vstr_add_strn(out, text, len);
    add_fill(out, spec, pad - left);
}

// Digits grouped from the right every `group` digits with sep.
static void add_grouped(vstr_t *out, const char *digits, size_t n, char sep, size_t group) {
    // A separator goes in front of digit i when the number of digits still to come, itself
    // included, is a multiple of group. For "1234567" and group 3 that is at i = 1 (6 left) and i
    // = 4 (3 left), giving "1,234,567". The i > 0 test prevents a leading separator.
    for (size_t i = 0; i < n; i++) {
        if (sep != 0 && i > 0 && (n - i) % group == 0) {
            vstr_add_byte(out, (byte)sep);
        }
        vstr_add_byte(out, (byte)digits[i]);
    }
}

// Predicts the length add_grouped will produce, so the two must change together: 7 digits in
// groups of 3 take 7 + 6 / 3 = 9 bytes, 6 digits take 7. The n > 0 test keeps n - 1 from wrapping.
static size_t grouped_len(size_t n, char sep, size_t group) {
    return sep != 0 && n > 0 ? n + (n - 1) / group : n;
}

// A number: sign, prefix ("0x"), integer digits (grouped), then the rest (fraction, exponent, '%').
static void add_number(vstr_t *out, const spec_t *spec, bool negative, const char *prefix, const char *digits,
                       size_t n_int, const char *rest, size_t n_rest, size_t group) {
    // digits must arrive without a minus sign; it is passed as negative, which wins over any sign
    // the spec asks for.
    char sign = negative ? '-' : spec->sign == '+' ? '+' : spec->sign == ' ' ? ' ' : 0;
    size_t prefix_len = strlen(prefix);
    size_t head = (sign != 0) + prefix_len;
    size_t zeros = 0;
    // For % formatting: "%.5d" of 42 has n_int 2 and min_digits 5, so three zeros are added and
    // the result is "00042".
    if (spec->min_digits > 0 && (size_t)spec->min_digits > n_int) {
        zeros = (size_t)spec->min_digits - n_int;
    }
    size_t body = grouped_len(n_int + zeros, spec->grouping, group) + n_rest;
    // Zero padding from the '0' flag grows the digits themselves, so grouping runs through it.
    if (spec->zero && spec->align == '=' && spec->fill[0] == '0' && spec->width > 0 && digits[0] >= '0' &&
        digits[0] <= '9') {
        // Zeros are added one at a time because some of them bring a separator along, so the
        // result may pass the width by one. 1234 under "08," goes from "1,234" (5) through
        // "01,234" (6) and "001,234" (7) to "0,001,234" (9), since no grouping of these digits is
        // exactly 8 long.
        while (head + body < (size_t)spec->width) {
            zeros++;
            body = grouped_len(n_int + zeros, spec->grouping, group) + n_rest;
        }
    }
    vstr_t num;
    vstr_init(&num, head + body + 1);
    if (sign != 0) {
        vstr_add_byte(&num, (byte)sign);
    }
    vstr_add_str(&num, prefix);
    // Marks where the sign and prefix end, which is where '=' alignment puts its fill.
    size_t digits_at = num.len;
    // The zeros are joined to the digits before grouping, so separators are counted from the right
    // through both.
    if (zeros != 0 || spec->grouping != 0) {
        vstr_t all;
        vstr_init(&all, n_int + zeros + 1);
        memset(vstr_add_len(&all, zeros), '0', zeros);
        vstr_add_strn(&all, digits, n_int);
        add_grouped(&num, all.buf, all.len, spec->grouping, group);
        vstr_clear(&all);
    } else {
        vstr_add_strn(&num, digits, n_int);
    }
    vstr_add_strn(&num, rest, n_rest);
    // Fill goes between the sign or prefix and the digits: -42 under "*=8d" becomes "-*****42".
    // When zeros were already grown to the width, pad is 0 and this merely copies the number.
    if (spec->align == '=') {
        size_t pad = spec->width > 0 && (size_t)spec->width > num.len ? (size_t)spec->width - num.len : 0;
        vstr_add_strn(out, num.buf, digits_at);
        add_fill(out, spec, pad);
        vstr_add_strn(out, num.buf + digits_at, num.len - digits_at);
    } else {
        add_aligned(out, spec, num.buf, num.len, num.len, '>');
    }
    vstr_clear(&num);
}

// ---------------------------------------------------------------------------------------------------
// Integers.

QN_NORETURN static void unknown_code(char type, qn_obj_t value) {
    qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Unknown format code '%c' for object of type '%s'"), type,
                      qn_obj_get_type_str(value));
}

static void format_float_value(vstr_t *out, const spec_t *spec, qn_float_t f);

// Formats an int or bool for both format specs and % conversions. The float types are handed to
// format_float_value and 'c' becomes a character; the rest share the path below the switch, which
// turns the value into digit text and leaves sign, prefix, grouping and padding to add_number.
static void format_int_value(vstr_t *out, spec_t *spec, qn_obj_t value) {
    char type = spec->type;
    unsigned base = 10;
    const char *prefix = "";
    char base_char = 'a';
    switch (type) {
        case 0:
        case 'd':
        case 'n':
            break;
        case 'b':
            base = 2, prefix = spec->alt ? "0b" : "";
            break;
        case 'o':
            base = 8, prefix = spec->alt ? "0o" : "";
            break;
        case 'x':
            base = 16, prefix = spec->alt ? "0x" : "";
            break;
        case 'X':
            base = 16, prefix = spec->alt ? "0X" : "", base_char = 'A';
            break;
        case 'c': {
            if (spec->sign != 0) {
                qn_raise_ValueError(QN_ERROR_TEXT("Sign not allowed with integer format specifier 'c'"));
            }
            // The value is a code point; the resulting character counts as one unit of width
            // however many bytes it takes.
            qn_obj_t ch = qn_str_chr(qn_obj_get_int(value));
            GET_STR_DATA_LEN(ch, data, len);
            add_aligned(out, spec, (const char *)data, len, 1, '<');
            return;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case '%':
            format_float_value(out, spec, qn_obj_get_float(value));
            return;
        default:
            unknown_code(type, value);
    }
    // Tested after the switch because the float types, where 'z' is valid, have already returned.
    if (spec->z) {
        qn_raise_ValueError(QN_ERROR_TEXT("Negative zero coercion (z) not allowed in integer format specifier"));
    }
    // A format spec leaves min_digits at 0, so its precision is refused; % formatting sets
    // min_digits to at least 1 whenever it has a precision and passes.
    if (spec->prec >= 0 && spec->min_digits == 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Precision not allowed in integer format specifier"));
    }
    if (spec->grouping == ',' && base != 10) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Cannot specify ',' with '%c'."), type);
    }
    char stack_buf[40];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf), len;
    // A bool is turned into 1 or 0 first, so the digit routine is given a plain integer.
    qn_obj_t as_int = qn_obj_is_bool(value) ? QN_OBJ_NEW_SMALL_INT(value == qn_const_true) : value;
    char *text = qn_obj_int_formatted(&buf, &buf_size, &len, as_int, base, nullptr, base_char, 0);
    bool negative = len > 0 && text[0] == '-';
    // The minus is stepped over so that add_number can write it before the prefix: -255 under "#x"
    // arrives as "-ff" and leaves as "-0xff". Decimal digits group by 3, the other bases by 4.
    add_number(out, spec, negative, prefix, text + negative, len - negative, "", 0, base == 10 ? 3 : 4);
    // buf differs from stack_buf when the digits needed a larger heap buffer. It is released only
    // after add_number has copied the digits.
    if (buf != stack_buf) {
        m_free(buf);
    }
}

// ---------------------------------------------------------------------------------------------------
// Floats.

// qn_format_float into a vstr, whatever the length of the text.
static void add_float_text(vstr_t *out, qn_float_t f, char fmt, int prec) {
    char stack_buf[64];
    // The returned length is that of the whole text even if it did not fit, so a result of 64 or
    // more means a second pass with the exact room. 1.5 with 100 decimals needs 102 characters and
    // takes that path.
    size_t n = qn_format_float(f, stack_buf, sizeof(stack_buf), fmt, prec, 0);
    if (n < sizeof(stack_buf)) {
        vstr_add_strn(out, stack_buf, n);
        return;
    }
    char *p = vstr_add_len(out, n + 1);
    qn_format_float(f, p, n + 1, fmt, prec, 0);
    out->len--;  // drop the terminator
}

// The decimal exponent of f once rounded to p significant digits.
static int exponent_at(qn_float_t f, int p) {
    // The exponent is read from the rounded text because rounding can raise it: 9.99 at two digits
    // prints as "1.0e+01", so the answer is 1, while the unrounded value would suggest 0.
    char buf[24];
    qn_format_float(f, buf, sizeof(buf), 'e', p - 1, 0);
    const char *e = strchr(buf, 'e');
    return e != nullptr ? atoi(e + 1) : 0;
}

// Removes trailing zeros of the fraction (and a bare point) before any exponent.
static void strip_fraction_zeros(vstr_t *v, size_t from) {
    // from is where this number begins in the vstr, so earlier text is never searched or altered.
    // "1.500e+10" becomes "1.5e+10" and "2.000" becomes "2".
    char *s = v->buf + from;
    size_t n = v->len - from;
    char *dot = (char *)memchr(s, '.', n);
    // Without a point the zeros belong to the integer part, so "100" must stay as it is.
    if (dot == nullptr) {
        return;
    }
    char *e = (char *)memchr(s, 'e', n);
    char *stop = e != nullptr ? e : s + n;
    char *q = stop;
    while (q > dot + 1 && q[-1] == '0') {
        q--;
    }
    if (q == dot + 1) {
        q = dot;
    }
    // Closes the gap by moving the exponent down; when there is none, zero bytes move and only the
    // length shrinks.
    memmove(q, stop, (size_t)(s + n - stop));
    v->len -= (size_t)(stop - q);
}

// The digits of |f| for 'g' (and the none type when repr_like): significant digits p, exponent form when the
// exponent is below -4 or at least p (p - 1 for the none type).
static void add_general(vstr_t *out, qn_float_t f, int p, bool alt, bool none_type) {
    // Zero significant digits are treated as one, which also keeps p - 1 from going negative
    // below.
    if (p == 0) {
        p = 1;
    }
    // Zero has no meaningful decimal exponent and is given 0, which selects the plain form.
    int x = f == 0 ? 0 : exponent_at(f, p);
    size_t from = out->len;
    // With p = 4, 1234.0 has exponent 3: 'g' prints "1234", while the none type, whose limit is p
    // - 1 = 3, prints "1.234e+03".
    bool sci = x < -4 || x >= (none_type ? p - 1 : p);
    if (sci) {
        add_float_text(out, f, 'e', p - 1);
    } else {
        // p significant digits leave p - 1 - x of them after the point: 0.00123 with p = 3 has x =
        // -3 and gets 5 decimals. The count cannot be negative, because x is below p in this
        // branch.
        add_float_text(out, f, 'f', p - 1 - x);
    }
    if (!alt) {
        strip_fraction_zeros(out, from);
    }
    // The none type keeps a float recognisable: 5.0 at three digits is printed as "5.00", stripped
    // to "5" and ends as "5.0".
    if (none_type && !sci && memchr(out->buf + from, '.', out->len - from) == nullptr) {
        vstr_add_str(out, ".0");
    }
}

// Builds the text of |f| in body, then splits it into leading digits and the rest for add_number,
// which adds sign, grouping and padding. Keeping the sign apart lets the 'z' flag judge the
// rounded text before a minus is written.
static void format_float_value(vstr_t *out, const spec_t *spec, qn_float_t f) {
    char type = spec->type;
    bool upper = type == 'E' || type == 'F' || type == 'G';
    // signbit rather than f < 0 is what gives -0.0 its minus sign; a nan is shown without a sign
    // whatever its bit says.
    bool negative = signbit(f) && !isnan(f);
    qn_float_t a = fabsf(f);
    vstr_t body;
    vstr_init(&body, 24);
    if (isinf(f) || isnan(f)) {
        vstr_add_str(&body, isnan(f) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"));
        if (type == '%') {
            vstr_add_byte(&body, '%');
        }
    } else {
        switch (type) {
            case 'e':
            case 'E':
                add_float_text(&body, a, 'e', spec->prec < 0 ? 6 : spec->prec);
                break;
            case 'f':
            case 'F':
                add_float_text(&body, a, 'f', spec->prec < 0 ? 6 : spec->prec);
                break;
            case '%':
                add_float_text(&body, (qn_float_t)((double)a * 100.0), 'f', spec->prec < 0 ? 6 : spec->prec);
                break;
            case 'g':
            case 'G':
            case 'n':
                add_general(&body, a, spec->prec < 0 ? 6 : spec->prec, spec->alt, false);
                break;
            case 0:
                // With neither type nor precision the digits are those of repr; width, sign and
                // grouping still apply to them afterwards.
                if (spec->prec < 0) {
                    char buf[QN_FLOAT_REPR_BUF];
                    qn_float_word_repr(a, buf, sizeof(buf));
                    vstr_add_str(&body, buf);
                } else {
                    add_general(&body, a, spec->prec, spec->alt, true);
                }
                break;
            default:
                vstr_clear(&body);
                unknown_code(type, qn_obj_new_float(f));
        }
        if (spec->alt && (type == 'e' || type == 'E' || type == 'f' || type == 'F' || type == '%') &&
            memchr(body.buf, '.', body.len) == nullptr) {
            // '#' keeps the point even without fraction digits: "1.e+00".
            char *e = (char *)memchr(body.buf, 'e', body.len);
            size_t at = e != nullptr ? (size_t)(e - body.buf) : body.len - (type == '%');
            vstr_ins_byte(&body, at, '.');
        }
        if (type == '%') {
            vstr_add_byte(&body, '%');
        }
        // Done last because the steps above look for a lower-case 'e', which is also why
        // add_float_text is given lower-case formats throughout.
        if (upper) {
            for (size_t i = 0; i < body.len; i++) {
                if (body.buf[i] == 'e') {
                    body.buf[i] = 'E';
                }
            }
        }
        if (negative && spec->z) {
            // 'z': a result that rounded to zero loses its minus sign.
            bool nonzero = false;
            // Only the digits before the exponent are inspected. -0.001 under "z.2f" has the body
            // "0.00", finds no digit from 1 to 9 and is shown as "0.00" instead of "-0.00".
            for (size_t i = 0; i < body.len && body.buf[i] != 'e' && body.buf[i] != 'E'; i++) {
                nonzero |= body.buf[i] >= '1' && body.buf[i] <= '9';
            }
            negative = nonzero;
        }
    }
    size_t n_int = 0;
    // Counts the integer digits, the one part that may be grouped or extended with zeros.
    // 1234567.5 under ",.1f" is split into "1234567" and ".5" and becomes "1,234,567.5". A finite
    // value starts with a digit, so a count of 0 means inf or nan.
    while (n_int < body.len && body.buf[n_int] >= '0' && body.buf[n_int] <= '9') {
        n_int++;
    }
    if (n_int == 0) {
        // inf and nan: no zero-grown digits and no grouping.
        spec_t plain = *spec;
        // The change is made on a copy because the caller may use the spec again, as the complex
        // formatter does for its second part. Alignment and fill stay, so -inf under "06" is still
        // padded after its sign, to "-00inf".
        plain.grouping = 0;
        plain.zero = false;
        add_number(out, &plain, negative, "", body.buf, body.len, "", 0, 3);
    } else {
        add_number(out, spec, negative, "", body.buf, n_int, body.buf + n_int, body.len - n_int, 3);
    }
    vstr_clear(&body);
}

// ---------------------------------------------------------------------------------------------------
// One value under a spec.

static void format_str_value(vstr_t *out, const spec_t *spec_in, const byte *data, size_t len) {
    spec_t zero_filled;
    const spec_t *spec = spec_in;
    if (spec_in->align_from_zero) {
        // "05" pads text with zeros on the right.
        zero_filled = *spec_in;
        // The fill remains '0', so "ab" under "05" becomes "ab000". This runs before the '=' test
        // below, which would otherwise reject the spec.
        zero_filled.align = '<';
        spec = &zero_filled;
    }
    if (spec->type != 0 && spec->type != 's') {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Unknown format code '%c' for object of type '%s'"),
                          spec->type, "str");
    }
    if (spec->sign != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Sign not allowed in string format specifier"));
    }
    if (spec->alt) {
        qn_raise_ValueError(QN_ERROR_TEXT("Alternate form (#) not allowed in string format specifier"));
    }
    if (spec->align == '=') {
        qn_raise_ValueError(QN_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    if (spec->grouping != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Cannot specify ',' with 's'."));
    }
    size_t units = qn_utf8_charlen(data, len);
    // Precision cuts by characters, so the byte length is looked up from the character offset:
    // "héllo" is 6 bytes, and under ".2" it keeps 3 bytes and 2 units. A cut by bytes could split
    // a character.
    if (spec->prec >= 0 && (size_t)spec->prec < units) {
        len = (size_t)(qn_utf8_offset(data, len, (size_t)spec->prec) - data);
        units = (size_t)spec->prec;
    }
    add_aligned(out, spec, (const char *)data, len, units, '<');
}

// Prints into a vstr of its own, since vstr_init_print sets up a fresh one while out may already
// hold text, and then appends the result.
static void add_printed(vstr_t *out, qn_obj_t o, qn_print_kind_t kind) {
    qn_print_t print;
    vstr_t tmp;
    vstr_init_print(&tmp, 16, &print);
    qn_obj_print_helper(&print, o, kind);
    vstr_add_strn(out, tmp.buf, tmp.len);
    vstr_clear(&tmp);
}

// Both parts under the spec's type, the imaginary one always signed ("1.00+2.00j"), then aligned as a
// whole. Without a type the parts print as repr does, in parentheses when there is a real part.
static void format_complex_value(vstr_t *out, const spec_t *spec, qn_obj_t value) {
    // The '0' flag also sets '=' alignment when none was written, so the message is chosen by zero
    // first.
    if (spec->align == '=' || spec->zero) {
        qn_raise_ValueError(spec->zero ? QN_ERROR_TEXT("Zero padding is not allowed in complex format specifier")
                                       : QN_ERROR_TEXT("'=' alignment flag is not allowed in complex format specifier"));
    }
    qn_float_t re, im;
    qn_obj_complex_get(value, &re, &im);
    vstr_t text;
    vstr_init(&text, 32);
    if (spec->type == 0 && spec->prec < 0) {
        add_printed(&text, value, PRINT_STR);
    } else {
        // Each part is formatted by the float code without a width, since padding belongs to the
        // finished text; the other settings, such as precision and grouping, carry over to both
        // parts.
        spec_t part = *spec;
        part.width = -1;
        part.align = '>';
        part.fill[0] = ' ';
        part.fill_len = 1;
        part.type = spec->type != 0 ? spec->type : 'g';
        // The real part is left out only when there is no type and it is positive zero; signbit
        // keeps a real part of -0.0 visible.
        bool show_real = spec->type != 0 || re != 0 || signbit(re);
        if (spec->type == 0 && show_real) {
            vstr_add_byte(&text, '(');
        }
        if (show_real) {
            format_float_value(&text, &part, re);
            // Forces a '+' on a non-negative imaginary part so that the two parts are joined by a
            // sign. When no real part is shown, the sign from the spec stays in effect.
            part.sign = '+';
        }
        format_float_value(&text, &part, im);
        vstr_add_str(&text, spec->type == 0 && show_real ? "j)" : "j");
    }
    add_aligned(out, spec, text.buf, text.len, text.len, '>');
    vstr_clear(&text);
}

// The single dispatcher behind format() and replacement fields. A class's own __format__ comes
// first and receives the raw spec text, so it may define a syntax of its own; parse_spec runs only
// for values formatted here.
static void format_value_into(vstr_t *out, qn_obj_t value, const char *spec_text, size_t spec_len) {
    const qn_obj_type_t *type = qn_obj_get_type(value);
    if (type->flags & QN_TYPE_FLAG_USER_CLASS) {
        qn_obj_t dest[3];
        qn_load_method_maybe(value, QN_QSTR___format__, dest);
        if (dest[0] != QN_NULL_OBJ) {
            dest[2] = qn_obj_new_str(spec_text, spec_len);
            qn_obj_t r = qn_call_method_n_kw(1, 0, dest);
            if (!qn_obj_is_str(r)) {
                qn_raise_TypeError(QN_ERROR_TEXT("__format__ must return a str"));
            }
            GET_STR_DATA_LEN(r, data, len);
            vstr_add_strn(out, (const char *)data, len);
            return;
        }
        // A subclass of a built-in number or str without its own __format__ formats as its native part.
        static const qn_obj_type_t *const formattable[] = {&qn_type_str, &qn_type_int, &qn_type_float, &qn_type_complex};
        for (const qn_obj_type_t *base : formattable) {
            // The native part replaces the value only when there is a spec. With an empty spec the
            // original object is printed below, so a subclass keeps its own string form.
            qn_obj_t native = qn_obj_cast_to_native_base(value, base);
            if (native != QN_NULL_OBJ && spec_len != 0) {
                qn_obj_assert_native_inited(native);
                value = native;
                break;
            }
        }
    }
    // An empty spec means the same text as str(), for objects of any type; types outside the list
    // below raise only when a spec is given.
    if (spec_len == 0) {
        add_printed(out, value, PRINT_STR);
        return;
    }
    spec_t spec;
    parse_spec(spec_text, spec_len, &spec);
    if (qn_obj_is_integer(value)) {
        format_int_value(out, &spec, value);
    } else if (qn_obj_is_float(value)) {
        format_float_value(out, &spec, qn_obj_float_get(value));
    } else if (qn_obj_is_str(value)) {
        GET_STR_DATA_LEN(value, data, len);
        format_str_value(out, &spec, data, len);
    } else if (qn_obj_is_type(value, &qn_type_complex)) {
        format_complex_value(out, &spec, value);
    } else {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unsupported format string passed to %s.__format__"),
                          qn_obj_get_type_str(value));
    }
}

// out gives its buffer up to the new string, so it needs no vstr_clear.
qn_obj_t qn_obj_format_value(qn_obj_t value, const char *spec, size_t spec_len) {
    vstr_t out;
    vstr_init(&out, 16);
    format_value_into(&out, value, spec, spec_len);
    return qn_obj_new_str_from_vstr(&out);
}

// ascii(): repr with every non-ASCII character escaped.
static void add_ascii(vstr_t *out, qn_obj_t o) {
    vstr_t tmp;
    vstr_init(&tmp, 16);
    add_printed(&tmp, o, PRINT_REPR);
    const byte *p = (const byte *)tmp.buf, *end = p + tmp.len;
    while (p < end) {
        if (*p < 0x80) {
            vstr_add_byte(out, *p++);
            continue;
        }
        size_t n = qn_utf8_char_bytes(p, end);
        uint32_t c = qn_utf8_get_char(p, end);
        vstr_printf(out, c < 0x100 ? "\\x%02x" : c < 0x10000 ? "\\u%04x" : "\\U%08x", (unsigned)c);
        p += n;
    }
    vstr_clear(&tmp);
}

// ---------------------------------------------------------------------------------------------------
// str.format.

typedef struct {
    // Starts after the format string itself, so field 0 is the first real argument.
    const qn_obj_t *args;
    size_t n_args;
    qn_map_t *kwargs;
    int next_auto;  // -1 once a field was numbered by hand
    // Set by the first field numbered by hand. resolve_field tests it for an automatic field and
    // tests next_auto > 0 for a manual one, so mixing the two styles is caught whichever came
    // first.
    bool manual;
    qn_obj_t mapping;  // format_map's mapping (named fields are subscripted from it), else null
} format_ctx_t;

QN_NORETURN static void switch_numbering(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("cannot switch from automatic field numbering to manual field specification"));
}

static qn_obj_t positional_arg(format_ctx_t *ctx, size_t index) {
    // Under format_map there are no positional arguments, so "{}" and "{0}" are both refused
    // before the index is looked at.
    if (ctx->mapping != QN_NULL_OBJ) {
        qn_raise_ValueError(QN_ERROR_TEXT("Format string contains positional fields"));
    }
    if (index >= ctx->n_args) {
        qn_raise_msg_varg(&qn_type_IndexError,
                          QN_ERROR_TEXT("Replacement index %d out of range for positional args tuple"), (int)index);
    }
    return ctx->args[index];
}

// Empty text is not a number, so it cannot be taken for index 0.
static bool all_digits(const char *s, size_t n) {
    if (n == 0) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

// The caller must have checked the text with all_digits. The limit is tested before each step, as
// in parse_count, so v cannot overflow.
static size_t digits_value(const char *s, size_t n) {
    size_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (v > 100000000) {
            qn_raise_ValueError(QN_ERROR_TEXT("Too many decimal digits in format string"));
        }
        v = v * 10 + (size_t)(s[i] - '0');
    }
    return v;
}

// The object a field name selects: an argument (by number, automatic number or keyword), then any
// ".attr" and "[key]" steps.
static qn_obj_t resolve_field(format_ctx_t *ctx, const char *name, size_t len) {
    const char *p = name, *end = name + len;
    const char *q = p;
    while (q < end && *q != '.' && *q != '[') {
        q++;
    }
    qn_obj_t obj;
    if (q == p) {
        if (ctx->manual) {
            switch_numbering();
        }
        // The counter lives in the context shared with nested fields, so automatic numbers run on
        // through a spec: in "{:{}}" the value takes argument 0 and the width argument 1.
        obj = positional_arg(ctx, (size_t)ctx->next_auto++);
    } else if (all_digits(p, (size_t)(q - p))) {
        if (ctx->next_auto > 0) {
            switch_numbering();
        }
        ctx->manual = true;
        obj = positional_arg(ctx, digits_value(p, (size_t)(q - p)));
    } else {
        qn_obj_t key = qn_obj_new_str(p, (size_t)(q - p));
        if (ctx->mapping != QN_NULL_OBJ) {
            obj = qn_obj_subscr(ctx->mapping, key, QN_MARK_OBJ);
        } else {
            // Without keyword arguments kwargs may be null; that counts as a missing name and
            // raises KeyError carrying the name.
            qn_map_elem_t *e = ctx->kwargs != nullptr ? qn_map_lookup(ctx->kwargs, key, QN_MAP_LOOKUP) : nullptr;
            if (e == nullptr) {
                qn_raise_type_arg(&qn_type_KeyError, key);
            }
            obj = e->value;
        }
    }
    p = q;
    // At the top of each round p stands on the '.' or '[' that opens the next step, and each
    // branch leaves it at the following one or at the end. "0.name[3]" loads the attribute name
    // from argument 0, then item 3 of that.
    while (p < end) {
        if (*p == '.') {
            q = ++p;
            while (q < end && *q != '.' && *q != '[') {
                q++;
            }
            if (q == p) {
                qn_raise_ValueError(QN_ERROR_TEXT("Empty attribute in format string"));
            }
            obj = qn_load_attr(obj, qstr_from_strn(p, (size_t)(q - p)));
            p = q;
        } else if (*p == '[') {
            q = ++p;
            // Everything up to the ']' belongs to the key, dots and further '[' included.
            while (q < end && *q != ']') {
                q++;
            }
            if (q == end) {
                qn_raise_ValueError(QN_ERROR_TEXT("Missing ']' in format string"));
            }
            if (q == p) {
                qn_raise_ValueError(QN_ERROR_TEXT("Empty attribute in format string"));
            }
            // A key made purely of digits is an integer index and anything else a str, without
            // quotes being interpreted: "[3]" looks up 3, "[-1]" looks up the string "-1".
            qn_obj_t key = all_digits(p, (size_t)(q - p)) ? qn_obj_new_int_from_uint(digits_value(p, (size_t)(q - p)))
                                                          : qn_obj_new_str(p, (size_t)(q - p));
            obj = qn_obj_subscr(obj, key, QN_MARK_OBJ);
            p = q + 1;
            if (p < end && *p != '.' && *p != '[') {
                qn_raise_ValueError(QN_ERROR_TEXT("Only '.' or '[' may follow ']' in format field specifier"));
            }
        } else {
            invalid_spec();
        }
    }
    return obj;
}

static void format_into(vstr_t *out, const char *s, size_t len, format_ctx_t *ctx, int depth);

// One replacement field: the text between its braces.
static void format_field(vstr_t *out, const char *f, size_t len, format_ctx_t *ctx, int depth) {
    const char *end = f + len;
    const char *p = f;
    int brackets = 0;
    // A '!' or ':' inside brackets is part of a key, so "0[a:b]" has no spec and its key is "a:b".
    while (p < end && (brackets > 0 || (*p != '!' && *p != ':'))) {
        brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
        p++;
    }
    // The value is resolved before the spec is expanded; automatic numbering depends on this
    // order.
    qn_obj_t value = resolve_field(ctx, f, (size_t)(p - f));
    char conversion = 0;
    if (p < end && *p == '!') {
        if (p + 1 == end) {
            qn_raise_ValueError(QN_ERROR_TEXT("end of string while looking for conversion specifier"));
        }
        conversion = p[1];
        p += 2;
        if (p < end && *p != ':') {
            qn_raise_ValueError(QN_ERROR_TEXT("expected ':' after conversion specifier"));
        }
    }
    // Here p is either at the ':' or at the end; the latter gives an empty spec.
    const char *spec = p < end ? p + 1 : end;
    size_t spec_len = (size_t)(end - spec);
    // A conversion replaces the value by its text, so the spec that follows is applied to a str:
    // "{!r:>10}" right-aligns the repr, and a number spec such as ".2f" would be rejected.
    if (conversion != 0) {
        vstr_t conv;
        vstr_init(&conv, 16);
        if (conversion == 'r') {
            add_printed(&conv, value, PRINT_REPR);
        } else if (conversion == 's') {
            add_printed(&conv, value, PRINT_STR);
        } else if (conversion == 'a') {
            add_ascii(&conv, value);
        } else {
            qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Unknown conversion specifier %c"), conversion);
        }
        value = qn_obj_new_str_from_vstr(&conv);
    }
    if (memchr(spec, '{', spec_len) != nullptr) {
        // Nested fields in the spec are expanded first, with the same argument numbering.
        if (depth + 1 >= FORMAT_MAX_NESTING) {
            // The outer text has depth 0 and a field in its spec depth 1, which is allowed; a
            // field within that one would need depth 2 and raises, as in "{:{:{}}}".
            qn_raise_ValueError(QN_ERROR_TEXT("Max string recursion exceeded"));
        }
        vstr_t expanded;
        vstr_init(&expanded, spec_len + 8);
        // The expanded text is used as the spec and must outlive the call that parses it, so it is
        // cleared afterwards.
        format_into(&expanded, spec, spec_len, ctx, depth + 1);
        format_value_into(out, value, expanded.buf, expanded.len);
        vstr_clear(&expanded);
    } else {
        format_value_into(out, value, spec, spec_len);
    }
}

// Copies literal text and hands each replacement field to format_field, which calls back here for
// a spec containing fields. depth limits that nesting, and the stack check guards the recursion.
static void format_into(vstr_t *out, const char *s, size_t len, format_ctx_t *ctx, int depth) {
    qn_cstack_check();
    const char *p = s, *end = s + len;
    while (p < end) {
        char c = *p;
        if (c == '}') {
            if (p + 1 < end && p[1] == '}') {
                vstr_add_byte(out, '}');
                p += 2;
                continue;
            }
            qn_raise_ValueError(QN_ERROR_TEXT("Single '}' encountered in format string"));
        }
        if (c != '{') {
            const char *q = p;
            while (q < end && *q != '{' && *q != '}') {
                q++;
            }
            vstr_add_strn(out, p, (size_t)(q - p));
            p = q;
            continue;
        }
        if (p + 1 < end && p[1] == '{') {
            vstr_add_byte(out, '{');
            p += 2;
            continue;
        }
        // The field runs to the matching brace; braces nest (fields in the spec), brackets hide them.
        const char *q = p + 1;
        // In "{0:{1}}" level goes 1, 2 at the inner '{', 1 at the first '}' and 0 at the last,
        // which ends the field. In "{0[}]}" the first '}' lies inside brackets and is passed over.
        int level = 1, brackets = 0;
        while (q < end) {
            if (*q == '[' && level == 1) {
                brackets++;
            } else if (*q == ']' && level == 1 && brackets > 0) {
                brackets--;
            } else if (brackets == 0 && *q == '{') {
                level++;
            } else if (brackets == 0 && *q == '}' && --level == 0) {
                break;
            }
            q++;
        }
        if (q == end) {
            qn_raise_ValueError(QN_ERROR_TEXT("expected '}' before end of string"));
        }
        format_field(out, p + 1, (size_t)(q - p - 1), ctx, depth);
        p = q + 1;
    }
}

qn_obj_t qn_str_format(size_t n_args, const qn_obj_t *args, qn_map_t *kwargs) {
    if (!qn_obj_is_str(args[0])) {
        qn_raise_TypeError(QN_ERROR_TEXT("format requires a str"));
    }
    GET_STR_DATA_LEN(args[0], data, len);
    format_ctx_t ctx = {args + 1, n_args - 1, kwargs, 0, false, QN_NULL_OBJ};
    vstr_t out;
    vstr_init(&out, len + 16);
    format_into(&out, (const char *)data, len, &ctx, 0);
    return qn_obj_new_str_from_vstr(&out);
}

qn_obj_t qn_str_format_map(qn_obj_t self, qn_obj_t mapping) {
    if (!qn_obj_is_str(self)) {
        qn_raise_TypeError(QN_ERROR_TEXT("format requires a str"));
    }
    GET_STR_DATA_LEN(self, data, len);
    // With no positional or keyword arguments set, names are looked up in mapping alone.
    format_ctx_t ctx = {nullptr, 0, nullptr, 0, false, mapping};
    vstr_t out;
    vstr_init(&out, len + 16);
    format_into(&out, (const char *)data, len, &ctx, 0);
    return qn_obj_new_str_from_vstr(&out);
}

// ---------------------------------------------------------------------------------------------------
// printf-style formatting: pattern % args.

QN_NORETURN static void not_enough_args(void) {
    qn_raise_TypeError(QN_ERROR_TEXT("not enough arguments for format string"));
}

// Objects of other types count as a single argument for % formatting, even if they can be
// subscripted.
static bool is_mapping(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_dict) || qn_obj_is_type(o, &qn_type_ordereddict);
}

// Handles each conversion in the order key, flags, width, precision, length letters, conversion
// letter. The pieces are gathered into a spec_t, so numbers go through the same formatters as
// str.format, while text and 'c' are aligned directly.
qn_obj_t qn_str_modulo_format(qn_obj_t pattern, qn_obj_t args_in) {
    bool is_bytes = !qn_obj_is_str(pattern);
    GET_STR_DATA_LEN(pattern, data, len);
    const char *p = (const char *)data, *end = p + len;
    // Anything but a tuple is one argument, so "%s" % [1, 2] prints the whole list; a tuple is
    // spread over the conversions.
    size_t n_args = 1;
    qn_obj_t *args = &args_in;
    qn_obj_t mapping = QN_NULL_OBJ;
    if (qn_obj_is_type(args_in, &qn_type_tuple)) {
        qn_obj_get_array(args_in, &n_args, &args);
    } else if (is_mapping(args_in)) {
        mapping = args_in;
    }
    size_t arg_i = 0;
    vstr_t out;
    vstr_init(&out, len + 16);
    while (p < end) {
        if (*p != '%') {
            const char *q = (const char *)memchr(p, '%', (size_t)(end - p));
            q = q != nullptr ? q : end;
            vstr_add_strn(&out, p, (size_t)(q - p));
            p = q;
            continue;
        }
        p++;
        if (p == end) {
            qn_raise_ValueError(QN_ERROR_TEXT("incomplete format"));
        }
        qn_obj_t arg = QN_NULL_OBJ;
        if (*p == '(') {
            if (mapping == QN_NULL_OBJ) {
                qn_raise_TypeError(QN_ERROR_TEXT("format requires a mapping"));
            }
            const char *key = ++p;
            int depth = 1;
            // Parentheses inside a key are balanced: "%(a(b))s" looks up "a(b)". The loop stops
            // with p on the closing ')', or at the end if there is none.
            while (p < end && (depth += *p == '(' ? 1 : *p == ')' ? -1 : 0) > 0) {
                p++;
            }
            if (p == end) {
                qn_raise_ValueError(QN_ERROR_TEXT("incomplete format key"));
            }
            arg = qn_obj_subscr(mapping, qn_obj_new_str(key, (size_t)(p - key)), QN_MARK_OBJ);
            p++;
        }
        spec_t spec;
        // An empty spec resets every field to its default, so nothing carries over from the
        // previous conversion.
        parse_spec("", 0, &spec);
        bool left = false;
        // Flags may come in any order and may repeat. '+' beats ' ' whichever is first, and '-'
        // overrides '0' when the alignment is chosen further down.
        for (; p < end; p++) {
            if (*p == '-') {
                left = true;
            } else if (*p == '+') {
                spec.sign = '+';
            } else if (*p == ' ') {
                spec.sign = spec.sign == '+' ? '+' : ' ';
            } else if (*p == '#') {
                spec.alt = true;
            } else if (*p == '0') {
                spec.zero = true;
            } else {
                break;
            }
        }
        if (p < end && *p == '*') {
            if (arg_i >= n_args || mapping != QN_NULL_OBJ) {
                not_enough_args();
            }
            // The width is taken before the value it applies to: "%*d" % (5, 42) uses 5 as the
            // width and then formats 42. A negative width means left alignment with its absolute
            // value.
            qn_int_t w = qn_obj_get_int(args[arg_i++]);
            if (w < 0) {
                left = true;
                w = -w;
            }
            spec.width = (int)w;
            p++;
        } else {
            spec.width = p < end && *p >= '0' && *p <= '9' ? parse_count(&p, end) : -1;
        }
        if (p < end && *p == '.') {
            p++;
            if (p < end && *p == '*') {
                if (arg_i >= n_args || mapping != QN_NULL_OBJ) {
                    not_enough_args();
                }
                qn_int_t prec = qn_obj_get_int(args[arg_i++]);
                spec.prec = prec < 0 ? 0 : (int)prec;
                p++;
            } else {
                // A point without digits means precision 0, because parse_count returns 0 there;
                // "%.f" prints no decimals.
                spec.prec = parse_count(&p, end);
            }
        }
        // C length letters are accepted and have no effect.
        while (p < end && (*p == 'h' || *p == 'l' || *p == 'L')) {
            p++;
        }
        if (p == end) {
            qn_raise_ValueError(QN_ERROR_TEXT("incomplete format"));
        }
        char conv = *p++;
        if (conv == '%') {
            vstr_add_byte(&out, '%');
            continue;
        }
        if (arg == QN_NULL_OBJ) {
            if (mapping != QN_NULL_OBJ) {
                // A conversion without a key formats the mapping itself, so "%s" % {} prints the
                // dict.
                arg = mapping;
            } else {
                if (arg_i >= n_args) {
                    not_enough_args();
                }
                arg = args[arg_i++];
            }
        }
        // All three of zero, '=' and a '0' fill are needed for add_number to grow the digits, and
        // '-' cancels them: "%-05d" pads with spaces on the right.
        spec.align = left ? '<' : spec.zero ? '=' : '>';
        if (spec.zero && !left) {
            spec.fill[0] = '0';
        }
        switch (conv) {
            case 's':
            case 'r':
            case 'a':
            case 'b': {
                vstr_t text;
                vstr_init(&text, 16);
                if (conv == 'a') {
                    add_ascii(&text, arg);
                } else if (is_bytes && conv != 'r') {
                    qn_buffer_info_t info;
                    // A str is refused before the buffer request, so text is not mixed into a
                    // bytes result without an encoding.
                    if (qn_obj_is_str(arg) || !qn_get_buffer(arg, &info, QN_BUF_READ)) {
                        qn_raise_msg_varg(&qn_type_TypeError,
                                          QN_ERROR_TEXT("%%b requires a bytes-like object, not '%s'"),
                                          qn_obj_get_type_str(arg));
                    }
                    vstr_add_strn(&text, (const char *)info.buf, info.len);
                } else {
                    add_printed(&text, arg, conv == 'r' ? PRINT_REPR : PRINT_STR);
                }
                // Text is padded with spaces even when the '0' flag was given, so the fill and the
                // '=' alignment set above are undone on a copy.
                spec_t s = spec;
                s.sign = 0;
                s.alt = false;
                s.fill[0] = ' ';
                s.align = left ? '<' : '>';
                size_t n = text.len;
                // Width and precision count bytes for a bytes pattern and characters for a str
                // pattern, so "%.2s" keeps two whole characters in the latter case.
                size_t units = is_bytes ? n : qn_utf8_charlen((const byte *)text.buf, n);
                if (s.prec >= 0 && (size_t)s.prec < units) {
                    n = is_bytes ? (size_t)s.prec
                                 : (size_t)(qn_utf8_offset((const byte *)text.buf, n, (size_t)s.prec) -
                                            (const byte *)text.buf);
                    units = (size_t)s.prec;
                }
                add_aligned(&out, &s, text.buf, n, units, '>');
                vstr_clear(&text);
                break;
            }
            case 'c': {
                spec_t s = spec;
                s.fill[0] = ' ';
                s.align = left ? '<' : '>';
                if (qn_obj_is_str(arg) && !is_bytes) {
                    GET_STR_DATA_LEN(arg, cd, cl);
                    if (qn_utf8_charlen(cd, cl) != 1) {
                        qn_raise_TypeError(QN_ERROR_TEXT("%c requires int or char"));
                    }
                    add_aligned(&out, &s, (const char *)cd, cl, 1, '>');
                } else if (qn_obj_is_integer(arg)) {
                    qn_int_t v = qn_obj_get_int(arg);
                    if (is_bytes) {
                        // The range is tested before the value is narrowed to a single byte, which
                        // would otherwise drop the higher bits silently.
                        if (v < 0 || v > 255) {
                            qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("%c arg not in range(256)"));
                        }
                        char b = (char)v;
                        add_aligned(&out, &s, &b, 1, 1, '>');
                    } else {
                        qn_obj_t ch = qn_str_chr(v);
                        GET_STR_DATA_LEN(ch, cd, cl);
                        add_aligned(&out, &s, (const char *)cd, cl, 1, '>');
                    }
                } else {
                    qn_raise_TypeError(QN_ERROR_TEXT("%c requires int or char"));
                }
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                qn_obj_t v = arg;
                // The decimal conversions accept a float and drop its fraction, 3.9 giving 3 and
                // -3.9 giving -3, while hexadecimal and octal insist on an integer.
                if (qn_obj_is_float(v)) {
                    if (conv == 'x' || conv == 'X' || conv == 'o') {
                        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%%%c format: an integer is required, not %s"),
                                          conv, qn_obj_get_type_str(v));
                    }
                    v = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_int), v);  // truncates toward zero
                } else if (!qn_obj_is_integer(v)) {
                    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%%%c format: a number is required, not %s"),
                                      conv, qn_obj_get_type_str(v));
                }
                // format_int_value knows 'd' but neither 'i' nor 'u', which mean the same here.
                spec.type = conv == 'i' || conv == 'u' ? 'd' : conv;
                if (spec.prec >= 0) {
                    // Precision 0 becomes one digit, because min_digits 0 would make
                    // format_int_value refuse the precision.
                    spec.min_digits = spec.prec > 0 ? spec.prec : 1;
                }
                format_int_value(&out, &spec, v);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                qn_float_t f;
                if (!qn_obj_get_float_maybe(arg, &f)) {
                    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%%%c format: a real number is required, not %s"),
                                      conv, qn_obj_get_type_str(arg));
                }
                spec.type = conv;
                format_float_value(&out, &spec, f);
                break;
            }
            default:
                // p has already passed the conversion letter, so p - 1 is its position: for "ab%y"
                // the reported index is 3.
                qn_raise_msg_varg(&qn_type_ValueError,
                                  QN_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"), conv,
                                  (unsigned)(byte)conv, (int)(p - 1 - (const char *)data));
        }
    }
    // Leftover arguments are an error, even for a pattern without conversions, as in "abc" % 5. A
    // mapping is exempt, since its entries need not all be used.
    if (mapping == QN_NULL_OBJ && arg_i < n_args) {
        qn_raise_TypeError(QN_ERROR_TEXT("not all arguments converted during string formatting"));
    }
    if (is_bytes) {
        return qn_obj_new_bytes_from_vstr(&out);
    }
    return qn_obj_new_str_from_vstr(&out);
}
