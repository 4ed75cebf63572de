// Arbitrary-precision integer arithmetic: schoolbook add, subtract, multiply, Knuth long division,
// shifts, two's-complement bitwise operations, powers and conversions. Relies on py/mpz.h, the heap
// front end of py/misc.h, and the host's background work (py/qnhost.h) during long multiplications.
#include "py/mpz.h"
#include "py/qnhost.h"
#include <string.h>
#include "py/runtime.h"

// A multiplication whose rows are at least this long lets the background callbacks run after each row.
#define MUL_YIELD_ROW_DIGITS (32)
// Beyond this many digits the array size in bytes would not fit the 30-bit capacity field.
#define MPZ_MAX_DIG ((size_t)1 << 29)

// ---------------------------------------------------------------------------------------------------
// Magnitudes: digit arrays, least significant first.

static size_t mpn_strip(const mpz_dig_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        len--;
    }
    return len;
}

static int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Two digits as one 32-bit limb (k counts limbs): on a little-endian machine the lower digit of a
// pair is the lower half of the word, so a limb is one load or store.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs overlay digit pairs");
static inline uint32_t pair_get(const mpz_dig_t *p) {
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

static inline void pair_set(mpz_dig_t *p, uint32_t v) {
    memcpy(p, &v, sizeof(v));
}

static inline uint32_t limb_get(const mpz_dig_t *d, size_t k) {
    return pair_get(d + 2 * k);
}

static inline void limb_set(mpz_dig_t *d, size_t k, uint32_t v) {
    pair_set(d + 2 * k, v);
}

// Limb k of a magnitude of len digits whose last limb may be a single digit.
static inline uint32_t limb_or_top(const mpz_dig_t *d, size_t len, size_t k) {
    return 2 * k + 1 < len ? limb_get(d, k) : d[2 * k];
}

// out = a + b with alen >= blen; out holds alen + 1 digits and may be a or b.
static size_t mpn_add(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        carry += (mpz_dbl_dig_t)a[i] + b[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    // Past b only the carry moves; once it is spent the rest of a is copied as it stands.
    for (; i < alen && carry != 0; i++) {
        carry += a[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    if (i < alen) {
        if (out != a) {
            memcpy(out + i, a + i, (alen - i) * sizeof(mpz_dig_t));
        }
        i = alen;
    }
    if (carry != 0) {
        out[i++] = (mpz_dig_t)carry;
    }
    return i;
}

// out = a - b with a >= b; out holds alen digits and may be a or b.
static size_t mpn_sub(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    int32_t borrow = 0;
    size_t i = 0;
    for (; i < blen; i++) {
        int32_t t = (int32_t)a[i] - (int32_t)b[i] - borrow;
        out[i] = (mpz_dig_t)t;
        borrow = t < 0;
    }
    for (; i < alen && borrow != 0; i++) {
        int32_t t = (int32_t)a[i] - borrow;
        out[i] = (mpz_dig_t)t;
        borrow = t < 0;
    }
    if (i < alen && out != a) {
        memcpy(out + i, a + i, (alen - i) * sizeof(mpz_dig_t));
    }
    return mpn_strip(out, alen);
}

// Digits the product of an alen-digit and a blen-digit magnitude needs for mpn_mul: the limbs of
// both, rounded up to whole limbs.
static inline size_t mpn_mul_room(size_t alen, size_t blen) {
    return 2 * ((alen + 1) / 2 + (blen + 1) / 2);
}

// out = a * b; out holds mpn_mul_room(alen, blen) digits and is neither operand. The schoolbook rows
// run along a, 32 bits of each operand at a time.
static size_t mpn_mul(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    size_t room = mpn_mul_room(alen, blen);
    memset(out, 0, room * sizeof(mpz_dig_t));
    size_t na = (alen + 1) / 2, nb = (blen + 1) / 2;
    size_t na_full = alen / 2;  // limbs of a with both digits
    bool yield = alen >= MUL_YIELD_ROW_DIGITS;
    for (size_t j = 0; j < nb; j++) {
        uint64_t bj = limb_or_top(b, blen, j);
        if (bj == 0) {
            continue;
        }
        uint64_t carry = 0;
        mpz_dig_t *row = out + 2 * j;
        for (size_t i = 0; i < na_full; i++) {
            carry += (uint64_t)limb_get(a, i) * bj + limb_get(row, i);
            limb_set(row, i, (uint32_t)carry);
            carry >>= 32;
        }
        if (na_full < na) {
            carry += (uint64_t)a[alen - 1] * bj + limb_get(row, na_full);
            limb_set(row, na_full, (uint32_t)carry);
            carry >>= 32;
        }
        limb_set(row, na, (uint32_t)carry);  // no earlier row reached this limb
        if (yield) {
            // Once per digit of b, as often as digit-by-digit rows would let the queue run.
            qn_host_background_work();
            if (2 * j + 1 < blen) {
                qn_host_background_work();
            }
        }
    }
    return mpn_strip(out, room);
}

// out = a << n; out holds alen + n / 16 + 1 digits and may be a (filled from the top).
static size_t mpn_shl(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n) {
    if (alen == 0) {
        return 0;
    }
    size_t dshift = n / MPZ_DIG_SIZE;
    unsigned bshift = n % MPZ_DIG_SIZE;
    if (bshift == 0) {
        memmove(out + dshift, a, alen * sizeof(mpz_dig_t));
        out[alen + dshift] = 0;
    } else {
        out[alen + dshift] = (mpz_dig_t)(a[alen - 1] >> (MPZ_DIG_SIZE - bshift));
        for (size_t i = alen - 1; i > 0; i--) {
            out[i + dshift] = (mpz_dig_t)((((mpz_dbl_dig_t)a[i] << MPZ_DIG_SIZE) | a[i - 1]) >> (MPZ_DIG_SIZE - bshift));
        }
        out[dshift] = (mpz_dig_t)(a[0] << bshift);
    }
    memset(out, 0, dshift * sizeof(mpz_dig_t));
    return mpn_strip(out, alen + dshift + 1);
}

// out = a >> n; out holds alen - n / 16 digits and may be a. *lost tells whether a 1 bit fell out.
static size_t mpn_shr(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n, bool *lost) {
    size_t dshift = n / MPZ_DIG_SIZE;
    unsigned bshift = n % MPZ_DIG_SIZE;
    if (dshift >= alen) {
        *lost = alen > 0;
        return 0;
    }
    bool any = (a[dshift] & ((1u << bshift) - 1)) != 0;
    for (size_t i = 0; i < dshift && !any; i++) {
        any = a[i] != 0;
    }
    *lost = any;
    size_t outlen = alen - dshift;
    const mpz_dig_t *src = a + dshift;
    if (bshift == 0) {
        memmove(out, src, outlen * sizeof(mpz_dig_t));
    } else {
        // Each output digit is a window over two neighbouring input digits, two digits per step; the
        // top one has none above.
        size_t i = 0;
        for (; i + 2 < outlen; i += 2) {
            uint64_t window = (uint64_t)pair_get(src + i) | ((uint64_t)src[i + 2] << 32);
            pair_set(out + i, (uint32_t)(window >> bshift));
        }
        for (; i + 1 < outlen; i++) {
            out[i] = (mpz_dig_t)(pair_get(src + i) >> bshift);
        }
        out[outlen - 1] = (mpz_dig_t)(src[outlen - 1] >> bshift);
    }
    return mpn_strip(out, outlen);
}

// z = z * mult + add in place, with mult <= 65536 and add < 65536; z holds one more digit than it uses.
static size_t mpn_mul_add_small(mpz_dig_t *z, size_t len, mpz_dbl_dig_t mult, mpz_dbl_dig_t add) {
    mpz_dbl_dig_t carry = add;
    for (size_t i = 0; i < len; i++) {
        carry += (mpz_dbl_dig_t)z[i] * mult;
        z[i] = (mpz_dig_t)carry;
        carry >>= MPZ_DIG_SIZE;
    }
    if (carry != 0) {
        z[len++] = (mpz_dig_t)carry;
    }
    return len;
}

// z = z / d in place with 1 <= d <= 65536; returns the remainder.
static mpz_dbl_dig_t mpn_div_small(mpz_dig_t *z, size_t *len, mpz_dbl_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = *len; i-- > 0;) {
        mpz_dbl_dig_t cur = (rem << MPZ_DIG_SIZE) | z[i];
        z[i] = (mpz_dig_t)(cur / d);
        rem = cur % d;
    }
    *len = mpn_strip(z, *len);
    return rem;
}

static unsigned clz16(mpz_dig_t d) {
    return (unsigned)__builtin_clz((unsigned)d) - 16;
}

// n / d and n % d for a quotient that fits 32 bits (n >> 32 < d): one instruction where the machine
// has it, where the compiler would call a full 64-bit division.
static inline uint32_t div_64_by_32(uint64_t n, uint32_t d, uint32_t *rem) {
    #if defined(__i386__) || defined(__x86_64__)
    uint32_t q, r;
    __asm__("divl %4" : "=a"(q), "=d"(r) : "a"((uint32_t)n), "d"((uint32_t)(n >> 32)), "rm"(d));
    *rem = r;
    return q;
    #else
    *rem = (uint32_t)(n % d);
    return (uint32_t)(n / d);
    #endif
}

// Knuth's algorithm D on 32-bit limbs, for m >= n >= 2 limbs and v[n-1] != 0: q = u / v (m - n + 1
// limbs) and u becomes the normalised remainder in its low n + 1 limbs. u holds m + 1 limbs (the top
// one for the normalisation) and is already shifted left by s bits, as v is; s is undone by the caller.
static void limbs_divmod(uint32_t *u, size_t m, const uint32_t *v, size_t n, uint32_t *q) {
    uint32_t vtop = v[n - 1], vnext = v[n - 2];
    for (size_t j = m - n + 1; j-- > 0;) {
        uint32_t top = u[j + n];
        uint64_t num = ((uint64_t)top << 32) | u[j + n - 1];
        uint64_t qhat, rhat;
        if (top >= vtop) {
            qhat = 0xffffffffu;  // the estimate's ceiling; the test below lowers it
            rhat = num - qhat * vtop;
        } else {
            uint32_t r;
            qhat = div_64_by_32(num, vtop, &r);
            rhat = r;
        }
        while (rhat <= 0xffffffffu && qhat * vnext > ((rhat << 32) | u[j + n - 2])) {
            qhat--;
            rhat += vtop;
        }
        // Multiply and subtract qhat * v from the remainder at limb j.
        uint64_t carry = 0;
        for (size_t i = 0; i < n; i++) {
            uint64_t p = qhat * v[i] + carry;
            uint32_t low = (uint32_t)p;
            carry = (p >> 32) + (u[i + j] < low);
            u[i + j] -= low;
        }
        bool borrowed = u[j + n] < carry;
        u[j + n] = (uint32_t)(u[j + n] - carry);
        if (borrowed) {
            // The estimate was one too large: add the divisor back.
            qhat--;
            uint64_t c = 0;
            for (size_t i = 0; i < n; i++) {
                c += (uint64_t)u[i + j] + v[i];
                u[i + j] = (uint32_t)c;
                c >>= 32;
            }
            u[j + n] = (uint32_t)(u[j + n] + c);
        }
        q[j] = (uint32_t)qhat;
    }
}

// Limbs of a magnitude of len digits shifted left by s (< 32) bits, into out (limbs(len) + 1 limbs).
static void limbs_from_digits(uint32_t *out, const mpz_dig_t *d, size_t len, unsigned s) {
    size_t n = (len + 1) / 2;
    uint32_t below = 0;  // the limb below, whose top bits move up
    for (size_t k = 0; k < n; k++) {
        uint32_t limb = limb_or_top(d, len, k);
        out[k] = s ? (limb << s) | (below >> (32 - s)) : limb;
        below = limb;
    }
    out[n] = s ? below >> (32 - s) : 0;
}

// Writes len digits of a limb array (its higher digits are zero).
static void digits_from_limbs(mpz_dig_t *out, const uint32_t *limbs, size_t len) {
    for (size_t i = 0; i < len; i++) {
        out[i] = (mpz_dig_t)(limbs[i / 2] >> (16 * (i % 2)));
    }
}

// q = u / v (ulen - vlen + 1 digits) and r = u % v (vlen digits), for ulen >= vlen >= 2 and
// v[vlen-1] != 0, dividing 32 bits at a time.
static void mpn_divmod_long(const mpz_dig_t *u, size_t ulen, const mpz_dig_t *v, size_t vlen, mpz_dig_t *q,
                            mpz_dig_t *r) {
    size_t m = (ulen + 1) / 2, n = (vlen + 1) / 2;
    uint32_t *work = m_new(uint32_t, (m + 1) + (n + 1) + (m - n + 1));
    uint32_t *un = work, *vn = work + m + 1, *qn = vn + n + 1;
    uint32_t vtop = limb_or_top(v, vlen, n - 1);
    unsigned s = (unsigned)__builtin_clz(vtop);  // normalise: the divisor's top bit set
    limbs_from_digits(un, u, ulen, s);
    limbs_from_digits(vn, v, vlen, s);
    if (n == 1) {
        // A one-limb divisor: plain short division, the quotient limb by limb.
        uint32_t rem = un[m];
        for (size_t j = m; j-- > 0;) {
            qn[j] = div_64_by_32(((uint64_t)rem << 32) | un[j], vn[0], &rem);
        }
        un[0] = rem;
        un[1] = 0;
    } else {
        limbs_divmod(un, m, vn, n, qn);
    }
    // Undo the normalisation of the remainder.
    for (size_t i = 0; i < n; i++) {
        un[i] = s ? (un[i] >> s) | (un[i + 1] << (32 - s)) : un[i];
    }
    digits_from_limbs(q, qn, ulen - vlen + 1);
    digits_from_limbs(r, un, vlen);
    m_del(uint32_t, work, (m + 1) + (n + 1) + (m - n + 1));
}

// ---------------------------------------------------------------------------------------------------
// Storage.

static mpz_dig_t *dig_alloc(size_t n) {
    if (n >= MPZ_MAX_DIG) {
        m_malloc_fail(n * sizeof(mpz_dig_t));
    }
    return (mpz_dig_t *)m_malloc_without_collect(n * sizeof(mpz_dig_t));
}

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, qn_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, qn_int_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = dig_alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z->dig != nullptr && !z->fixed_dig) {
        m_free(z->dig);
    }
    mpz_init_zero(z);
}

mpz_t *mpz_clone(const mpz_t *src) {
    mpz_t *z = m_new_obj(mpz_t);
    mpz_init_zero(z);
    mpz_set(z, src);
    return z;
}

void mpz_free(mpz_t *z) {
    if (z != nullptr) {
        mpz_deinit(z);
        m_del_obj(mpz_t, z);
    }
}

void mpz_need_dig(mpz_t *z, size_t need) {
    if (need <= z->alloc) {
        return;
    }
    if (need < 2) {
        need = 2;
    }
    mpz_dig_t *dig = dig_alloc(need);
    // The old digits are kept until the new array exists, so a failed allocation changes nothing.
    if (z->len > 0) {
        memcpy(dig, z->dig, z->len * sizeof(mpz_dig_t));
    }
    if (z->dig != nullptr && !z->fixed_dig) {
        m_free(z->dig);
    }
    z->dig = dig;
    z->alloc = need;
    z->fixed_dig = 0;
}

// Hands a freshly built digit array to dest, giving back the one it had.
static void mpz_take_dig(mpz_t *dest, mpz_dig_t *dig, size_t alloc, size_t len, bool neg) {
    if (dest->dig != nullptr && !dest->fixed_dig) {
        m_free(dest->dig);
    }
    dest->dig = dig;
    dest->alloc = alloc;
    dest->fixed_dig = 0;
    dest->len = len;
    dest->neg = neg && len > 0;
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    if (src->len > 0) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

void mpz_set_from_int(mpz_t *z, qn_int_t val) {
    mpz_set_from_ll(z, val, true);
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    unsigned long long mag = (unsigned long long)val;
    bool neg = is_signed && val < 0;
    if (neg) {
        mag = -mag;
    }
    size_t need = 0;
    for (unsigned long long m = mag; m != 0; m >>= MPZ_DIG_SIZE) {
        need++;
    }
    mpz_need_dig(z, need);
    for (size_t i = 0; i < need; i++) {
        z->dig[i] = (mpz_dig_t)(mag >> (i * MPZ_DIG_SIZE));
    }
    z->len = need;
    z->neg = neg && need > 0;
}

void mpz_set_from_float(mpz_t *z, qn_float_t f) {
    uint32_t bits = __builtin_bit_cast(uint32_t, f);
    int exp = (int)((bits >> 23) & 0xff);
    z->len = 0;
    z->neg = 0;
    if (exp < 127) {
        return;  // |f| < 1, subnormals included
    }
    mpz_t mant;
    mpz_dig_t mant_dig[MPZ_NUM_DIG_FOR_INT];
    mpz_init_fixed_from_int(&mant, mant_dig, MPZ_NUM_DIG_FOR_INT, (qn_int_t)((bits & 0x7fffff) | 0x800000));
    int shift = exp - 127 - 23;
    if (shift >= 0) {
        mpz_shl_inpl(z, &mant, (size_t)shift);
    } else {
        mpz_shr_inpl(z, &mant, (size_t)-shift);
    }
    z->neg = (bits >> 31) != 0 && z->len > 0;
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base) {
    // Room for len characters of ceil(log2(base)) bits each (underscores only make it generous).
    unsigned bits_per_char = 1;
    while ((1u << bits_per_char) < base) {
        bits_per_char++;
    }
    mpz_need_dig(z, len / MPZ_DIG_SIZE * bits_per_char + bits_per_char + 2);
    z->len = 0;
    size_t i = 0;
    mpz_dbl_dig_t chunk = 0, chunk_mult = 1;
    for (; i < len; i++) {
        if (str[i] == '_') {
            continue;
        }
        int d = qn_digit_value((unsigned char)str[i]);
        if (d >= (int)base) {
            break;
        }
        // Digits gather in one word while base^k still fits a digit multiplier.
        if (chunk_mult * base > 65536) {
            z->len = mpn_mul_add_small(z->dig, z->len, chunk_mult, chunk);
            chunk = 0;
            chunk_mult = 1;
        }
        chunk = chunk * base + (mpz_dbl_dig_t)d;
        chunk_mult *= base;
    }
    z->len = mpn_mul_add_small(z->dig, z->len, chunk_mult, chunk);
    z->len = mpn_strip(z->dig, z->len);
    z->neg = neg && z->len > 0;
    return i;
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf) {
    size_t need = (len + 1) / 2;
    mpz_need_dig(z, need);
    memset(z->dig, 0, need * sizeof(mpz_dig_t));
    for (size_t i = 0; i < len; i++) {
        byte b = big_endian ? buf[len - 1 - i] : buf[i];
        z->dig[i / 2] |= (mpz_dig_t)(b << (8 * (i % 2)));
    }
    z->len = mpn_strip(z->dig, need);
    z->neg = 0;
}

// ---------------------------------------------------------------------------------------------------
// Comparison and queries.

int mpz_cmp(const mpz_t *a, const mpz_t *b) {
    if (a->neg != b->neg) {
        return a->neg ? -1 : 1;
    }
    int c = mpn_cmp(a->dig, a->len, b->dig, b->len);
    return a->neg ? -c : c;
}

size_t mpz_bit_length(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    return (z->len - 1) * MPZ_DIG_SIZE + (MPZ_DIG_SIZE - clz16(z->dig[z->len - 1]));
}

// ---------------------------------------------------------------------------------------------------
// Sign operations.

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = !z->neg && dest->len > 0;
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    bool neg = z->neg;
    mpz_need_dig(dest, z->len + 1);
    mpz_set(dest, z);
    if (neg) {
        // ~(-m) = m - 1
        mpz_dig_t one = 1;
        dest->len = mpn_sub(dest->dig, dest->dig, dest->len, &one, 1);
        dest->neg = 0;
    } else {
        // ~m = -(m + 1)
        dest->len = mpn_mul_add_small(dest->dig, dest->len, 1, 1);
        dest->neg = 1;
    }
}

// ---------------------------------------------------------------------------------------------------
// Shifts.

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t n) {
    if (lhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    bool neg = lhs->neg;
    size_t len = lhs->len;
    if (n / MPZ_DIG_SIZE >= MPZ_MAX_DIG) {
        m_malloc_fail(MPZ_MAX_DIG * sizeof(mpz_dig_t));
    }
    mpz_need_dig(dest, len + n / MPZ_DIG_SIZE + 1);
    dest->len = mpn_shl(dest->dig, dest == lhs ? dest->dig : lhs->dig, len, n);
    dest->neg = neg;
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t n) {
    bool neg = lhs->neg, lost = false;
    size_t len = lhs->len;
    mpz_need_dig(dest, len);  // a no-op when dest is lhs
    const mpz_dig_t *src = dest == lhs ? dest->dig : lhs->dig;
    dest->len = mpn_shr(dest->dig, src, len, n, &lost);
    dest->neg = neg;
    if (neg && lost) {
        // Rounding towards minus infinity: one more in magnitude.
        mpz_need_dig(dest, dest->len + 1);
        dest->len = mpn_mul_add_small(dest->dig, dest->len, 1, 1);
    }
    dest->neg = neg && dest->len > 0;
}

// ---------------------------------------------------------------------------------------------------
// Addition and subtraction.

// dest = lhs + (rhs with its sign replaced by rhs_neg).
static void add_signed(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bool rhs_neg) {
    const mpz_t *a = lhs, *b = rhs;
    bool a_neg = lhs->neg, b_neg = rhs_neg;
    if (rhs->len == 0) {
        b_neg = false;
    }
    if (a_neg == b_neg) {
        if (a->len < b->len) {
            const mpz_t *t = a;
            a = b;
            b = t;
        }
        size_t alen = a->len, blen = b->len;
        mpz_need_dig(dest, alen + 1);  // operand digits are read only after this may move dest's
        dest->len = mpn_add(dest->dig, a->dig, alen, b->dig, blen);
        dest->neg = a_neg && dest->len > 0;
        return;
    }
    int c = mpn_cmp(a->dig, a->len, b->dig, b->len);
    if (c < 0) {
        const mpz_t *t = a;
        a = b;
        b = t;
        bool tn = a_neg;
        a_neg = b_neg;
        b_neg = tn;
    }
    size_t alen = a->len, blen = b->len;
    mpz_need_dig(dest, alen);
    dest->len = mpn_sub(dest->dig, a->dig, alen, b->dig, blen);
    dest->neg = a_neg && dest->len > 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_signed(dest, lhs, rhs, rhs->neg);
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_signed(dest, lhs, rhs, !rhs->neg);
}

// ---------------------------------------------------------------------------------------------------
// Bitwise operations: each negative operand is turned into two's complement digit by digit
// (complement plus a carry that starts at one), combined, and a negative result turned back.

typedef enum { BITWISE_AND, BITWISE_OR, BITWISE_XOR } bitwise_op_t;

// Both operands non-negative: the magnitudes combine digit by digit, and the longer one's tail is
// kept (or, for and, dropped).
static void bitwise_magnitudes(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bitwise_op_t op) {
    size_t alen = lhs->len, blen = rhs->len;
    size_t common = alen < blen ? alen : blen;
    size_t n = op == BITWISE_AND ? common : (alen > blen ? alen : blen);
    mpz_need_dig(dest, n);
    const mpz_dig_t *ad = lhs == dest ? dest->dig : lhs->dig;
    const mpz_dig_t *bd = rhs == dest ? dest->dig : rhs->dig;
    mpz_dig_t *out = dest->dig;
    switch (op) {
        case BITWISE_AND:
            for (size_t i = 0; i < common; i++) {
                out[i] = ad[i] & bd[i];
            }
            break;
        case BITWISE_OR:
            for (size_t i = 0; i < common; i++) {
                out[i] = ad[i] | bd[i];
            }
            break;
        default:
            for (size_t i = 0; i < common; i++) {
                out[i] = ad[i] ^ bd[i];
            }
            break;
    }
    if (n > common) {
        const mpz_dig_t *tail = alen > blen ? ad : bd;
        memmove(out + common, tail + common, (n - common) * sizeof(mpz_dig_t));
    }
    dest->len = mpn_strip(out, n);
    dest->neg = 0;
}

static void bitwise(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bitwise_op_t op) {
    bool an = lhs->neg, bn = rhs->neg;
    if (!an && !bn) {
        bitwise_magnitudes(dest, lhs, rhs, op);
        return;
    }
    bool rn = op == BITWISE_AND ? (an && bn) : op == BITWISE_OR ? (an || bn) : (an != bn);
    size_t alen = lhs->len, blen = rhs->len;
    size_t n = (alen > blen ? alen : blen) + 1;  // one digit more holds the sign extension
    mpz_need_dig(dest, n);
    const mpz_dig_t *ad = lhs == dest ? dest->dig : lhs->dig;
    const mpz_dig_t *bd = rhs == dest ? dest->dig : rhs->dig;
    mpz_dbl_dig_t ca = 1, cb = 1, cr = 1;
    for (size_t i = 0; i < n; i++) {
        mpz_dbl_dig_t da = i < alen ? ad[i] : 0;
        mpz_dbl_dig_t db = i < blen ? bd[i] : 0;
        if (an) {
            da = (~da & MPZ_DIG_MASK) + ca;
            ca = da >> MPZ_DIG_SIZE;
            da &= MPZ_DIG_MASK;
        }
        if (bn) {
            db = (~db & MPZ_DIG_MASK) + cb;
            cb = db >> MPZ_DIG_SIZE;
            db &= MPZ_DIG_MASK;
        }
        mpz_dbl_dig_t r = op == BITWISE_AND ? (da & db) : op == BITWISE_OR ? (da | db) : (da ^ db);
        if (rn) {
            r = (~r & MPZ_DIG_MASK) + cr;
            cr = r >> MPZ_DIG_SIZE;
            r &= MPZ_DIG_MASK;
        }
        dest->dig[i] = (mpz_dig_t)r;
    }
    dest->len = mpn_strip(dest->dig, n);
    dest->neg = rn && dest->len > 0;
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    bitwise(dest, lhs, rhs, BITWISE_AND);
}

void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    bitwise(dest, lhs, rhs, BITWISE_OR);
}

void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    bitwise(dest, lhs, rhs, BITWISE_XOR);
}

// ---------------------------------------------------------------------------------------------------
// Multiplication, powers, division.

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    // The product goes to a new array, so dest may be either operand; the old array is given back last.
    const mpz_t *a = lhs, *b = rhs;
    if (a->len < b->len) {
        a = rhs;
        b = lhs;
    }
    size_t alloc = mpn_mul_room(a->len, b->len);
    mpz_dig_t *dig = dig_alloc(alloc);
    size_t len = mpn_mul(dig, a->dig, a->len, b->dig, b->len);
    mpz_take_dig(dest, dig, alloc, len, lhs->neg != rhs->neg);
}

void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (rhs->neg) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    if (rhs->len == 0) {
        mpz_set_from_int(dest, 1);
        return;
    }
    if (lhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    mpz_t base, exp, result;
    mpz_init_zero(&base);
    mpz_init_zero(&exp);
    mpz_init_from_int(&result, 1);
    mpz_set(&base, lhs);
    mpz_set(&exp, rhs);
    for (;;) {
        if (mpz_is_odd(&exp)) {
            mpz_mul_inpl(&result, &result, &base);
        }
        mpz_shr_inpl(&exp, &exp, 1);
        if (exp.len == 0) {
            break;
        }
        mpz_mul_inpl(&base, &base, &base);
    }
    mpz_set(dest, &result);
    mpz_deinit(&base);
    mpz_deinit(&exp);
    mpz_deinit(&result);
}

// Magnitude division into fresh numbers: quo = |lhs| / |rhs|, rem = |lhs| % |rhs| (both non-negative).
static void divmod_magnitude(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs) {
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    if (c < 0) {
        mpz_set(rem, lhs);
        rem->neg = 0;
        return;
    }
    if (c == 0) {
        mpz_set_from_int(quo, 1);
        return;
    }
    size_t ulen = lhs->len, vlen = rhs->len;
    mpz_need_dig(quo, ulen - vlen + 1);
    if (vlen == 1) {
        mpz_set(quo, lhs);
        quo->neg = 0;
        size_t len = quo->len;
        mpz_dbl_dig_t r = mpn_div_small(quo->dig, &len, rhs->dig[0]);
        quo->len = len;
        mpz_set_from_int(rem, (qn_int_t)r);
        return;
    }
    mpz_need_dig(rem, vlen);
    mpn_divmod_long(lhs->dig, ulen, rhs->dig, vlen, quo->dig, rem->dig);
    quo->len = mpn_strip(quo->dig, ulen - vlen + 1);
    quo->neg = 0;
    rem->len = mpn_strip(rem->dig, vlen);
    rem->neg = 0;
}

void mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs) {
    mpz_t q, r;
    mpz_init_zero(&q);
    mpz_init_zero(&r);
    divmod_magnitude(&q, &r, lhs, rhs);
    r.neg = lhs->neg && r.len > 0;
    if (lhs->neg != rhs->neg) {
        q.neg = q.len > 0;
        if (r.len > 0) {
            // Floor: one further from zero, and the remainder moves to the divisor's side.
            mpz_t one;
            mpz_dig_t one_dig[MPZ_NUM_DIG_FOR_INT];
            mpz_init_fixed_from_int(&one, one_dig, MPZ_NUM_DIG_FOR_INT, 1);
            mpz_sub_inpl(&q, &q, &one);
            mpz_add_inpl(&r, &r, rhs);
        }
    }
    // The operands are no longer needed: the results may now replace them.
    if (quo != nullptr) {
        mpz_take_dig(quo, q.dig, q.alloc, q.len, q.neg);
    } else {
        mpz_deinit(&q);
    }
    if (rem != nullptr) {
        mpz_take_dig(rem, r.dig, r.alloc, r.len, r.neg);
    } else {
        mpz_deinit(&r);
    }
}

void mpz_pow3_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, const mpz_t *m) {
    mpz_t mod, base, exp, result;
    mpz_init_zero(&mod);
    mpz_init_zero(&base);
    mpz_init_zero(&exp);
    mpz_init_from_int(&result, 1);
    mpz_abs_inpl(&mod, m);
    mpz_divmod_inpl(nullptr, &base, lhs, &mod);  // 0 <= base < |m|
    mpz_set(&exp, rhs);
    mpz_divmod_inpl(nullptr, &result, &result, &mod);  // 1 % 1 is 0
    while (exp.len > 0) {
        if (mpz_is_odd(&exp)) {
            mpz_mul_inpl(&result, &result, &base);
            mpz_divmod_inpl(nullptr, &result, &result, &mod);
        }
        mpz_shr_inpl(&exp, &exp, 1);
        if (exp.len == 0) {
            break;
        }
        mpz_mul_inpl(&base, &base, &base);
        mpz_divmod_inpl(nullptr, &base, &base, &mod);
    }
    if (m->neg && result.len > 0) {
        mpz_sub_inpl(&result, &result, &mod);  // the result takes the modulus's sign
    }
    mpz_set(dest, &result);
    mpz_deinit(&mod);
    mpz_deinit(&base);
    mpz_deinit(&exp);
    mpz_deinit(&result);
}

// ---------------------------------------------------------------------------------------------------
// Conversions out.

qn_int_t mpz_hash(const mpz_t *z) {
    qn_uint_t h = 0;
    for (size_t i = z->len; i-- > 0;) {
        h = (h << MPZ_DIG_SIZE) | z->dig[i];
    }
    return (qn_int_t)(z->neg ? 0u - h : h);
}

bool mpz_as_int_checked(const mpz_t *z, qn_int_t *value) {
    if (z->len > 2) {
        return false;
    }
    qn_uint_t mag = 0;
    for (size_t i = z->len; i-- > 0;) {
        mag = (mag << MPZ_DIG_SIZE) | z->dig[i];
    }
    if (z->neg) {
        if (mag > 0x80000000u) {
            return false;
        }
        *value = (qn_int_t)(0u - mag);
    } else {
        if (mag > 0x7fffffffu) {
            return false;
        }
        *value = (qn_int_t)mag;
    }
    return true;
}

qn_uint_t mpz_as_uint_truncated(const mpz_t *z) {
    qn_uint_t mag = 0;
    for (size_t i = z->len < 2 ? z->len : 2; i-- > 0;) {
        mag = (mag << MPZ_DIG_SIZE) | z->dig[i];
    }
    return z->neg ? 0u - mag : mag;
}

qn_float_t mpz_as_float(const mpz_t *z) {
    qn_float_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = v * 65536.0f + (qn_float_t)z->dig[i];
    }
    return z->neg ? -v : v;
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf) {
    bool neg = z->neg;
    mpz_dbl_dig_t carry = 1;
    for (size_t k = 0; k < len; k += 2) {
        mpz_dbl_dig_t d = k / 2 < z->len ? z->dig[k / 2] : 0;
        if (neg) {
            d = (~d & MPZ_DIG_MASK) + carry;
            carry = d >> MPZ_DIG_SIZE;
            d &= MPZ_DIG_MASK;
        }
        buf[big_endian ? len - 1 - k : k] = (byte)d;
        if (k + 1 < len) {
            buf[big_endian ? len - 2 - k : k + 1] = (byte)(d >> 8);
        }
    }
    size_t bits = mpz_bit_length(z);
    size_t room = len < SIZE_MAX / 8 ? len * 8 : SIZE_MAX;
    if (!as_signed) {
        return !neg && bits <= room;
    }
    if (bits < room) {
        return true;
    }
    if (!neg || bits > room) {
        return false;
    }
    // -2**(room - 1) is the one negative value whose magnitude needs all the bits.
    for (size_t i = 0; i + 1 < z->len; i++) {
        if (z->dig[i] != 0) {
            return false;
        }
    }
    mpz_dig_t top = z->dig[z->len - 1];
    return (top & (top - 1)) == 0;
}

// Largest power of base that still divides as a single digit, and its exponent.
// The largest power of base that fits a limb, and its exponent: one division pass over the number
// gives that many digits.
static void chunk_divisor(unsigned int base, uint32_t *divisor, unsigned *digits) {
    uint32_t d = base;
    unsigned n = 1;
    while ((uint64_t)d * base <= 0xffffffffu) {
        d *= base;
        n++;
    }
    *divisor = d;
    *digits = n;
}

size_t mpz_as_str_size(const mpz_t *z, unsigned int base, const char *prefix, char comma) {
    unsigned log2_floor = 0;
    while ((2u << log2_floor) <= base) {
        log2_floor++;
    }
    size_t digits = mpz_bit_length(z) / log2_floor + 1;
    size_t size = digits + 1 + 1;  // sign and terminator
    if (comma) {
        size += digits / (base == 10 ? 3 : 4);
    }
    if (prefix != nullptr) {
        size += strlen(prefix);
    }
    return size;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma, char *buf) {
    char *s = buf;  // the text is built backwards, then reversed
    unsigned group = base == 10 ? 3 : 4;
    size_t emitted = 0;
    if (z->len == 0) {
        *s++ = '0';
    } else {
        uint32_t divisor;
        unsigned chunk_digits;
        chunk_divisor(base, &divisor, &chunk_digits);
        // Divided 32 bits at a time: each pass is one hardware division per limb.
        size_t len = (z->len + 1) / 2;
        // Numbers of a few limbs (every small int) are worked on here rather than on the heap.
        uint32_t small_work[4];
        uint32_t *work = len + 1 <= 4 ? small_work : m_new(uint32_t, len + 1);
        limbs_from_digits(work, z->dig, z->len, 0);
        while (len > 0) {
            uint32_t chunk = 0;
            for (size_t k = len; k-- > 0;) {
                work[k] = div_64_by_32(((uint64_t)chunk << 32) | work[k], divisor, &chunk);
            }
            while (len > 0 && work[len - 1] == 0) {
                len--;
            }
            // A chunk gives all its digits unless it is the most significant one.
            for (unsigned i = 0; i < chunk_digits && (len > 0 || chunk > 0); i++) {
                if (comma && emitted > 0 && emitted % group == 0) {
                    *s++ = comma;
                }
                unsigned d = (unsigned)(chunk % base);
                chunk /= base;
                *s++ = (char)(d < 10 ? '0' + d : base_char + (d - 10));
                emitted++;
            }
        }
        if (work != small_work) {
            m_del(uint32_t, work, (z->len + 1) / 2 + 1);
        }
    }
    if (prefix != nullptr) {
        for (size_t i = strlen(prefix); i-- > 0;) {
            *s++ = prefix[i];
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    size_t n = (size_t)(s - buf);
    for (size_t i = 0; i < n / 2; i++) {
        char t = buf[i];
        buf[i] = buf[n - 1 - i];
        buf[n - 1 - i] = t;
    }
    buf[n] = 0;
    return n;
}
