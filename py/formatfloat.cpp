// Float formatting from the exact decimal expansion of a 32-bit float: m * 2^e is m * 5^-e * 10^e, an
// integer of at most 113 decimal digits, computed in base-10^9 limbs. Relies on py/formatfloat.h.
#include "py/formatfloat.h"
#include <limits.h>
#include <string.h>

#define LIMB_BASE (1000000000u)
#define MAX_LIMBS (14)
#define MAX_DIGITS (MAX_LIMBS * 9)

// A positive decimal number 0.d[0]d[1]...d[n-1] * 10^point, with d[0] != 0 and no trailing zeros;
// n == 0 is zero.
typedef struct {
    char d[MAX_DIGITS + 2];
    int n;
    int point;
} decimal_t;

static void mul_small(uint32_t *limbs, int *count, uint32_t factor) {
    uint64_t carry = 0;
    for (int i = 0; i < *count; i++) {
        uint64_t v = (uint64_t)limbs[i] * factor + carry;
        limbs[i] = (uint32_t)(v % LIMB_BASE);
        carry = v / LIMB_BASE;
    }
    while (carry) {
        limbs[(*count)++] = (uint32_t)(carry % LIMB_BASE);
        carry /= LIMB_BASE;
    }
}

static void strip_zeros(decimal_t *x) {
    while (x->n > 0 && x->d[x->n - 1] == '0') {
        x->n--;
    }
}

// The exact value m * 2^e2 (m < 2^27, -152 <= e2 <= 104).
static void exact_decimal(uint32_t m, int e2, decimal_t *x) {
    x->n = 0;
    x->point = 0;
    if (m == 0) {
        return;
    }
    uint32_t limbs[MAX_LIMBS];
    int count = 0;
    limbs[count++] = m % LIMB_BASE;
    if (m >= LIMB_BASE) {
        limbs[count++] = m / LIMB_BASE;
    }
    for (int left = e2; left > 0; left -= 29) {
        mul_small(limbs, &count, 1u << (left < 29 ? left : 29));
    }
    for (int left = -e2; left > 0; left -= 12) {
        uint32_t f = 1;
        for (int i = 0; i < (left < 12 ? left : 12); i++) {
            f *= 5;
        }
        mul_small(limbs, &count, f);
    }
    char *p = x->d;
    uint32_t top = limbs[count - 1];
    char tmp[10];
    int t = 0;
    do {
        tmp[t++] = (char)('0' + top % 10);
        top /= 10;
    } while (top);
    while (t) {
        *p++ = tmp[--t];
    }
    for (int i = count - 2; i >= 0; i--) {
        uint32_t v = limbs[i];
        for (int k = 8; k >= 0; k--) {
            p[k] = (char)('0' + v % 10);
            v /= 10;
        }
        p += 9;
    }
    x->n = (int)(p - x->d);
    x->point = e2 >= 0 ? x->n : x->n + e2;
    strip_zeros(x);
}

// Adds one unit in the last of the first k digits (the number already cut to k digits).
static void increment(decimal_t *x, int k) {
    int i = k - 1;
    while (i >= 0 && x->d[i] == '9') {
        i--;
    }
    if (i < 0) {
        x->d[0] = '1';
        x->n = 1;
        x->point++;
        return;
    }
    x->d[i]++;
    x->n = i + 1;
}

// Keeps k significant digits, rounding half to even; k may be zero or negative (then the result is 0 or
// one unit at the digit position k counts from).
static void round_digits(decimal_t *x, int k) {
    if (x->n <= k) {
        return;
    }
    if (k < 0) {
        x->n = 0;
        return;
    }
    char next = x->d[k];
    bool more = x->n > k + 1;
    bool odd = k > 0 && ((x->d[k - 1] - '0') & 1);
    bool up = next > '5' || (next == '5' && (more || odd));
    if (k == 0) {
        if (up) {
            x->d[0] = '1';
            x->n = 1;
            x->point++;
        } else {
            x->n = 0;
        }
        return;
    }
    x->n = k;
    if (up) {
        increment(x, k);
    }
    strip_zeros(x);
}

static int compare(const decimal_t *a, const decimal_t *b) {
    if (a->point != b->point) {
        return a->point < b->point ? -1 : 1;
    }
    int n = a->n > b->n ? a->n : b->n;
    for (int i = 0; i < n; i++) {
        char ca = i < a->n ? a->d[i] : '0';
        char cb = i < b->n ? b->d[i] : '0';
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

typedef struct {
    char *buf;
    size_t size;
    size_t len;
} writer_t;

static void put(writer_t *w, char c) {
    if (w->len + 1 < w->size) {
        w->buf[w->len] = c;
    }
    w->len++;
}

// n zeros: past the buffer's end they are only counted, so a huge precision costs no time here.
static void put_zeros(writer_t *w, int n) {
    while (n > 0 && w->len + 1 < w->size) {
        put(w, '0');
        n--;
    }
    w->len += (size_t)(n > 0 ? n : 0);
}

static void put_str(writer_t *w, const char *s) {
    while (*s) {
        put(w, *s++);
    }
}

static size_t finish(writer_t *w) {
    if (w->size) {
        w->buf[w->len < w->size ? w->len : w->size - 1] = '\0';
    }
    return w->len;
}

static char digit_at(const decimal_t *x, int i) {
    return i >= 0 && i < x->n ? x->d[i] : '0';
}

static void put_exponent(writer_t *w, int e, char e_char) {
    put(w, e_char);
    put(w, e < 0 ? '-' : '+');
    if (e < 0) {
        e = -e;
    }
    if (e >= 100) {
        put(w, (char)('0' + e / 100));
    }
    put(w, (char)('0' + e / 10 % 10));
    put(w, (char)('0' + e % 10));
}

// Digits of x (already rounded) with frac digits after the point, the fraction cut of trailing zeros
// when trim is set.
static void put_fixed(writer_t *w, const decimal_t *x, int frac, bool trim) {
    if (x->n == 0 || x->point <= 0) {
        put(w, '0');
    } else {
        for (int i = 0; i < x->point; i++) {
            put(w, digit_at(x, i));
        }
    }
    if (trim) {
        int last = x->n - x->point;  // digits actually present after the point
        frac = last < frac ? (last > 0 ? last : 0) : frac;
    }
    if (frac > 0) {
        put(w, '.');
        int present = x->n - x->point;  // digits after the point that are not zeros of the expansion's end
        present = present < 0 ? 0 : present > frac ? frac : present;
        for (int i = 0; i < present; i++) {
            put(w, digit_at(x, x->point + i));
        }
        put_zeros(w, frac - present);
    }
}

static void put_sci(writer_t *w, const decimal_t *x, int frac, bool trim, char e_char) {
    put(w, x->n ? x->d[0] : '0');
    if (trim) {
        frac = x->n - 1 < frac ? (x->n > 1 ? x->n - 1 : 0) : frac;
    }
    if (frac > 0) {
        put(w, '.');
        int present = x->n - 1 < frac ? (x->n > 1 ? x->n - 1 : 0) : frac;
        for (int i = 1; i <= present; i++) {
            put(w, digit_at(x, i));
        }
        put_zeros(w, frac - present);
    }
    put_exponent(w, x->n ? x->point - 1 : 0, e_char);
}

typedef struct {
    bool neg;
    bool inf;
    bool nan;
    uint32_t m;
    int e2;
    int biased_exp;
} parts_t;

static parts_t split(qn_float_t f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    parts_t p;
    p.neg = (bits >> 31) != 0;
    p.biased_exp = (int)((bits >> 23) & 0xff);
    uint32_t frac = bits & 0x7fffff;
    p.inf = p.biased_exp == 0xff && frac == 0;
    p.nan = p.biased_exp == 0xff && frac != 0;
    if (p.biased_exp == 0) {
        p.m = frac;
        p.e2 = -149;
    } else {
        p.m = frac | 0x800000;
        p.e2 = p.biased_exp - 150;
    }
    return p;
}

static bool put_special(writer_t *w, const parts_t *p, bool upper) {
    if (!p->inf && !p->nan) {
        return false;
    }
    put_str(w, p->nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"));
    return true;
}

// a + b for a digit position, held at INT_MAX rather than overflowing (a precision may be up to INT_MAX).
static int position_sum(int a, int b) {
    return b > 0 && a > INT_MAX - b ? INT_MAX : a + b;
}

size_t qn_format_float(qn_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    writer_t w = {buf, buf_size, 0};
    parts_t p = split(f);
    bool upper = fmt == 'E' || fmt == 'F' || fmt == 'G';
    char style = (char)(fmt | 0x20);
    if (prec < 0) {
        prec = 6;
    }
    if (p.neg && !p.nan) {
        put(&w, '-');
    } else if (sign) {
        put(&w, sign);
    }
    if (put_special(&w, &p, upper)) {
        return finish(&w);
    }
    decimal_t x;
    exact_decimal(p.m, p.e2, &x);
    char e_char = upper ? 'E' : 'e';
    if (style == 'f') {
        round_digits(&x, position_sum(x.point, prec));
        put_fixed(&w, &x, prec, false);
    } else if (style == 'e') {
        round_digits(&x, position_sum(prec, 1));
        put_sci(&w, &x, prec, false, e_char);
    } else {
        if (prec == 0) {
            prec = 1;
        }
        round_digits(&x, prec);
        int exp10 = x.n ? x.point - 1 : 0;
        if (exp10 >= -4 && exp10 < prec) {
            put_fixed(&w, &x, prec - 1 - exp10, true);
        } else {
            put_sci(&w, &x, prec - 1, true, e_char);
        }
    }
    return finish(&w);
}

// Whether x reads back as the float whose rounding interval is (low, high), ends included when even.
static bool in_interval(const decimal_t *x, const decimal_t *low, const decimal_t *high, bool inclusive) {
    int cl = compare(x, low);
    int ch = compare(x, high);
    return inclusive ? (cl >= 0 && ch <= 0) : (cl > 0 && ch < 0);
}

size_t qn_format_float_repr(qn_float_t f, char *buf, size_t buf_size) {
    writer_t w = {buf, buf_size, 0};
    parts_t p = split(f);
    if (p.neg && !p.nan) {
        put(&w, '-');
    }
    if (put_special(&w, &p, false)) {
        return finish(&w);
    }
    if (p.m == 0) {
        put_str(&w, "0.0");
        return finish(&w);
    }
    decimal_t exact, low, high, best;
    exact_decimal(p.m, p.e2, &exact);
    // Neighbours are one unit of the last place away, except below a power of two where the gap halves.
    bool narrow_below = (p.m == 0x800000 && p.biased_exp > 1);
    exact_decimal(4 * p.m - (narrow_below ? 1 : 2), p.e2 - 2, &low);
    exact_decimal(4 * p.m + 2, p.e2 - 2, &high);
    bool inclusive = (p.m & 1) == 0;
    for (int k = 1; k <= 9; k++) {
        best = exact;
        round_digits(&best, k);
        if (in_interval(&best, &low, &high, inclusive)) {
            break;
        }
        // The nearest k-digit number can fall outside a lopsided interval while its neighbour is inside.
        decimal_t other = exact;
        if (compare(&best, &exact) > 0) {
            other.n = k;  // truncated: rounded down
            strip_zeros(&other);
        } else {
            other.n = k;
            increment(&other, k);
            strip_zeros(&other);
        }
        if (in_interval(&other, &low, &high, inclusive)) {
            best = other;
            break;
        }
    }
    int exp10 = best.point - 1;
    if (exp10 >= -4 && exp10 < 16) {
        put_fixed(&w, &best, best.n > best.point ? best.n - best.point : 1, false);
    } else {
        put_sci(&w, &best, best.n - 1, false, 'e');
    }
    return finish(&w);
}
