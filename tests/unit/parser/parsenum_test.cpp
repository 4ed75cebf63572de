// Number conversion: bases and their errors, the nearest float up to the range limits, imaginary and complex
// text (a complex result is shown as the tuple (real, imag) of its parts, so what the parser made is seen).
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "parser_fixture.h"
#include "py/objcomplex.h"
#include "py/objtuple.h"
#include "py/parsenum.h"

// A complex value is rebuilt as a tuple of two new float objects before printing, so a plain float
// and a complex with a zero imaginary part can't be confused: 1.5 prints as "1.5", its complex
// form as "(1.5, 0.0)". Building and printing these objects uses the interpreter heap, which is
// why both callers run it inside catch_raise.
static std::string repr(qn_obj_t o) {
    if (qn_obj_is_type(o, &qn_type_complex)) {
        qn_float_t real, imag;
        qn_obj_complex_get(o, &real, &imag);
        qn_obj_t items[2] = {qn_obj_new_float(real), qn_obj_new_float(imag)};
        o = qn_obj_new_tuple(2, items);
    }
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, PRINT_REPR);
    // The text is copied out by length before vstr_clear, since the buffer must not be used after
    // it.
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

// With nullptr as the last argument a failure is a ValueError without a line. The same literal
// going through parse() is reported as a SyntaxError ending in " @1".
static std::string int_text(const char *text, qn_int_t base) {
    std::string out;
    qn_obj_t exc = catch_raise([&] { out = repr(qn_parse_num_integer(text, strlen(text), base, nullptr)); });
    return exc == QN_NULL_OBJ ? out : exception_text(exc);
}

// Rows run from prefixes and underscores to the edges of the 31-bit signed range, 2^30 - 1 and
// -2^30, and then to the errors. Worked values: "Zz" in base 36 is 35 * 36 + 35 = 1295, and "0b1"
// in base 16 is 0 * 256 + 11 * 16 + 1 = 177.
TEST_F(ParserTest, IntegersInEveryBaseForm) {
    static const struct {
        const char *text;
        // 0 lets the prefix choose the base, with 10 when there is none. An explicit base still
        // accepts its own prefix, so "0x10" in base 16 is 16, while in base 8 the x is an error.
        qn_int_t base;
        // Holds either the printed value or the exception text, so an unexpected raise shows up as
        // an ordinary mismatch.
        const char *result;
    } cases[] = {
        {"0x1F", 0, "31"},
        {"0X1f", 0, "31"},
        {"0o17", 0, "15"},
        {"0b11", 0, "3"},
        {"1_000_000", 0, "1000000"},
        {"0x_1_F", 0, "31"},
        {"1__", 0, "1"},  // underscores are skipped wherever they are
        {"00", 0, "0"},
        {"0", 0, "0"},
        {"0_0", 0, "0"},
        {" 7 ", 10, "7"},
        {"\t-12\n", 0, "-12"},
        {"+5", 0, "5"},
        {"0x10", 16, "16"},
        {"0b1", 16, "177"},  // in base 16 "0b" is not a prefix but digits
        {"ff", 16, "255"},
        {"Zz", 36, "1295"},
        {"777", 8, "511"},
        {"1073741823", 10, "1073741823"},
        {"-1073741824", 10, "-1073741824"},
        {"-0x40000000", 0, "-1073741824"},
        // Errors name the base in effect; a leading zero (the internal base 1) is reported as 0.
        {"012", 0, "ValueError: invalid syntax for integer with base 0"},
        {"0_7", 0, "ValueError: invalid syntax for integer with base 0"},
        {"0b2", 0, "ValueError: invalid syntax for integer with base 2"},
        {"0x10", 8, "ValueError: invalid syntax for integer with base 8"},
        {"0x", 0, "ValueError: invalid syntax for integer with base 16"},
        {"", 0, "ValueError: invalid syntax for integer with base 10"},
        {"  ", 10, "ValueError: invalid syntax for integer with base 10"},
        {"-", 0, "ValueError: invalid syntax for integer with base 10"},
        {"_", 0, "ValueError: invalid syntax for integer with base 10"},
        {"12a", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1 2", 10, "ValueError: invalid syntax for integer with base 10"},
        {"--1", 10, "ValueError: invalid syntax for integer with base 10"},
        {"1.5", 10, "ValueError: invalid syntax for integer with base 10"},
        {"z", 35, "ValueError: invalid syntax for integer with base 35"},
        {"5", 1, "ValueError: base must be 2-36"},
        {"5", 37, "ValueError: base must be 2-36"},
        {"5", -1, "ValueError: base must be 2-36"},
    };
    for (const auto &c : cases) {
        // The base is part of the failure message because some texts recur: "5" is tried in bases
        // 1, 37 and -1.
        EXPECT_EQ(int_text(c.text, c.base), c.result) << c.text << " base " << c.base;
    }
}

// The results must be exact at any size: ten z digits in base 36 are 36^10 - 1. In "0x100000000zz"
// the valid digits already exceed a small int, yet the trailing zz must still be rejected.
TEST_F(ParserTest, IntegersBeyondSmallIntsGoToTheBigIntegerConversion) {
    static const struct {
        const char *text;
        qn_int_t base;
        const char *result;
    } cases[] = {
        // The whole digit string after sign and prefix is handed over; what it leaves must be blank.
        {"1073741824", 0, "1073741824"},
        {" -0x40000001 ", 0, "-1073741825"},
        {"123456789012345678901234567890", 10, "123456789012345678901234567890"},
        {"0x100000000zz", 0, "ValueError: invalid syntax for integer with base 16"},
        {"zzzzzzzzzz", 36, "3656158440062975"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(int_text(c.text, c.base), c.result) << c.text;
    }
}

// The float a text gives, or the exception text.
static std::string float_text(const char *text, bool allow_imag = false, bool force_complex = false) {
    std::string out;
    qn_obj_t exc = catch_raise(
        [&] { out = repr(qn_parse_num_decimal(text, strlen(text), allow_imag, force_complex, nullptr)); });
    return exc == QN_NULL_OBJ ? out : exception_text(exc);
}

// The object word of the float a correctly rounding conversion gives (underscores removed first).
static qn_obj_t reference_float(const char *text) {
    // strtof stops at an underscore, so "1_0.2_5" would give 1 instead of 10.25 if it were passed
    // on unchanged.
    std::string clean;
    for (const char *p = text; *p; ++p) {
        if (*p != '_') {
            clean += *p;
        }
    }
    return qn_obj_new_float(strtof(clean.c_str(), nullptr));
}

// The texts include more digits than 32 bits can hold, the 2^32 - 1 mantissa and both sides of the
// normal/subnormal border. 7.1e-46 lies just above half the smallest subnormal (about 7.006e-46)
// and so must round up to it, whereas 7e-46 in the next test gives zero.
TEST_F(ParserTest, DecimalsAreTheNearestFloat) {
    static const char *const texts[] = {
        "1.5", "  -2.5e3 ", ".5", "5.", "1e10", "1E-3", "1_0.2_5", "0.1", "123.456e-7", "0.000001",
        "100000000000000000000000000000000000000", "123456789012345678901234567890", "0.30000001",
        "4294967295", "429496728.5", "00012.5000", "1e38", "3.4028235e38", "1.17549435e-38", "1.1754942e-38",
        "1.4e-45", "7.1e-46", "1e-45", "2.5e-40", "9.99e-39", "1e-40",
    };
    for (const char *t : texts) {
        qn_obj_t got = QN_NULL_OBJ;
        qn_obj_t exc = catch_raise([&] { got = qn_parse_num_decimal(t, strlen(t), false, false, nullptr); });
        // The streamed text is evaluated only on failure, so exception_text is not called with
        // QN_NULL_OBJ.
        ASSERT_EQ(exc, QN_NULL_OBJ) << t << ": " << exception_text(exc);
        // This compares object words, which can match only when the word itself carries the float
        // value. Separately allocated floats would differ even with equal contents.
        EXPECT_EQ(got, reference_float(t)) << t;
    }
}

// Exponents such as 999999999999 don't fit in 32 bits, so reading them must not wrap round to a
// small one. The sign outlives underflow, giving -0.0, and a zero mantissa stays zero whatever the
// exponent.
TEST_F(ParserTest, DecimalsSaturateAtTheEndsOfTheFloatRange) {
    static const struct {
        const char *text;
        const char *result;
    } cases[] = {
        {"3.4028236e38", "inf"},  // past half an ulp above the largest float
        {"1e39", "inf"},
        {"1e200", "inf"},
        {"-1e200", "-inf"},
        {"1e999999999999", "inf"},
        {"1e-200", "0.0"},
        {"-1e-200", "-0.0"},
        {"7e-46", "0.0"},  // below half the smallest subnormal
        {"1e-99999999999", "0.0"},
        {"0e999999999999", "0.0"},
        {"0.000", "0.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(float_text(c.text), c.result) << c.text;
    }
}

// The special words are matched whole and in either case, so "infinit" fails although it starts
// with inf. Blanks are allowed around a number but not within it, and a mantissa needs at least
// one digit.
TEST_F(ParserTest, InfinityNanAndMalformedDecimals) {
    static const struct {
        const char *text;
        const char *result;
    } cases[] = {
        {"inf", "inf"},
        {"  -Infinity ", "-inf"},
        {"+INF", "inf"},
        {"nan", "nan"},
        {"-NaN", "nan"},
        {"1e", "ValueError: invalid syntax for number"},
        {"1e+", "ValueError: invalid syntax for number"},
        {".", "ValueError: invalid syntax for number"},
        {"1.2.3", "ValueError: invalid syntax for number"},
        {"", "ValueError: invalid syntax for number"},
        {" ", "ValueError: invalid syntax for number"},
        {"e5", "ValueError: invalid syntax for number"},
        {"--1", "ValueError: invalid syntax for number"},
        {"1 2", "ValueError: invalid syntax for number"},
        {"infinit", "ValueError: invalid syntax for number"},
        {"1j", "ValueError: invalid syntax for number"},  // imaginary only where allowed
        {"0x10", "ValueError: invalid syntax for number"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(float_text(c.text), c.result) << c.text;
    }
}

TEST_F(ParserTest, ImaginaryAndComplexText) {
    static const struct {
        const char *text;
        // When false, a plain number stays a float and a lone imaginary part is accepted. When
        // true, the result is complex even for "1.5", and a real part may be followed by a signed
        // imaginary one.
        bool force_complex;
        const char *result;
    } cases[] = {
        {"2j", false, "(0.0, 2.0)"},
        {"1.5e3J", false, "(0.0, 1500.0)"},
        {"j", false, "(0.0, 1.0)"},
        {"-j", false, "(0.0, -1.0)"},
        {"infj", false, "(0.0, inf)"},
        {"1.5", false, "1.5"},
        {"1.5", true, "(1.5, 0.0)"},
        {"1+2j", true, "(1.0, 2.0)"},
        {" 1.5-2.5J ", true, "(1.5, -2.5)"},
        {"-1e3+j", true, "(-1000.0, 1.0)"},
        {"2j", true, "(0.0, 2.0)"},
        {"1+2j", false, "ValueError: invalid syntax for number"},
        {"1jj", false, "ValueError: invalid syntax for number"},
        {"1+2", true, "ValueError: invalid syntax for number"},   // the second part must be imaginary
        {"1j+1", true, "ValueError: invalid syntax for number"},  // and come second
        {"1 2j", true, "ValueError: invalid syntax for number"},  // with its sign right after the real part
        {"1+2j+3j", true, "ValueError: invalid syntax for number"},
        {".j", false, "ValueError: invalid syntax for number"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(float_text(c.text, true, c.force_complex), c.result) << c.text;
    }
    // A literal in source text.
    EXPECT_EQ(parse("x = 1.5j"), "expr_stmt(x const_object(1.5j))");
}

// Comparing bits tells 0.0 from -0.0 and shows an error of a single unit in the last place. The
// copy requires qn_float_t to be 32 bits wide.
static uint32_t bits_of(qn_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b;
}

// The function returns mantissa * 10^exp10 as a float: 34028235 with 31 is 3.4028235e38.
TEST_F(ParserTest, ScalingIsCorrectlyRoundedAtTheFloatLimits) {
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(34028235, 31)), 0x7f7fffffu);   // the largest float
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(34028236, 31)), 0x7f800000u);   // rounds up to inf
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(117549435, -46)), 0x00800000u); // the smallest normal
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(117549421, -46)), 0x007fffffu); // the largest subnormal
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(14, -46)), 0x00000001u);        // the smallest subnormal
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(1, 38)), bits_of(strtof("1e38", nullptr)));
    // About 4.3e-47, below half the smallest subnormal, so even the largest mantissa gives zero
    // here.
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(4294967295u, -56)), 0u);
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(4294967295u, 29)), 0x7f800000u);
    // Zero has to be handled apart from the exponent range, or 1000 would turn it into inf.
    EXPECT_EQ(bits_of(qn_parse_num_scale_decimal(0, 1000)), 0u);
}

TEST_F(ParserTest, ScalingAgreesWithACorrectlyRoundingConversion) {
    // A fixed seed makes each run repeatable.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The lowest bit of this generator merely alternates, so it is dropped, leaving 31 bits
        // per call.
        return seed >> 1;
    };
    for (int i = 0; i < 20000; ++i) {
        uint32_t mantissa = next() % 1000000000u;
        if (i % 4 == 0) {
            mantissa = next() * 2u + (next() & 1);  // the full 32-bit range
        }
        // Exponents run from -64 to 45, far enough to reach both underflow to zero and overflow to
        // inf.
        qn_int_t exp10 = (qn_int_t)(next() % 110) - 64;
        char text[32];
        // Mantissa and exponent are written as integers, so strtof starts from exactly the same
        // value. The longest text, ten digits, "e" and "-64", fits easily.
        snprintf(text, sizeof(text), "%ue%d", mantissa, (int)exp10);
        ASSERT_EQ(bits_of(qn_parse_num_scale_decimal(mantissa, exp10)), bits_of(strtof(text, nullptr))) << text;
    }
}
