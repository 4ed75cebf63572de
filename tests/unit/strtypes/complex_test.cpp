// complex: the printed forms and text parsing against the host's Python, arithmetic within single-precision
// tolerance of Python's double results, and the errors of operations complex numbers do not have.
#include <cmath>
#include "strtypes_fixture.h"

namespace {
qn_obj_t C(float re, float im) {
    return qn_obj_new_complex(re, im);
}
}  // namespace

TEST_F(StrTypesTest, ComplexPrintsAndParsesAsPython) {
    // The Python side builds each number with complex(re, im) so that signed zeros, nan and
    // infinities reach it part by part, without going through an addition.
    struct {
        float re, im;
        const char *py;
    } prints[] = {{1, 2, "complex(1, 2)"},          {0, 2, "complex(0, 2)"},          {-0.0f, 2, "complex(-0.0, 2)"},
                  {1, -0.0f, "complex(1, -0.0)"},   {0, 0, "complex(0, 0)"},          {1.5f, NAN, "complex(1.5, float('nan'))"},
                  {INFINITY, -INFINITY, "complex(float('inf'), float('-inf'))"},        {0.5f, -0.25f, "complex(0.5, -0.25)"},
                  {-3, 0, "complex(-3, 0)"},        {1e20f, 1, "complex(1e20, 1)"},    {0, -1.5f, "complex(0, -1.5)"}};
    std::vector<std::string> exprs;
    for (auto &p : prints) {
        exprs.push_back(p.py);
    }
    std::vector<std::string> expected = python_results(exprs);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        std::string want = expected[i];
        // Index 9 is the {1e20f, 1} row. Adding or removing a row before it means changing this
        // number.
        if (i == 9) {
            want = "(1e+20+1j)";  // a float prints its shortest single-precision text
        }
        EXPECT_EQ(repr(C(prints[i].re, prints[i].im)), want) << exprs[i];
    }

    // Covers the grammar's edges: outer spaces and one pair of parentheses are accepted, a bare j
    // counts as 1j, and spaces around the inner sign, an unclosed parenthesis or a doubled j are
    // errors. The texts are pasted between single quotes, so they cannot contain one.
    const char *texts[] = {"1+2j", " ( 1.5-2e3j ) ", "j", "-j", "+J", "1e+5j", "1e5+1e5j", "1-j", "2",
                           "1+",   "abc",            "(1+2j", "",   "1 + 2j", "-2.5j", "(j)", "1jj", "inf+nanj"};
    exprs.clear();
    for (const char *t : texts) {
        exprs.push_back(std::string("complex('") + t + "')");
    }
    expected = python_results(exprs);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        // Parsing may raise for the malformed texts, so the call runs inside outcome and the error
        // is compared like a value.
        std::string got = outcome([&] {
            qn_obj_t arg = S(texts[i]);
            return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_complex), 1, 0, &arg);
        });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
    // Worked through: (1+2j) + (3+4j)*1j = 1+2j + 3j - 4 = -3+5j. The second argument is thus not
    // simply taken as the imaginary part.
    qn_obj_t two[2] = {C(1, 2), C(3, 4)};  // complex(a, b) is a + b*1j
    EXPECT_EQ(repr(qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_complex), 2, 0, two)), "(-3+5j)");
    qn_obj_t bad[2] = {S("1"), I(2)};
    EXPECT_RAISES("TypeError: complex() can't take second arg if first is a string",
                  qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_complex), 2, 0, bad));
}

TEST_F(StrTypesTest, ComplexFormatSpecs) {
    // Some specs are there to be refused: Python rejects zero padding, '=' alignment and the 'd'
    // code for complex numbers, so for those rows both sides must report an error.
    struct {
        float re, im;
        const char *spec;
    } cases[] = {{1, 2, ""},      {1, 2, ".2f"},    {0, 2, ".1f"},   {1.5f, -2.25f, "+.1f"}, {1, 2, ">12"},
                 {1, 2, "*^14.1e"}, {0, 2, ".3"},  {1.25f, 2, ".2"}, {-0.0f, 1, "g"},       {1, 2, "012"},
                 {1, 2, "=10"},   {1, 2, "d"},      {1234.5f, -1, ",.1f"}, {0, -1.5f, ""}};
    std::vector<std::string> exprs;
    for (auto &c : cases) {
        char buf[96];
        // Nine significant digits identify a single-precision value exactly, so Python starts from
        // the same number.
        snprintf(buf, sizeof(buf), "format(complex(%.9g, %.9g), '%s')", c.re, c.im, c.spec);
        // Printed with %.9g, minus zero becomes -0, which Python reads as the int 0 and so loses
        // the sign. The replacement text is fixed to an imaginary part of 1 and the spec 'g';
        // another row with a minus-zero real part would need its own text. Testing for zero as
        // well as the sign keeps ordinary negative numbers on the normal path.
        exprs.push_back(std::signbit(c.re) && c.re == 0 ? std::string("format(complex(-0.0, 1), 'g')") : buf);
    }
    std::vector<std::string> expected = python_results(exprs);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        std::string got = outcome([&] {
            return qn_obj_format_value(C(cases[i].re, cases[i].im), cases[i].spec, strlen(cases[i].spec));
        });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
}

TEST_F(StrTypesTest, ComplexArithmeticWithinSinglePrecision) {
    // The rows mix complex with int and float on either side. In the division by 1e-30+1e30j the
    // divisor's squared magnitude is about 1e60, far beyond single precision.
    struct {
        qn_binary_op_t op;
        qn_obj_t a, b;
        const char *py;
    } cases[] = {
        {QN_BINARY_OP_MULTIPLY, C(1, 2), C(3, -4), "(1+2j)*(3-4j)"},
        {QN_BINARY_OP_TRUE_DIVIDE, C(1, 2), C(3, -4), "(1+2j)/(3-4j)"},
        {QN_BINARY_OP_TRUE_DIVIDE, C(1, 2), C(1e-30f, 1e30f), "(1+2j)/(1e-30+1e30j)"},
        {QN_BINARY_OP_ADD, I(1), C(0, 1), "1+1j"},
        {QN_BINARY_OP_SUBTRACT, F(2.5f), C(1, 1), "2.5-(1+1j)"},
        {QN_BINARY_OP_POWER, C(0, 1), I(2), "(1j)**2"},
        {QN_BINARY_OP_POWER, C(1, 1), F(0.5f), "(1+1j)**0.5"},
        {QN_BINARY_OP_POWER, I(2), C(0, 1), "2**(1j)"},
        {QN_BINARY_OP_POWER, C(1, 2), I(-3), "(1+2j)**-3"},
        {QN_BINARY_OP_POWER, C(0, 0), I(0), "0j**0"},
        {QN_BINARY_OP_INPLACE_MULTIPLY, C(2, 0), F(1.5f), "(2+0j)*1.5"},
    };
    std::vector<std::string> exprs;
    for (auto &c : cases) {
        // Splitting the result into a (real, imag) tuple gives a fixed text layout that sscanf can
        // read back.
        exprs.push_back("(lambda z: (z.real, z.imag))(" + std::string(c.py) + ")");
    }
    std::vector<std::string> expected = python_results(exprs);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        double want_re, want_im;
        // An exception text would not match the pattern, so the wanted values are never used
        // unset.
        ASSERT_EQ(sscanf(expected[i].c_str(), "(%lf, %lf)", &want_re, &want_im), 2) << expected[i];
        qn_float_t re, im;
        qn_obj_get_complex(qn_binary_op(cases[i].op, cases[i].a, cases[i].b), &re, &im);
        // The 1 in the bound gives an absolute tolerance near zero and the rest scales with the
        // value. For (1+2j)*(3-4j) = 11+2j the real part may differ by 1.2e-4 and the imaginary
        // part by 3e-5; a wanted 0 still allows 1e-5.
        EXPECT_NEAR(re, want_re, 1e-5 * (1 + std::fabs(want_re))) << exprs[i];
        EXPECT_NEAR(im, want_im, 1e-5 * (1 + std::fabs(want_im))) << exprs[i];
    }
    // The magnitude is a plain float, not a complex with a zero imaginary part.
    EXPECT_EQ(repr(qn_unary_op(QN_UNARY_OP_ABS, C(3, 4))), "5.0");
    EXPECT_EQ(repr(qn_unary_op(QN_UNARY_OP_NEGATIVE, C(1, -2))), "(-1+2j)");
    EXPECT_EQ(repr(call_method_text(C(1, 2), "conjugate", "")), "(1-2j)");
    EXPECT_EQ(repr(qn_load_attr(C(1, 2), QN_QSTR_imag)), "2.0");
    // A complex equals a real number only when its imaginary part is zero, and this must hold with
    // the operands in either order.
    EXPECT_TRUE(qn_obj_equal(C(1, 0), F(1.0f)));
    EXPECT_TRUE(qn_obj_equal(I(1), C(1, 0)));
    EXPECT_FALSE(qn_obj_equal(C(1, 1), I(1)));
    // Values that compare equal must hash equal, otherwise 2 and 2+0j would be different dict
    // keys.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, C(2, 0)), qn_unary_op(QN_UNARY_OP_HASH, I(2)));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_BOOL, C(0, 0)), qn_const_false);
    // The int divisor is converted first, so the message is the complex one and not that of
    // integer division.
    EXPECT_RAISES("ZeroDivisionError: complex division by zero", qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, C(1, 1), I(0)));
    EXPECT_RAISES("ZeroDivisionError: 0.0 to a negative or complex power", qn_binary_op(QN_BINARY_OP_POWER, C(0, 0), I(-1)));
    EXPECT_RAISES("TypeError: can't take floor or mod of complex number.",
                  qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, C(1, 1), I(1)));
    EXPECT_RAISES("TypeError: unsupported types for __lt__: 'complex', 'complex'",
                  qn_binary_op(QN_BINARY_OP_LESS, C(1, 1), C(2, 0)));
    qn_float_t re, im;
    // A real number is accepted too and reads as having an imaginary part of 0.
    qn_obj_get_complex(F(2.5f), &re, &im);
    EXPECT_EQ(re, 2.5f);
    EXPECT_EQ(im, 0.0f);
}
