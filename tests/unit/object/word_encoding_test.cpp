// The object word: every form, its boundaries, the float packing's worked values, and that every
// word decodes to exactly one form.
#include <math.h>
#include "object_fixture.h"

namespace {

// Checks the 32-bit object word from both sides: known values are encoded and compared bit for
// bit, then decoded again, and sweeps over raw words and float bit patterns look for overlaps
// between the forms. The bit casts here let floats be compared by pattern, which tells -0.0 from
// 0.0. Only the last test needs an interpreter, since it also creates heap and interned strings.
uint32_t bits_of(float f) { return __builtin_bit_cast(uint32_t, f); }
float float_of(uint32_t b) { return __builtin_bit_cast(float, b); }

TEST(WordEncoding, SmallIntsCoverThirtyOneBits) {
    struct { qn_int_t v; qn_obj_t word; } cases[] = {
        {0, 0x1}, {1, 0x3}, {-1, 0xffffffff}, {0x3fffffff, 0x7fffffff}, {-0x40000000, 0x80000001},
    };
    for (auto c : cases) {
        // The word is twice the value plus 1, modulo 2^32: -0x40000000 doubles to 0x80000000 and
        // becomes 0x80000001.
        EXPECT_EQ(QN_OBJ_NEW_SMALL_INT(c.v), c.word) << c.v;
        EXPECT_TRUE(qn_obj_is_small_int(c.word));
        EXPECT_EQ(QN_OBJ_SMALL_INT_VALUE(c.word), c.v);
    }
    EXPECT_TRUE(QN_SMALL_INT_FITS(0x3fffffff));
    EXPECT_FALSE(QN_SMALL_INT_FITS(0x40000000));
    EXPECT_TRUE(QN_SMALL_INT_FITS(-0x40000000));
    EXPECT_FALSE(QN_SMALL_INT_FITS(-0x40000001));
    // Cut to 32 bits this value would be 0 and seem to fit.
    EXPECT_FALSE(QN_SMALL_INT_FITS(0x100000000LL));  // 64-bit intermediate results are checked too
}

TEST(WordEncoding, InternedStringsAndImmediates) {
    EXPECT_EQ(QN_OBJ_NEW_QSTR(1), 0x16u);
    EXPECT_EQ(QN_OBJ_NEW_QSTR(0x7ffff), 0x7ffff6u);  // the largest qstr number that fits
    EXPECT_TRUE(qn_obj_is_qstr(0x7ffff6u));
    EXPECT_EQ(QN_OBJ_QSTR_VALUE(0x7ffff6u), 0x7ffffu);
    EXPECT_EQ(qn_const_none, 0x0eu);
    EXPECT_EQ(qn_const_false, 0x1eu);
    EXPECT_EQ(qn_const_true, 0x3eu);
    // Immediates share the low three bits 110 with interned strings; bit 3 separates them, as in
    // 0x1e against 0x16.
    for (qn_obj_t w : {qn_const_none, qn_const_false, qn_const_true}) {
        EXPECT_TRUE(qn_obj_is_immediate_obj(w));
        EXPECT_FALSE(qn_obj_is_qstr(w));
        EXPECT_FALSE(qn_obj_is_float(w));
    }
    EXPECT_EQ(QN_OBJ_IMMEDIATE_OBJ_VALUE(qn_const_true), 3u);
}

TEST(WordEncoding, FloatWorkedValues) {
    struct { float f; qn_obj_t word; uint32_t back; } cases[] = {
        {1.0f, 0xc0000002, 0x3f800000},
        {0.0f, 0x80800002, 0x00000000},
        {-0.0f, 0x00800002, 0x80000000},
        {2.5f, 0xc0a00002, 0x40200000},
        {INFINITY, 0x00000002, 0x7f800000},
        {-INFINITY, 0x80000002, 0xff800000},
        {float_of(0x3f8ccccd), 0xc00cccce, 0x3f8ccccf},  // 1.1 loses its two low mantissa bits
        {float_of(0x00000001), 0x80800002, 0x00000000},  // the smallest subnormal becomes 0.0
    };
    for (auto c : cases) {
        // Packing adds 0x80800000 modulo 2^32, clears the two low bits and sets them to 10. For
        // 2.5, 0x40200000 becomes 0xc0a00000, then 0xc0a00002.
        qn_obj_t w = qn_obj_new_float(c.f);
        EXPECT_EQ(w, c.word) << c.f;
        EXPECT_TRUE(qn_obj_is_float(w));
        EXPECT_EQ(bits_of(qn_obj_float_get(w)), c.back) << c.f;
    }
}

TEST(WordEncoding, EveryNanIsTheCanonicalWord) {
    // A NaN with mantissa bit 2 set would otherwise pack into the interned-string space.
    for (uint32_t b : {0x7fc00000u, 0x7f800004u, 0xffffffffu, 0x7f800001u}) {
        qn_obj_t w = qn_obj_new_float(float_of(b));
        // Without this rule 0x7f800004 would pack to 0x6, an interned string's word, and
        // 0x7f800001 to 0x2, which is infinity.
        EXPECT_EQ(w, 0x00400002u) << std::hex << b;
        EXPECT_TRUE(qn_obj_is_float(w));
        EXPECT_TRUE(isnan(qn_obj_float_get(w)));
    }
}

TEST(WordEncoding, EveryWordHasExactlyOneForm) {
    auto check = [](qn_obj_t w) {
        // A sum of 0 would be a word nobody claims, 2 or more an ambiguous one.
        int forms = qn_obj_is_small_int(w) + qn_obj_is_obj(w) + qn_obj_is_qstr(w) + qn_obj_is_immediate_obj(w) +
                    qn_obj_is_float(w);
        EXPECT_EQ(forms, 1) << std::hex << w;
    };
    // The counter is 64 bits wide because a 32-bit one would wrap and never end the loop. The step
    // adds 3 to the low hex digit, so all sixteen tag patterns occur.
    for (uint64_t w = 0; w <= 0xffffffffu; w += 0x10003) {
        check((qn_obj_t)w);
    }
    // Words picked at the borders: 0x7ffffe is the last with its top nine bits clear, while
    // 0x800006 has the low bits of an interned string but lies above that range.
    for (qn_obj_t w : {0x0u, 0x4u, 0x6u, 0xeu, 0x2u, 0xau, 0x7ffffeu, 0x800006u, 0x80000006u, 0xfffffffeu}) {
        check(w);
    }
    // Packing never produces a word of another form, for any finite float class.
    for (uint32_t b = 0; b < 0xff800000u; b += 0x7fff1) {
        EXPECT_TRUE(qn_obj_is_float(qn_obj_new_float(float_of(b)))) << std::hex << b;
    }
}

TEST_F(ObjectTest, TypeOfEachForm) {
    EXPECT_EQ(qn_obj_get_type(I(5)), &qn_type_int);
    EXPECT_EQ(qn_obj_get_type(Q("abc")), &qn_type_str);
    EXPECT_EQ(qn_obj_get_type(QN_OBJ_NEW_QSTR(QN_QSTR_int)), &qn_type_str);  // bit 4 set
    EXPECT_EQ(qn_obj_get_type(qn_const_none), &qn_type_NoneType);
    EXPECT_EQ(qn_obj_get_type(qn_const_false), &qn_type_bool);
    EXPECT_EQ(qn_obj_get_type(qn_const_true), &qn_type_bool);
    EXPECT_EQ(qn_obj_get_type(F(2.5f)), &qn_type_float);
    EXPECT_EQ(qn_obj_get_type(qn_obj_new_float(INFINITY)), &qn_type_float);
    EXPECT_EQ(qn_obj_get_type(S("x")), &qn_type_str);
    EXPECT_EQ(qn_obj_get_type(QN_OBJ_FROM_PTR(&qn_type_int)), &qn_type_type);
    EXPECT_STREQ(qn_obj_get_type_str(qn_const_none), "NoneType");
}

}  // namespace
