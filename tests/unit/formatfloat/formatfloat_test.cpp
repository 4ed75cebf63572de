// The float formatter against exact references: a float widens to double exactly, and the host C
// library prints doubles correctly rounded, so its output for (double)f is the right text for f.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "py/formatfloat.h"

// Compares the float formatter with fixed texts and with the host's snprintf and strtof. The
// wrappers fmt and repr call it with a roomy buffer and check the returned length, and the tests
// compare the strings they give back. Two tests share a spread of bit patterns, which this
// function turns into floats by copying bytes, so that the exact pattern is kept. They count
// mismatches, print the first ten and fail on the total.
static float from_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

static std::string fmt(float f, char style, int prec, char sign = 0) {
    char buf[160];
    size_t n = qn_format_float(f, buf, sizeof(buf), style, prec, sign);
    // The returned length is that of the full text, even when it did not fit, so a value below the
    // buffer size proves that nothing was cut off.
    EXPECT_LT(n, sizeof(buf));
    EXPECT_EQ(n, strlen(buf));
    return buf;
}

static std::string repr(float f) {
    char buf[QN_FLOAT_REPR_BUF];
    size_t n = qn_format_float_repr(f, buf, sizeof(buf));
    EXPECT_LT(n, sizeof(buf));
    return buf;
}

// A precision of -1 acts as 6, so 1234567 gives the six digits of 1.23457e+06. Rounding may carry
// into a new digit: 99999 with two decimals becomes 1.00e+05. The value 1e-40 is subnormal and has
// few bits left, so its nearest float prints as 9.99995e-41.
TEST(FormatFloat, Cases) {
    struct {
        float f;
        char style;
        int prec;
        char sign;
        const char *want;
    } cases[] = {
        {0.0f, 'g', -1, 0, "0"},
        {-0.0f, 'f', 2, 0, "-0.00"},
        {0.0f, 'e', 3, 0, "0.000e+00"},
        {1.5f, 'f', 0, 0, "2"},
        {2.5f, 'f', 0, 0, "2"},  // an exact tie rounds to even
        {0.125f, 'f', 2, 0, "0.12"},
        {0.375f, 'f', 2, 0, "0.38"},
        {0.5f, 'f', 0, 0, "0"},
        {0.0004f, 'f', 2, 0, "0.00"},
        {9.999f, 'f', 2, 0, "10.00"},
        {99999.0f, 'e', 2, 0, "1.00e+05"},
        {1e-5f, 'g', -1, 0, "1e-05"},
        {1e-4f, 'g', -1, 0, "0.0001"},
        {123456.0f, 'g', -1, 0, "123456"},
        {1234567.0f, 'g', -1, 0, "1.23457e+06"},
        {100.0f, 'g', 0, 0, "1e+02"},
        {0.5f, 'G', 6, '+', "+0.5"},
        {3.0f, 'e', 0, ' ', " 3e+00"},
        {1e38f, 'E', 2, 0, "1.00E+38"},
        {1e-40f, 'e', 5, 0, "9.99995e-41"},
        {INFINITY, 'f', 2, 0, "inf"},
        {-INFINITY, 'F', 2, 0, "-INF"},
        {NAN, 'g', 2, '+', "+nan"},
        {-NAN, 'G', 2, 0, "NAN"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fmt(c.f, c.style, c.prec, c.sign), c.want) << c.f << " " << c.style << c.prec;
    }
}

TEST(FormatFloat, SmallBufferIsCutAndTerminated) {
    char buf[6];
    // The filler would show a missing terminator. Of six bytes, five hold text and the last holds
    // the zero, hence "3.141".
    memset(buf, 'x', sizeof(buf));
    size_t n = qn_format_float(3.14159f, buf, sizeof(buf), 'f', 6, 0);
    EXPECT_EQ(n, 8u);  // "3.141590" needs 8
    EXPECT_STREQ(buf, "3.141");
    EXPECT_EQ(qn_format_float(1.0f, buf, 0, 'f', 2, 0), 4u);  // nothing written at all
}

// Bit patterns spread over every sign, exponent and mantissa, plus the edges.
static std::vector<uint32_t> sample_bits() {
    // Among the edges are the smallest and largest subnormal, the smallest normal number, 1.0 and
    // its lower neighbour, 2 to the power 24, and the largest finite float.
    std::vector<uint32_t> v = {0x00000001, 0x007fffff, 0x00800000, 0x00800001, 0x3f800000, 0x3f7fffff,
                               0x4b800000, 0x7f7fffff, 0x3dcccccd, 0x5a0e1bca, 0x7e967699};
    for (uint64_t b = 12345; b < 0xff800000u; b += 104729u * 3) {
        // An exponent field of 0xff means infinity or NaN. Those are left out because NaN does not
        // compare equal to itself, so the round-trip test could not pass.
        if (((b >> 23) & 0xff) != 0xff) {
            v.push_back((uint32_t)b);
        }
    }
    return v;
}

TEST(FormatFloat, MatchesCorrectlyRoundedReference) {
    const char styles[] = {'e', 'f', 'g', 'E', 'G'};
    const int precs[] = {0, 1, 3, 6, 9, 17};
    char want[512];
    int failures = 0;
    for (uint32_t bits : sample_bits()) {
        float f = from_bits(bits);
        for (char style : styles) {
            for (int prec : precs) {
                if (style == 'f' && fabsf(f) > 1e30f && prec > 9) {
                    continue;  // keeps the text within the test's buffer
                }
                char conv[8];
                // Builds the format for the reference: precision 6 and style g give "%.6g".
                snprintf(conv, sizeof(conv), "%%.%d%c", prec, style);
                snprintf(want, sizeof(want), conv, (double)f);
                std::string got = fmt(f, style, prec);
                // The counter is reached only on a mismatch, so it counts them all while just the
                // first ten are printed.
                if (got != want && failures++ < 10) {
                    ADD_FAILURE() << std::hex << bits << " " << conv << " got " << got << " want " << want;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Positional text is used from 0.0001 up to 1e15, and exponents outside that, as 1e-05 and 1e+16
// show. The float nearest to 123456789 is 123456792; eight digits identify it, and a zero fills
// the last place, giving 123456790.0.
TEST(FormatFloat, ReprCases) {
    struct {
        float f;
        const char *want;
    } cases[] = {
        {0.1f, "0.1"},          {1.0f / 3, "0.33333334"}, {0.3f, "0.3"},        {100.0f, "100.0"},
        {1.5f, "1.5"},          {-0.0f, "-0.0"},          {0.0f, "0.0"},        {16777216.0f, "16777216.0"},
        {123456789.0f, "123456790.0"},                    {1e15f, "1000000000000000.0"},     {1e16f, "1e+16"},
        {1e-4f, "0.0001"},      {1e-5f, "1e-05"},         {1.5e-7f, "1.5e-07"}, {3.4028235e38f, "3.4028235e+38"},
        {from_bits(1), "1e-45"},                          {from_bits(0x00800000), "1.1754944e-38"},
        {INFINITY, "inf"},      {-INFINITY, "-inf"},      {NAN, "nan"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(repr(c.f), c.want);
    }
}

// Shortest: reads back as the same float, and no text with one digit fewer does.
TEST(FormatFloat, ReprRoundTripsWithFewestDigits) {
    int failures = 0;
    for (uint32_t bits : sample_bits()) {
        float f = from_bits(bits);
        std::string r = repr(f);
        bool ok = strtof(r.c_str(), nullptr) == f;
        int digits = 0;
        bool leading = true;
        for (char c : r) {
            if (c == 'e') {
                break;
            }
            // Zeros before the first nonzero digit only place the point, so 0.0001 has one
            // significant digit. Zeros after it count for now.
            if (c >= '1' && c <= '9') {
                leading = false;
            }
            if (c >= '0' && c <= '9' && !leading) {
                digits++;
            }
        }
        // Trailing zeros of a whole number ("100.0") are not significant.
        size_t e = r.find('e');
        std::string mant = r.substr(0, e);
        if (mant.size() > 2 && mant.compare(mant.size() - 2, 2, ".0") == 0) {
            // For "100.0" four digits were counted. One goes for the zero after the point and two
            // for the zeros before it, which leaves 1.
            digits -= 1;
            for (size_t i = mant.size() - 2; i > 0 && mant[i - 1] == '0'; i--) {
                digits--;
            }
        }
        if (ok && digits > 1) {
            char shorter[40];
            // The style prints one digit before the point, so digits - 2 decimals give one
            // significant digit fewer: 0.33333334 has 8 and is retried with 7. That text must read
            // back as a different float. A single digit cannot be shortened, so such values skip
            // this step.
            snprintf(shorter, sizeof(shorter), "%.*e", digits - 2, (double)f);
            ok = strtof(shorter, nullptr) != f;
        }
        if (!ok && failures++ < 10) {
            ADD_FAILURE() << std::hex << bits << " repr " << r;
        }
    }
    EXPECT_EQ(failures, 0);
}
