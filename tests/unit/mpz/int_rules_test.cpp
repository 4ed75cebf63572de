// The integer rules that a reference comparison cannot show: the small-int fast paths promote at their
// range edges, results have one form, errors and their messages, conversions to and from floats, the
// extra operand cases, formatting options, and the int methods' argument handling.
#include <math.h>
#include "mpz_fixture.h"

namespace {

// Checks the interpreter's integer arithmetic and conversions at the edges where values change
// form. Operands are built as small ints, or as heap integers by parsing decimal text through the
// int type, then sent through the runtime's operator, method and conversion entry points. A result
// is checked in one of two ways: by its printed text, which works for a value of any size, or by
// comparing object words directly, which for an integer passes only when the result is back in
// small form. Expected failures are caught and matched by exception type and, mostly, message. The
// tests share no mutable state, so their order does not matter.
qn_obj_t big(const char *text) { return N(text); }
// Takes the length explicitly because test data such as "\x01\x00" contains zero bytes, where
// strlen would stop too early.
qn_obj_t BL(const char *data, size_t len) { return qn_obj_new_bytes((const byte *)data, len); }

// The printed text alone is not enough here: a heap integer holding 5 prints like the small int 5.
// The form_fault check is what catches a result left in the wrong form.
TEST_F(IntTest, FastPathsPromoteAtTheSmallIntEdges) {
    // The range is lopsided: min is -2**30 but max is 2**30 - 1. Negating min therefore gives
    // 1073741824, one past max, which is why min appears with so many operators below.
    const qn_int_t min = QN_SMALL_INT_MIN, max = QN_SMALL_INT_MAX;
    // Both operands are small in these rows, so the fast path has to notice for itself that a
    // result no longer fits. 46341 is the smallest base whose square passes a signed 32-bit word:
    // 46340 squared is 2147395600, 46341 squared is 2147488281, and the limit is 2147483647.
    struct { qn_binary_op_t op; qn_int_t a, b; const char *result; } cases[] = {
        {QN_BINARY_OP_LSHIFT, -1, 31, "-2147483648"},  // once encoded as a small-int word that wrapped
        {QN_BINARY_OP_LSHIFT, -2, 30, "-2147483648"},
        {QN_BINARY_OP_LSHIFT, 1, 30, "1073741824"},
        {QN_BINARY_OP_LSHIFT, -1, 30, "-1073741824"},
        {QN_BINARY_OP_LSHIFT, max, 1, "2147483646"},
        {QN_BINARY_OP_LSHIFT, 3, 100, "3802951800684688204490109616128"},
        {QN_BINARY_OP_FLOOR_DIVIDE, min, -1, "1073741824"},
        {QN_BINARY_OP_DIVMOD, min, -1, "(1073741824, 0)"},
        {QN_BINARY_OP_MULTIPLY, min, -1, "1073741824"},
        {QN_BINARY_OP_MULTIPLY, min, min, "1152921504606846976"},
        {QN_BINARY_OP_INPLACE_MULTIPLY, max, max, "1152921502459363329"},
        {QN_BINARY_OP_ADD, max, 1, "1073741824"},
        {QN_BINARY_OP_SUBTRACT, min, 1, "-1073741825"},
        {QN_BINARY_OP_SUBTRACT, 0, min, "1073741824"},
        {QN_BINARY_OP_POWER, -2, 31, "-2147483648"},
        {QN_BINARY_OP_POWER, 2, 30, "1073741824"},
        {QN_BINARY_OP_POWER, -2, 30, "1073741824"},
        {QN_BINARY_OP_POWER, 46341, 2, "2147488281"},
        {QN_BINARY_OP_POWER, 3, 40, "12157665459056928801"},
        {QN_BINARY_OP_REVERSE_SUBTRACT, 1, min, "-1073741825"},  // min - 1, asked of the right operand
    };
    for (auto c : cases) {
        qn_obj_t r = qn_binary_op(c.op, I(c.a), I(c.b));
        EXPECT_EQ(repr(r), c.result) << c.op << " " << c.a << " " << c.b;
        // DIVMOD returns a tuple, and form_fault walks into it, so quotient and remainder are both
        // checked.
        EXPECT_EQ(form_fault(r), "") << c.op << " " << c.a << " " << c.b;
    }
    // Negating or taking the absolute value of min leaves the small range. Inverting it does not:
    // ~(-2**30) is 2**30 - 1, exactly max, so that result has to remain small.
    struct { qn_unary_op_t op; qn_int_t a; const char *result; } unary[] = {
        {QN_UNARY_OP_NEGATIVE, min, "1073741824"}, {QN_UNARY_OP_ABS, min, "1073741824"},
        {QN_UNARY_OP_INVERT, min, "1073741823"}, {QN_UNARY_OP_NEGATIVE, max, "-1073741823"},
    };
    for (auto c : unary) {
        qn_obj_t r = qn_unary_op(c.op, I(c.a));
        EXPECT_EQ(repr(r), c.result) << c.op;
        EXPECT_EQ(form_fault(r), "");
    }
    // Results that fit stay in the word.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LSHIFT, I(-1), I(30)), I(min));
    // The next three start from heap integers and land on 0, min and max. Comparing with the small
    // int's word fails if the result stays a heap object, even one with the right value.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_SUBTRACT, big("2147483648"), big("2147483648")), I(0));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_NEGATIVE, big("1073741824")), I(min));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_SUBTRACT, qn_binary_op(QN_BINARY_OP_POWER, I(2), I(30)), I(1)), I(max));
}

// The quotient rounds towards minus infinity and the remainder takes the divisor's sign, so a ==
// quo * b + rem holds. For -1099511627776 by 3, truncation would give -366503875925 remainder -1;
// flooring moves the quotient down one and adds 3 to the remainder, giving -366503875926 and 2. An
// exact division, as in the sixth row, must not be adjusted.
TEST_F(IntTest, FloorDivisionOfMixedSignsRoundsDown) {
    struct { const char *a, *b, *quo, *rem; } cases[] = {
        {"-1", "1099511627776", "-1", "1099511627775"},
        {"1", "-1099511627776", "-1", "-1099511627775"},
        {"-1099511627776", "3", "-366503875926", "2"},
        {"1099511627776", "-3", "-366503875926", "-2"},
        {"-1099511627776", "-3", "366503875925", "-1"},
        {"-1099511627776", "1099511627776", "-1", "0"},
        {"-340282366920938463463374607431768211456", "18446744073709551617", "-18446744073709551616", "18446744073709551616"},
    };
    for (auto c : cases) {
        EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, big(c.a), big(c.b))), c.quo) << c.a << " // " << c.b;
        EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MODULO, big(c.a), big(c.b))), c.rem) << c.a << " % " << c.b;
        // DIVMOD has to agree with the two separate operators on the same operands.
        EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_DIVMOD, big(c.a), big(c.b))),
                  std::string("(") + c.quo + ", " + c.rem + ")");
    }
}

// The sign is ignored and zero has no bits. -18446744073709551616 is -2**64, whose magnitude is a
// one followed by 64 zeros, hence 65.
TEST_F(IntTest, BitLengthCountsTheMagnitude) {
    struct { qn_obj_t v; qn_int_t bits; } cases[] = {
        {I(QN_SMALL_INT_MIN), 31},  // -2**30: the same 31 bits as 2**30
        {big("1073741824"), 31}, {I(0), 0}, {I(-1), 1}, {I(QN_SMALL_INT_MAX), 30},
        {big("-18446744073709551616"), 65},
    };
    for (auto c : cases) {
        EXPECT_EQ(call_method(c.v, QN_QSTR_bit_length, {}), I(c.bits)) << repr(c.v);
    }
}

TEST_F(IntTest, ShiftsRoundTowardsMinusInfinityAndCheckTheirCount) {
    // Half of -1099511627777 is -549755813888.5, which rounds down to -549755813889. Shifting out
    // all the bits therefore ends at -1 for a negative value and at 0 for a positive one.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_RSHIFT, big("-1099511627777"), I(1))), "-549755813889");
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_RSHIFT, big("-1099511627776"), I(1000)), I(-1));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_RSHIFT, big("1099511627776"), I(1000)), I(0));
    EXPECT_RAISES("ValueError: negative shift count", qn_binary_op(QN_BINARY_OP_LSHIFT, big("1099511627776"), I(-1)));
    // This count is negative and also too large for a machine word. The expected message shows
    // that the sign is tested before the count is narrowed.
    EXPECT_RAISES("ValueError: negative shift count", qn_binary_op(QN_BINARY_OP_RSHIFT, I(5), big("-1099511627776")));
    EXPECT_RAISES("OverflowError: overflow converting long int to machine word",
                  qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), big("1099511627776")));
    // A count that fits a word but not the heap is a MemoryError, not a huge allocation size wrapping.
    EXPECT_EQ(std::string(qn_obj_get_type_str(catch_raise([] {
                  // 2**31 - 1 bits would need about 256 MiB, against the fixture's 256 KiB heap.
                  qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), big("2147483647"));
              }))),
              "MemoryError");
}

TEST_F(IntTest, DivisionByZeroAndFloatResults) {
    qn_obj_t b40 = big("1099511627776");
    for (qn_binary_op_t op : {QN_BINARY_OP_FLOOR_DIVIDE, QN_BINARY_OP_MODULO, QN_BINARY_OP_DIVMOD,
                              QN_BINARY_OP_TRUE_DIVIDE, QN_BINARY_OP_INPLACE_MODULO}) {
        EXPECT_RAISES("ZeroDivisionError: division by zero", qn_binary_op(op, b40, I(0))) << op;
    }
    // Zero to a negative power is a division by zero, also when the exponent is a heap integer.
    EXPECT_RAISES("ZeroDivisionError: division by zero", qn_binary_op(QN_BINARY_OP_POWER, I(0), big("-1099511627776")));
    // A negative exponent makes the result a float. 2**-40 is a power of two, so the float holds
    // it exactly.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_POWER, b40, I(-1)), F(1.0f / 1099511627776.0f));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, b40, big("274877906944")), F(4.0f));
    // Operands beyond float range are scaled together: 10**40 / 10**39 is 10.0, not inf / inf.
    qn_obj_t e40 = qn_binary_op(QN_BINARY_OP_POWER, I(10), I(40));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, e40, qn_binary_op(QN_BINARY_OP_POWER, I(10), I(39))), F(10.0f));
    // -1e-40 lies below the smallest normal float, about 1.18e-38, but is still representable as a
    // subnormal. Converting 10**40 to float first would give infinity, and the quotient would
    // collapse to zero.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, I(-1), e40), F(-1e-40f));
    // Here the true quotient, about 3.3e39, is itself beyond the float maximum of about 3.4e38, so
    // the result is infinity and not an exception.
    EXPECT_TRUE(isinf(qn_obj_float_get(qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, e40, I(3)))));
}

TEST_F(IntTest, FloatsMeetBigIntegers) {
    qn_obj_t b40 = big("1099511627776");
    // 2**40 is exact as a float, so equality must hold whichever operand comes first.
    EXPECT_TRUE(qn_obj_equal(b40, F(1099511627776.0f)));
    EXPECT_TRUE(qn_obj_equal(F(1099511627776.0f), b40));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, b40, F(1e13f)), qn_const_true);
    // Floats near 2**40 are 131072 apart, so the added half is rounded away on both sides of the
    // comparison.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_ADD, F(0.5f), b40), F(1099511627776.5f));
    EXPECT_EQ(qn_obj_get_float(big("-18446744073709551616")), -18446744073709551616.0f);

    auto to_int = [](qn_obj_t f) { return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_int), 1, 0, &f); };
    // Conversion drops the fraction towards zero, unlike floor division: -2.9 becomes -2, not -3.
    EXPECT_EQ(to_int(F(2.9f)), I(2));
    EXPECT_EQ(to_int(F(-2.9f)), I(-2));
    EXPECT_EQ(to_int(F(-1073741824.0f)), I(QN_SMALL_INT_MIN));
    EXPECT_EQ(repr(to_int(F(ldexpf(1.5f, 100)))), "1901475900342344102245054808064");  // exactly the float's value
    EXPECT_EQ(repr(to_int(F(ldexpf(-1.5f, 127)))), "-255211775190703847597530955573826158592");
    // Floats just above 2**30 in magnitude are 128 apart, so this value, -(2**30 + 2048), is exact
    // and lies outside the small range.
    EXPECT_EQ(repr(to_int(F(-1073743872.0f))), "-1073743872");
    EXPECT_RAISES("ValueError: can't convert NaN to int", to_int(qn_obj_new_float(NAN)));
    EXPECT_RAISES("OverflowError: can't convert inf to int", to_int(F(-INFINITY)));
}

// The sign is put back after the low word is taken: 1099511627781 is 2**40 + 5 and hashes to 5,
// its negative to -5. For 1073741824 the low word 0x40000000 is one past the small range, and its
// low 31 bits read as a signed number give -0x40000000.
TEST_F(IntTest, HashIsTheLowWordOfTheMagnitude) {
    struct { const char *v; qn_int_t hash; } cases[] = {
        {"1099511627776", 0}, {"1099511627781", 5}, {"-1099511627781", -5}, {"1073741824", -0x40000000},
    };
    for (auto c : cases) {
        EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, big(c.v)), I(c.hash)) << c.v;
    }
}

// Repeating a sequence works with the count on either side, in-place multiply included, and a bool
// counts as 1 next to a heap integer.
TEST_F(IntTest, ExtraOperandCases) {
    qn_obj_t items[1] = {I(1)};
    qn_obj_t one = qn_obj_new_list(1, items);
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, I(3), one)), "[1, 1, 1]");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, one, I(3))), "[1, 1, 1]");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, I(2), Q("ab"))), "'abab'");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_INPLACE_MULTIPLY, I(2), qn_obj_new_tuple(1, items))), "(1, 1)");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_ADD, big("1099511627776"), qn_const_true)), "1099511627777");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_SUBTRACT, qn_const_true, big("1099511627776"))), "-1099511627775");
    // The message names the operand types in source order, so swapping the operands must swap the
    // names.
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'int', 'list'",
                  qn_binary_op(QN_BINARY_OP_ADD, big("1099511627776"), one));
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'list', 'int'",
                  qn_binary_op(QN_BINARY_OP_ADD, one, big("1099511627776")));
}

// The checked conversion accepts exactly -2**31 to 2**31 - 1 and raises one step outside. The
// truncating one keeps the low 32 bits instead: 2**40 + 5 gives 5, and -(2**40 + 1) gives -1.
TEST_F(IntTest, MachineWordConversions) {
    EXPECT_EQ(qn_obj_get_int(big("2147483647")), 2147483647);
    EXPECT_EQ(qn_obj_get_int(big("-2147483648")), (qn_int_t)-2147483648LL);
    EXPECT_RAISES("OverflowError: overflow converting long int to machine word", qn_obj_get_int(big("2147483648")));
    EXPECT_RAISES("OverflowError: overflow converting long int to machine word", qn_obj_get_int(big("-2147483649")));
    EXPECT_EQ(qn_obj_get_int_truncated(big("1099511627781")), 5);
    EXPECT_EQ(qn_obj_get_int_truncated(big("-1099511627777")), -1);
    EXPECT_EQ(qn_obj_int_sign(big("-1099511627777")), -1);
    EXPECT_EQ(qn_obj_int_sign(I(0)), 0);
    EXPECT_EQ(repr(qn_obj_new_int_from_ull(18446744073709551615ull)), "18446744073709551615");
    // The lowest long long is written as a subtraction because 9223372036854775808 does not fit
    // the type as a literal.
    EXPECT_EQ(repr(qn_obj_new_int_from_ll(-9223372036854775807ll - 1)), "-9223372036854775808");
    // The top bit is set, so reading this as a signed word would give -2147483648.
    EXPECT_EQ(repr(qn_obj_new_int_from_uint(0x80000000u)), "2147483648");
}

// A native type whose int conversion answers a value chosen by the test (as a class with __int__ does).
struct int_probe_t {
    // Comes first, so a pointer to the probe is also a pointer to its object header.
    qn_obj_base_t base;
    // Filled in by the test after allocation and before int() is called on the probe.
    qn_obj_t answer;
};
// Only the int conversion query gets the stored answer; for other operators QN_OBJ_NULL means
// there is none.
qn_obj_t int_probe_unary(qn_unary_op_t op, qn_obj_t o) {
    return op == QN_UNARY_OP_INT_MAYBE ? ((int_probe_t *)QN_OBJ_TO_PTR(o))->answer : QN_OBJ_NULL;
}

}  // namespace

QN_DEFINE_CONST_OBJ_TYPE(int_probe_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, unary_op, int_probe_unary);

namespace {

// The answers lie outside the small range, the first by just one, so int() has to pass the heap
// integer through without narrowing it.
TEST_F(IntTest, IntOfAnObjectKeepsItsBigAnswer) {
    for (const char *v : {"1073741824", "-1099511627776"}) {
        int_probe_t *p = qn_obj_malloc(int_probe_t, &int_probe_type);
        p->answer = big(v);
        qn_obj_t arg = QN_OBJ_FROM_PTR(p);
        EXPECT_EQ(repr(qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_int), 1, 0, &arg)), v);
    }
    qn_obj_t none = qn_const_none;
    EXPECT_RAISES("TypeError: can't convert NoneType to int", qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_int), 1, 0, &none));
}

TEST_F(IntTest, TextInAndOut) {
    // Literals longer than a word, with signs, prefixes, underscores and surrounding space.
    EXPECT_EQ(repr(N(" -0x_ffff_ffff_ffff_ffff ", 0)), "-18446744073709551615");
    EXPECT_EQ(repr(N("1_000_000_000_000_000")), "1000000000000000");
    // Base 0 lets the prefix choose the base; seventy one bits are 2**70 - 1. The temporary string
    // is acceptable because this text is valid and does not raise.
    EXPECT_EQ(repr(N(("0b" + std::string(70, '1')).c_str(), 0)), "1180591620717411303423");
    // The bad character follows 21 good digits, so the error must still be found after the value
    // has outgrown a word.
    EXPECT_RAISES("ValueError: invalid syntax for integer with base 10", N("123456789012345678901x"));
    EXPECT_RAISES("ValueError: invalid syntax for integer with base 10", N("123456789012345678901__2"));
    EXPECT_RAISES("ValueError: invalid syntax for integer with base 16", N("0xfffffffffffffffffffg", 16));

    // The parser's entry: digits up to the first non-digit, underscores skipped, position reported.
    const char *text = "1_000_000_000_000+1";
    const char *p = text;
    // The sign comes from the true argument, not from the text, so unsigned digits give a negative
    // result.
    EXPECT_EQ(repr(qn_obj_new_int_from_str_len(&p, strlen(text), true, 10)), "-1000000000000");
    // Thirteen digits and four underscores were consumed, leaving p on the '+'.
    EXPECT_EQ(p - text, 17);

    // Separators go between groups of three digits in base 10 and four in base 16, and a comma of
    // 0 means none. 999 and 1000 sit either side of the first separator.
    struct { const char *v; int base; const char *prefix; char base_char, comma; const char *text; } cases[] = {
        {"1099511627776", 10, "", 'a', ',', "1,099,511,627,776"},
        {"1099511627776", 16, "0x", 'a', '_', "0x100_0000_0000"},
        {"-1099511627775", 16, "0X", 'A', 0, "-0XFFFFFFFFFF"},
        {"-5", 2, "0b", 'a', 0, "-0b101"},
        {"0", 8, "0o", 'a', 0, "0o0"},
        {"999", 10, "", 'a', ',', "999"},
        {"1000", 10, "", 'a', ',', "1,000"},
    };
    for (auto c : cases) {
        // Four bytes are too few for most of these texts, which forces the formatter to replace
        // buf and update size.
        char small[4];
        char *buf = small;
        size_t size = sizeof(small), len;
        char *out = qn_obj_int_formatted(&buf, &size, &len, big(c.v), c.base, c.prefix, c.base_char, c.comma);
        EXPECT_EQ(std::string(out, len), c.text);
        EXPECT_LT(len, size);  // a too-small buffer was replaced by one that holds the text
    }
}

TEST_F(IntTest, ToBytesAndFromBytesRules) {
    EXPECT_EQ(repr(call_method(I(255), QN_QSTR_to_bytes, {I(1), Q("little")})), "b'\\xff'");
    EXPECT_EQ(repr(call_method(I(1), QN_QSTR_to_bytes, {})), "b'\\x01'");  // length 1, big-endian
    EXPECT_EQ(repr(call_method(I(258), QN_QSTR_to_bytes, {I(2), I(0)})), "b'\\x01\\x02'");  // not 'little': big
    // -128 is the lowest value one signed byte can hold. 128 fits an unsigned byte but passes the
    // signed maximum of 127, so it overflows below.
    EXPECT_EQ(repr(call_method(I(-128), QN_QSTR_to_bytes, {I(1), Q("big")}, {QN_OBJ_NEW_QSTR(QN_QSTR_signed), qn_const_true})),
              "b'\\x80'");
    EXPECT_RAISES("OverflowError: value would overflow a 1 byte buffer", call_method(I(256), QN_QSTR_to_bytes, {I(1), Q("big")}));
    EXPECT_RAISES("OverflowError: value would overflow a 1 byte buffer",
                  call_method(I(128), QN_QSTR_to_bytes, {I(1), Q("big")}, {QN_OBJ_NEW_QSTR(QN_QSTR_signed), qn_const_true}));
    EXPECT_RAISES("OverflowError: can't convert negative int to unsigned", call_method(I(-1), QN_QSTR_to_bytes, {I(1), Q("big")}));
    qn_obj_t no_message = catch_raise([] { call_method(I(1), QN_QSTR_to_bytes, {I(-1)}); });
    EXPECT_EQ(std::string(qn_obj_get_type_str(no_message)), "ValueError");
    // A negative length raises ValueError without arguments, so the type and the empty argument
    // list are checked separately.
    EXPECT_EQ(qn_obj_exception_get_native(no_message)->args->len, 0u);
    EXPECT_RAISES("TypeError: unexpected keyword argument 'order'",
                  call_method(I(1), QN_QSTR_to_bytes, {}, {Q("order"), Q("big")}));
    // The length is already given by position, so the keyword is rejected and does not override
    // it.
    EXPECT_RAISES("TypeError: unexpected keyword argument 'length'",
                  call_method(I(1), QN_QSTR_to_bytes, {I(1)}, {QN_OBJ_NEW_QSTR(QN_QSTR_length), I(2)}));
    EXPECT_RAISES("TypeError: extra positional arguments given",
                  call_method(I(1), QN_QSTR_to_bytes, {I(1), Q("big"), qn_const_true}));

    qn_obj_t int_type = QN_OBJ_FROM_PTR(&qn_type_int);
    EXPECT_EQ(call_method(int_type, QN_QSTR_from_bytes, {BL("\x01\x00", 2), Q("little")}), I(1));
    // Without a byte order the first byte is the most significant: 01 00 is 256 here but 1 as
    // little-endian above.
    EXPECT_EQ(call_method(int_type, QN_QSTR_from_bytes, {BL("\x01\x00", 2)}), I(256));
    EXPECT_EQ(repr(call_method(int_type, QN_QSTR_from_bytes, {BL("\x40\x00\x00\x00", 4), Q("big")})), "1073741824");
    EXPECT_RAISES("NotImplementedError: signed=True",
                  call_method(int_type, QN_QSTR_from_bytes, {B("\x01"), Q("big")}, {QN_OBJ_NEW_QSTR(QN_QSTR_signed), qn_const_true}));
    EXPECT_RAISES("ValueError: Invalid byteorder", call_method(int_type, QN_QSTR_from_bytes, {B("\x01"), Q("middle")}));
    EXPECT_RAISES("TypeError: object with buffer protocol required", call_method(int_type, QN_QSTR_from_bytes, {I(1)}));
}

TEST_F(IntTest, ModularPower) {
    EXPECT_EQ(repr(qn_obj_int_pow3(I(3), I(200), big("2305843009213693951"))), "424410663027747676");
    EXPECT_EQ(repr(qn_obj_int_pow3(big("-1099511627777"), big("18446744073709551617"), big("-340282366920938463463374607431768211507"))),
              "-302413526765646645352596668167423890837");
    // 3**2 is 9, and 9 modulo -5 is -1, because 9 == -2 * -5 - 1.
    EXPECT_EQ(qn_obj_int_pow3(I(3), I(2), I(-5)), I(-1));  // the result takes the modulus's sign
    EXPECT_EQ(qn_obj_int_pow3(I(-3), I(3), I(5)), I(3));
    // Anything modulo 1 is 0, including the 1 that a zero exponent gives.
    EXPECT_EQ(qn_obj_int_pow3(I(7), I(0), I(1)), I(0));
    EXPECT_EQ(qn_obj_int_pow3(qn_const_true, I(5), I(3)), I(1));
    EXPECT_RAISES("ValueError: pow() 3rd argument cannot be 0", qn_obj_int_pow3(I(3), I(2), I(0)));
    // A negative exponent works on the modular inverse.
    EXPECT_EQ(qn_obj_int_pow3(I(3), I(-2), I(5)), I(4));
    EXPECT_EQ(repr(qn_obj_int_pow3(big("12345678901234567890"), I(-1), big("1000000000000000000039"))),
              "976809297268556441915");
    // The inverse of 3 modulo 7 is 5; moved into the range of the negative modulus it becomes -2.
    EXPECT_EQ(qn_obj_int_pow3(I(3), I(-1), I(-7)), I(-2));
    EXPECT_EQ(qn_obj_int_pow3(I(5), I(-1), I(1)), I(0));
    // 2 and 4 share the factor 2, so no multiple of 2 leaves remainder 1 modulo 4.
    EXPECT_RAISES("ValueError: base is not invertible for the given modulus", qn_obj_int_pow3(I(2), I(-1), I(4)));
    EXPECT_RAISES("TypeError: pow() with 3 arguments requires integers", qn_obj_int_pow3(I(3), F(2.0f), I(5)));
}

}  // namespace
