// float: parsing bit for bit against the host's Python, floor division/modulo signs, power errors, hash
// consistent with int, round, as_integer_ratio and comparisons with ints.
#include <cmath>
#include "py/objfloat.h"
#include "strtypes_fixture.h"

namespace {
// Python code that rounds the host's double to what a float object here is expected to hold: a
// single whose two lowest bits are replaced by a copy of the two above them. For 0.1 the single
// 3dcccccd becomes 3dcccccf, while 1.5 (3fc00000) is unchanged. Packing a double too large for a
// single raises OverflowError, which is turned into a signed infinity; nan passes through because
// it has no meaningful low bits to compare.
const char *BITS_PRELUDE = R"(
inf = float('inf')
def w(x):
    if x != x:
        return x
    try:
        b = struct.unpack('<I', struct.pack('<f', x))[0]
    except OverflowError:
        return inf if x > 0 else -inf
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack('<f', struct.pack('<I', b))[0]
def bits(x):
    return '%08x' % struct.unpack('<I', struct.pack('<f', w(x)))[0]
)";

// Produces the same text as Python's repr of bits(), quotes included, so the two strings compare
// directly. Working on the bit pattern tells -0 from 0 and exposes a difference in the last place
// that printing could hide.
std::string word_bits(qn_obj_t o) {
    char buf[16];
    snprintf(buf, sizeof(buf), "'%08x'", __builtin_bit_cast(uint32_t, qn_obj_float_get(o)));
    return buf;
}

// The argument array lives only as long as the call expression, which is enough for a direct call.
qn_obj_t call_type(const qn_obj_type_t *t, std::initializer_list<qn_obj_t> args) {
    return qn_call_function_n_kw(QN_OBJ_FROM_PTR(t), args.size(), 0, args.begin());
}
}  // namespace

TEST_F(StrTypesTest, FloatParsingMatchesPython) {
    // Backslashes are doubled so that the escapes reach Python as source text. The rows probe
    // where underscores may stand (between digits only), incomplete exponents, overflow such as
    // 1e39, values too small for a single such as 1e-46, and a long digit string brought back into
    // range by its exponent.
    const char *texts[] = {"1.5",     "  -2.25\\n", "1_000.5", "1__0",   "_1",       "1_",       "1_.5",   "1._5",
                           "1e1_0",   "1e_1",       ".5",      "5.",     ".",        "e5",       "1e",     "1e+",
                           "+1.5E-3", "inf",        "-Infinity", "nAn",  "infinit",  "0x10",     "1.5j",   "",
                           "  ",      "3.4e38",     "1e39",    "1e-46",  "-0",       "0.1",      "1e-45",  "123456789",
                           "+-1",     "1 2",        "\\t7\\r", "0000.000", "1" "00000000000000000000000000000000000000000e-40"};
    std::vector<std::string> exprs;
    for (const char *t : texts) {
        exprs.push_back(std::string("bits(float('") + t + "'))");
    }
    std::vector<std::string> expected = python_results(exprs, BITS_PRELUDE);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        std::string quoted = std::string("'") + texts[i] + "'";
        // The runtime must parse the real control characters, not a backslash and a letter.
        // Reading the quoted text as a literal gives it the same characters Python sees.
        std::string text = str(literal(quoted.c_str()));  // the escapes as Python reads them
        qn_obj_t result = QN_NULL_OBJ;
        qn_obj_t exc = catch_raise([&] { result = call_type(&qn_type_float, {S(text.data(), text.size())}); });
        // A raise is reduced to '!' and the type name, so these rows compare the kind of error and
        // not its message.
        std::string got = exc != QN_NULL_OBJ ? std::string("!") + qn_obj_get_type_str(exc) : word_bits(result);
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
    // Other sources: bytes text, ints (small and big), bool.
    EXPECT_EQ(repr(call_type(&qn_type_float, {B(" 2.5 ")})), "2.5");
    EXPECT_EQ(repr(call_type(&qn_type_float, {I(-7)})), "-7.0");
    // The printed digits differ from 2**40 = 1099511627776 yet lead back to it. Neighbouring
    // singles are 131072 apart there, 1099512000000 lies about 2.84 steps above and rounds to 3,
    // and w() then clears those two low bits.
    EXPECT_EQ(repr(call_type(&qn_type_float, {qn_obj_new_int_from_ll(1LL << 40)})), "1099512000000.0");
    EXPECT_EQ(repr(call_type(&qn_type_float, {qn_const_true})), "1.0");
    EXPECT_RAISES("TypeError: can't convert list to float", call_type(&qn_type_float, {qn_obj_new_list(0, nullptr)}));
}

TEST_F(StrTypesTest, FloorDivisionModuloAndPowerFollowPython) {
    // The operands are exactly representable in a single, so Python's double results print the
    // same as ours. The quotient rounds down and the remainder takes the divisor's sign: -7.5 by 2
    // gives -4.0 and 0.5, 7.5 by -2 gives -4.0 and -0.5. Infinite divisors and a zero divisor are
    // included.
    const char *pairs[][2] = {{"7.5", "2"},   {"-7.5", "2"}, {"7.5", "-2"}, {"-7.5", "-2"}, {"0.0", "-3"},
                              {"-0.0", "3"},  {"6", "3"},    {"-6", "3"},   {"5", "inf"},   {"-5", "inf"},
                              {"5", "-inf"},  {"2.5", "0.5"}, {"1", "0"},   {"-1.25", "0.25"}};
    const char *ops[] = {"//", "%", "divmod"};
    std::vector<std::string> exprs;
    for (auto &p : pairs) {
        for (const char *op : ops) {
            // divmod is a function call while the other two are infix operators, hence the two
            // text forms.
            exprs.push_back(std::string(op) == "divmod" ? std::string("divmod(w(") + p[0] + "), w(" + p[1] + "))"
                                                        : std::string("w(") + p[0] + ") " + op + " w(" + p[1] + ")");
        }
    }
    std::vector<std::string> expected = python_results(exprs, BITS_PRELUDE);
    ASSERT_EQ(expected.size(), exprs.size());
    // Advances through the expected list in step with the loops. Pairs must stay outermost and the
    // operators in the order of ops above, or results would be matched with the wrong expressions.
    size_t i = 0;
    for (auto &p : pairs) {
        for (qn_binary_op_t op : {QN_BINARY_OP_FLOOR_DIVIDE, QN_BINARY_OP_MODULO, QN_BINARY_OP_DIVMOD}) {
            std::string got = outcome([&] {
                return qn_binary_op(op, F(strtof(p[0], nullptr)), F(strtof(p[1], nullptr)));
            });
            EXPECT_EQ(got, expected[i]) << exprs[i];
            i++;
        }
    }
    // Mixed with ints on either side.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MODULO, I(-7), F(2.0f))), "1.0");
    // 7 / -2 is -3.5, and rounding down gives -4.0 where truncation would give -3.0.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, F(7.0f), I(-2))), "-4.0");

    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_POWER, F(2.0f), I(10))), "1024.0");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_POWER, F(-2.0f), I(3))), "-8.0");
    EXPECT_RAISES("ZeroDivisionError: 0.0 cannot be raised to a negative power",
                  qn_binary_op(QN_BINARY_OP_POWER, F(0.0f), F(-1.0f)));
    // 10**39 is beyond the largest single, about 3.4e38. A power reports that as an error, in
    // contrast to the product below.
    EXPECT_RAISES("OverflowError: math range error", qn_binary_op(QN_BINARY_OP_POWER, F(10.0f), I(39)));
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, F(3e38f), I(10))), "inf");  // products overflow quietly
    // A negative base to a fractional power is complex, as in Python 3.
    qn_obj_t c = qn_binary_op(QN_BINARY_OP_POWER, F(-8.0f), F(1.0f / 3));
    // Must hold before the parts are read below. The principal cube root of -8 is 2*(cos 60° + i
    // sin 60°), that is 1 + 1.732j, and not the real root -2.
    ASSERT_TRUE(qn_obj_is_type(c, &qn_type_complex));
    qn_float_t re, im;
    qn_obj_complex_get(c, &re, &im);
    EXPECT_NEAR(re, 1.0, 1e-5);
    EXPECT_NEAR(im, std::sqrt(3.0), 1e-5);
}

TEST_F(StrTypesTest, FloatHashEqualsIntHashAndComparisonsMixKinds) {
    auto h = [](qn_obj_t o) { return qn_unary_op(QN_UNARY_OP_HASH, o); };
    EXPECT_EQ(h(F(2.0f)), h(I(2)));
    EXPECT_EQ(h(F(-0.0f)), h(I(0)));
    // -2**30 is the lowest 31-bit signed integer and 2**30, checked below, is one past the
    // highest, so the two cases sit on either side of that range.
    EXPECT_EQ(h(F(-1073741824.0f)), h(I(-1073741824)));
    qn_obj_t big = qn_obj_new_int_from_ll(1LL << 40);
    // A power of two is exact in a single, so this float really equals the big int and must share
    // its hash.
    EXPECT_EQ(h(F(1099511627776.0f)), h(big));
    EXPECT_EQ(h(F(1073741824.0f)), h(qn_obj_new_int_from_ll(1LL << 30)));
    EXPECT_NE(h(F(0.5f)), h(F(1.5f)));

    EXPECT_TRUE(qn_obj_equal(I(1), F(1.0f)));
    EXPECT_TRUE(qn_obj_equal(F(1099511627776.0f), big));
    EXPECT_TRUE(qn_obj_equal(big, F(1099511627776.0f)));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, I(1), F(1.5f)), qn_const_true);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MORE, F(-0.5f), I(0)), qn_const_false);
    qn_obj_t nan = F(NAN);
    // The same object is on both sides, so a shortcut that treats identical objects as equal would
    // fail here.
    EXPECT_FALSE(qn_obj_equal(nan, nan));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_NOT_EQUAL, nan, nan), qn_const_true);
    EXPECT_RAISES("TypeError: unsupported types for __lt__: 'float', 'str'",
                  qn_binary_op(QN_BINARY_OP_LESS, F(1.0f), S("a")));
}

TEST_F(StrTypesTest, RoundIsIntegerAndIntegerRatio) {
    // QN_NULL_OBJ stands for an omitted digit count and, like None, gives an int; a given count
    // gives a float, even when it is 0. Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4,
    // and 1250 to hundreds gives 1200. 2.675 rounds to 2.67 because the stored value lies slightly
    // below the tie. Extreme counts either leave 7.0 alone or give a zero with the sign of the
    // input.
    struct {
        float x;
        qn_obj_t n;
        const char *expected;
    } cases[] = {
        {2.5f, QN_NULL_OBJ, "2"},   {3.5f, QN_NULL_OBJ, "4"},   {-2.5f, QN_NULL_OBJ, "-2"},
        {-0.4f, QN_NULL_OBJ, "0"},  {1.5f, qn_const_none, "2"}, {2.675f, I(2), "2.67"},
        {1234.5f, I(-1), "1230.0"}, {1250.0f, I(-2), "1200.0"}, {0.125f, I(2), "0.12"},
        {5.5f, I(0), "6.0"},        {1e20f, QN_NULL_OBJ, "100000002004087734272"},
        {7.0f, I(50), "7.0"},       {7.0f, I(-50), "0.0"},      {-7.0f, I(-50), "-0.0"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(repr(qn_obj_float_round(c.x, c.n)), c.expected) << c.x;
    }
    // Without a digit count the result would have to be an int, which nan cannot become. With a
    // count, as checked below, nan stays a float and is returned.
    EXPECT_RAISES("ValueError: cannot convert float NaN to integer", qn_obj_float_round(NAN, QN_NULL_OBJ));
    EXPECT_RAISES("OverflowError: cannot convert float infinity to integer", qn_obj_float_round(INFINITY, QN_NULL_OBJ));
    EXPECT_EQ(repr(qn_obj_float_round(NAN, I(2))), "nan");

    std::vector<std::string> values = {"0.75", "2.5", "1e10", "0.1", "0.0", "-1.5", "2.0**100", "1e-40"};
    std::vector<std::string> exprs;
    for (auto &v : values) {
        // An integer ratio exposes the exact stored value, so the host's number must first go
        // through w(); for 0.1 the unrounded double would give a different fraction.
        exprs.push_back("w(" + v + ").as_integer_ratio()");
    }
    std::vector<std::string> expected = python_results(exprs, BITS_PRELUDE);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < values.size(); i++) {
        // strtof would stop at the asterisks in 2.0**100 and return 2.0, so that entry is built
        // with ldexp instead.
        float x = values[i] == "2.0**100" ? std::ldexp(1.0f, 100) : strtof(values[i].c_str(), nullptr);
        EXPECT_EQ(outcome([&] { return call_method_text(F(x), "as_integer_ratio", ""); }), expected[i]) << exprs[i];
    }
    EXPECT_RAISES("ValueError: cannot convert NaN to integer ratio", call_method_text(F(NAN), "as_integer_ratio", ""));
    EXPECT_RAISES("OverflowError: cannot convert Infinity to integer ratio",
                  call_method_text(F(-INFINITY), "as_integer_ratio", ""));
    EXPECT_EQ(call_method_text(F(3.0f), "is_integer", ""), qn_const_true);
    EXPECT_EQ(call_method_text(F(3.5f), "is_integer", ""), qn_const_false);
    // Infinity answers false here, although asking it for an integer ratio raises.
    EXPECT_EQ(call_method_text(F(INFINITY), "is_integer", ""), qn_const_false);
    EXPECT_EQ(repr(qn_load_attr(F(2.5f), QN_QSTR_real)), "2.5");
    EXPECT_EQ(repr(qn_load_attr(F(2.5f), QN_QSTR_imag)), "0.0");
}
