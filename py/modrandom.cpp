// The `random` module: a small fast generator (xoshiro128**) seeded from the host's random bytes on
// first use unless seed() is called. Not for secrets. Relies on py/qnhost.h and the int operators.
#include <string.h>
#include "py/qnhost.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Generator state: four words, never all zero. Plain numbers, so they may live outside the heap.
static uint32_t random_state[4];
static bool random_seeded;

static inline uint32_t rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// splitmix32 spreads any seed over the whole state, so that nearby seeds give unrelated sequences.
static void random_seed_from(uint64_t seed) {
    uint32_t z = (uint32_t)seed ^ (uint32_t)(seed >> 32) * 0x9e3779b9u;
    for (int i = 0; i < 4; i++) {
        z += 0x9e3779b9u;
        uint32_t t = z;
        t = (t ^ (t >> 16)) * 0x85ebca6bu;
        t = (t ^ (t >> 13)) * 0xc2b2ae35u;
        random_state[i] = t ^ (t >> 16);
    }
    if ((random_state[0] | random_state[1] | random_state[2] | random_state[3]) == 0) {
        random_state[0] = 1;
    }
    random_seeded = true;
}

static uint32_t random_next32(void) {
    if (!random_seeded) {
        uint64_t seed;
        qn_host_random_bytes(&seed, sizeof(seed));
        random_seed_from(seed);
    }
    uint32_t *s = random_state;
    uint32_t result = rotl(s[1] * 5, 7) * 9;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
}

// A uniform value below 2**bits (bits <= 32).
static uint32_t random_bits32(unsigned bits) {
    return bits == 0 ? 0 : random_next32() >> (32 - bits);
}

// ---------------------------------------------------------------------------------------------------
// Integers.

// A uniform non-negative int of k bits; big ones are built from 32-bit words in little-endian order.
static qn_obj_t random_getbits(qn_int_t k) {
    if (k <= 30) {
        return QN_OBJ_NEW_SMALL_INT(random_bits32((unsigned)k));
    }
    size_t n_words = ((size_t)k + 31) / 32;
    uint32_t small[4];
    uint32_t *words = n_words <= 4 ? small : (uint32_t *)m_malloc_helper(n_words * 4, M_FLAG_RAISE);
    for (size_t i = 0; i < n_words; i++) {
        words[i] = random_next32();
    }
    if (k % 32 != 0) {
        words[n_words - 1] >>= 32 - k % 32;
    }
    qn_obj_t result = qn_obj_int_from_bytes_impl(false, n_words * 4, (const byte *)words);  // little-endian host
    if (words != small) {
        m_free(words);
    }
    return result;
}

// A uniform int in [0, n) for a positive n: draws of n's bit length, rejected when too large.
static qn_obj_t random_below(qn_obj_t n) {
    if (qn_obj_is_small_int(n)) {
        uint32_t limit = (uint32_t)QN_OBJ_SMALL_INT_VALUE(n);
        unsigned bits = 32 - (unsigned)__builtin_clz(limit);
        uint32_t r;
        do {
            r = random_bits32(bits);
        } while (r >= limit);
        return QN_OBJ_NEW_SMALL_INT(r);
    }
    qn_obj_t dest[2];
    qn_load_method(n, QN_QSTR_bit_length, dest);
    qn_int_t bits = qn_obj_get_int(qn_call_method_n_kw(0, 0, dest));
    for (;;) {
        qn_obj_t r = random_getbits(bits);
        if (qn_binary_op(QN_BINARY_OP_LESS, r, n) == qn_const_true) {
            return r;
        }
    }
}

static qn_obj_t random_getrandbits(qn_obj_t k_in) {
    qn_int_t k = qn_obj_get_int(qn_obj_int_arg(k_in));
    if (k < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("number of bits must be non-negative"));
    }
    return random_getbits(k);
}
static QN_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

// randrange(stop) or randrange(start, stop[, step]).
static qn_obj_t random_randrange(size_t n_args, const qn_obj_t *args) {
    qn_obj_t start = QN_OBJ_NEW_SMALL_INT(0), stop, step = QN_OBJ_NEW_SMALL_INT(1);
    if (n_args == 1) {
        stop = qn_obj_int_arg(args[0]);
    } else {
        start = qn_obj_int_arg(args[0]);
        stop = qn_obj_int_arg(args[1]);
        if (n_args == 3) {
            step = qn_obj_int_arg(args[2]);
        }
    }
    if (step == QN_OBJ_NEW_SMALL_INT(0)) {
        qn_raise_ValueError(QN_ERROR_TEXT("zero step for randrange()"));
    }
    // The number of values: ceil((stop - start) / step), as (stop - start + step -/+ 1) // step.
    qn_obj_t width = qn_binary_op(QN_BINARY_OP_SUBTRACT, stop, start);
    qn_obj_t adjust = QN_OBJ_NEW_SMALL_INT(qn_obj_int_sign(step) > 0 ? -1 : 1);
    qn_obj_t count = qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE,
                                  qn_binary_op(QN_BINARY_OP_ADD, qn_binary_op(QN_BINARY_OP_ADD, width, step), adjust),
                                  step);
    if (qn_obj_int_sign(count) <= 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("empty range for randrange()"));
    }
    qn_obj_t offset = qn_binary_op(QN_BINARY_OP_MULTIPLY, random_below(count), step);
    return qn_binary_op(QN_BINARY_OP_ADD, start, offset);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

static qn_obj_t random_randint(qn_obj_t a, qn_obj_t b) {
    qn_obj_t args[2] = {a, qn_binary_op(QN_BINARY_OP_ADD, qn_obj_int_arg(b), QN_OBJ_NEW_SMALL_INT(1))};
    return random_randrange(2, args);
}
static QN_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

// ---------------------------------------------------------------------------------------------------
// Floats and sequences.

// 24 random bits over 2**24: every value a float can hold in [0, 1), never 1.0.
static qn_float_t random_unit(void) {
    return (qn_float_t)(random_next32() >> 8) * (1.0f / 16777216.0f);
}

static qn_obj_t random_random(void) {
    return qn_obj_new_float(random_unit());
}
static QN_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

static qn_obj_t random_uniform(qn_obj_t a_in, qn_obj_t b_in) {
    qn_float_t a = qn_obj_get_float(a_in), b = qn_obj_get_float(b_in);
    return qn_obj_new_float(a + (b - a) * random_unit());
}
static QN_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

static qn_obj_t random_choice(qn_obj_t seq) {
    qn_obj_t len = qn_obj_len(seq);
    if (len == QN_OBJ_NEW_SMALL_INT(0)) {
        qn_raise_IndexError(QN_ERROR_TEXT("Cannot choose from an empty sequence"));
    }
    return qn_obj_subscr(seq, random_below(len), QN_MARK_OBJ);
}
static QN_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

// Fisher-Yates, through the sequence's own item access, so any mutable sequence can be shuffled.
static qn_obj_t random_shuffle(qn_obj_t seq) {
    qn_int_t n = qn_obj_get_int(qn_obj_len(seq));
    for (qn_int_t i = n - 1; i > 0; i--) {
        qn_obj_t j = random_below(QN_OBJ_NEW_SMALL_INT(i + 1));
        qn_obj_t a = qn_obj_subscr(seq, QN_OBJ_NEW_SMALL_INT(i), QN_MARK_OBJ);
        qn_obj_t b = qn_obj_subscr(seq, j, QN_MARK_OBJ);
        qn_obj_subscr(seq, QN_OBJ_NEW_SMALL_INT(i), b);
        qn_obj_subscr(seq, j, a);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(random_shuffle_obj, random_shuffle);

// seed(a=None): None takes fresh entropy; an int (or anything else, by its hash) gives a repeatable sequence.
static qn_obj_t random_seed(size_t n_args, const qn_obj_t *args) {
    if (n_args == 0 || args[0] == qn_const_none) {
        random_seeded = false;
        random_next32();
        return qn_const_none;
    }
    qn_obj_t a = args[0];
    uint64_t seed;
    if (qn_obj_is_integer(a)) {
        a = qn_obj_int_arg(a);
        byte buf[8];
        qn_obj_int_to_bytes(a, sizeof(buf), buf, false, true, false);
        memcpy(&seed, buf, sizeof(seed));
    } else {
        seed = (uint64_t)(int64_t)qn_obj_get_int_truncated(qn_unary_op(QN_UNARY_OP_HASH, a));
    }
    random_seed_from(seed);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_seed_obj, 0, 1, random_seed);

static const qn_rom_map_elem_t random_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_random)},
    {QN_ROM_QSTR(QN_QSTR_seed), QN_ROM_PTR(&random_seed_obj)},
    {QN_ROM_QSTR(QN_QSTR_getrandbits), QN_ROM_PTR(&random_getrandbits_obj)},
    {QN_ROM_QSTR(QN_QSTR_randrange), QN_ROM_PTR(&random_randrange_obj)},
    {QN_ROM_QSTR(QN_QSTR_randint), QN_ROM_PTR(&random_randint_obj)},
    {QN_ROM_QSTR(QN_QSTR_random), QN_ROM_PTR(&random_random_obj)},
    {QN_ROM_QSTR(QN_QSTR_uniform), QN_ROM_PTR(&random_uniform_obj)},
    {QN_ROM_QSTR(QN_QSTR_choice), QN_ROM_PTR(&random_choice_obj)},
    {QN_ROM_QSTR(QN_QSTR_shuffle), QN_ROM_PTR(&random_shuffle_obj)},
};
QN_DEFINE_MODULE(qn_module_random, random_module_globals_table);
