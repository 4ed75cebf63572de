// format specs, str.format fields and % formatting against the host's Python; floats are formatted by the
// reference from the very value the board's word holds, so every digit must agree.
#include <cmath>
#include "strtypes_fixture.h"

namespace {
// w(x): the float a word holds for x, as a Python float.
const char *WORD_PRELUDE = R"(
inf = float('inf')
nan = float('nan')
def w(x):
    b = struct.unpack('<I', struct.pack('<f', x))[0]
    if x != x:
        return x
    b = (b & ~3) | ((b >> 2) & 3)
    return struct.unpack('<f', struct.pack('<I', b))[0]
)";

// Both strings are pasted into a Python expression and also handed to the board, so a value must
// read the same on both sides. The spec sits between single quotes there, so it can't contain one.
// The names inf and nan work because the prelude defines them.
struct spec_case {
    const char *value;  // Python literal
    const char *spec;
};

// Runs each case twice and compares the texts. With floats set, {"1.1", ".3f"} becomes
// format(w(1.1), '.3f') for Python. There w takes the single 0x3F8CCCCD and replaces its two
// lowest bits with the two above them, giving 0x3F8CCCCF. Without floats the value goes through
// literal(), which also builds None, bools, lists and big integers.
void check_format(const std::vector<spec_case> &cases, bool floats) {
    std::vector<std::string> exprs;
    for (const spec_case &c : cases) {
        exprs.push_back(std::string("format(") + (floats ? "w(" : "(") + c.value + "), '" + c.spec + "')");
    }
    std::vector<std::string> expected = python_results(exprs, WORD_PRELUDE);
    // The loop below indexes both lists together, so a short answer from Python has to end the
    // test here.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        // A raise turns into "!" and the type name, so error cases must agree on the exception
        // type but not on its message.
        std::string got = outcome([&] {
            qn_obj_t v = floats ? F(strtof(cases[i].value, nullptr)) : literal(cases[i].value);
            return qn_obj_format_value(v, cases[i].spec, strlen(cases[i].spec));
        });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
}
}  // namespace

// Zero padding with a separator may overshoot the width, since a number can't start with a comma:
// 1234 with '08,' gives '0,001,234', nine characters, while '07,' gives exactly '001,234'. True
// prints as 'True' for an empty spec but as 1 for '>5'. The fill in 'é>4' is two bytes, so the
// spec is four bytes long but still means three fill characters before the 5. The 30-digit value
// checks grouping beyond 64 bits.
TEST_F(StrTypesTest, IntFormatSpecs) {
    check_format({{"42", ""},         {"42", "d"},        {"42", "5"},          {"-42", "<6"},       {"42", "^7"},
                  {"42", "*>6"},       {"-42", "=+8"},     {"42", "+"},          {"42", " "},         {"-42", "-"},
                  {"-42", "05"},       {"255", "#x"},      {"255", "#X"},        {"8", "#o"},         {"5", "#b"},
                  {"-255", "x"},       {"-12", "#010b"},   {"255", "#010x"},     {"1234567", ","},    {"1234567", "_"},
                  {"11259375", "_x"},  {"255", "_b"},      {"1234", "08,"},      {"1234", "07,"},     {"-1234", "010,"},
                  {"255", ",x"},       {"5", ".2"},        {"65", "c"},          {"65", "+c"},        {"233", "^5c"},
                  {"5", "e"},          {"7", ".2f"},       {"3", "%"},           {"42", "n"},         {"5", "z"},
                  {"5", "s"},          {"5", "xx"},        {"5", "é>4"},         {"True", "d"},       {"True", ""},
                  {"True", ">5"},      {"0", "#x"},        {"1099511627776", ","}, {"-1099511627776", "#x"},
                  {"1099511627776", "_o"}, {"123456789012345678901234567890", "^40,"}, {"5", ",_"}, {"5", ".f"}},
                 false);
}

// 0.5, 1.5 and 2.5 are exact in a word, so '.0f' meets true ties and rounds to even: 0, 2, 2. The
// smallest subnormals lose their low bits in w: 1e-45 packs to bit pattern 1, which becomes 0, so
// the reference formats zero. '.60f' on 0.1 prints far past the precision of a single and shows
// any difference in the stored bits. A precision without a type differs from 'g': 123 with '.3'
// gives '1.23e+02'.
TEST_F(StrTypesTest, FloatFormatSpecs) {
    check_format({{"1.5", "f"},        {"1.1", ".3f"},      {"2.675", ".2f"},     {"0.5", ".0f"},       {"1.5", ".0f"},
                  {"2.5", ".0f"},      {"1.1", "10.2f"},    {"1.1", "<10.2f"},    {"-1.1", "010.2f"},   {"1.1", "+.1f"},
                  {"1.1", " .1f"},     {"-0.0001", "z.1f"}, {"-0.0", "z"},        {"-0.0", ""},         {"123456.7", "e"},
                  {"123456.7", ".2e"}, {"1e-10", "E"},      {"0.0001", "g"},      {"0.00001", "g"},     {"123456", "g"},
                  {"1234567", "g"},    {"1234567", ".3G"},  {"100", "#g"},        {"1", "#.0f"},        {"1", "#.0e"},
                  {"0.25", "%"},       {"0.256", ".1%"},    {"12345.678", ",.2f"}, {"1234.5", "_f"},    {"1234567.0", ",g"},
                  {"1.5", ".3"},       {"123", ".3"},       {"1234", ".3"},       {"1.5", ".0"},        {"1e16", ".3"},
                  {"0.1", ".60f"},     {"3.4e38", "f"},     {"1e-45", "e"},       {"1e-40", ".3g"},     {"3.4e38", ".10g"},
                  {"inf", "f"},        {"-inf", "E"},       {"nan", "10"},        {"inf", "010"},       {"nan", "+"},
                  {"inf", "%"},        {"-inf", ",.1f"},    {"1.5", "d"},         {"1.5", "x"},         {"1.5", "s"},
                  {"9.999999", ".2f"}, {"0.0005", ".3g"},   {"1.5", "*^11.2e"},   {"-1.5", "=+12.3f"},  {"1.5", "n"}},
                 true);
}

// The expected texts are written by hand because the host's repr works in double precision and
// would print extra digits for the same value.
TEST_F(StrTypesTest, FloatReprTexts) {
    // Shortest texts that read back as the same single-precision float.
    struct {
        float value;
        const char *text;
    } cases[] = {{0.1f, "0.1"},   {1.0f / 3, "0.3333333"}, {1.5f, "1.5"}, {100.0f, "100.0"},
                 {1e16f, "1e+16"}, {-0.0f, "-0.0"},         {1.5e-7f, "1.5e-07"}};
    for (auto &c : cases) {
        EXPECT_EQ(repr(F(c.value)), c.text);
        EXPECT_EQ(str(qn_obj_format_value(F(c.value), "", 0)), c.text);
        // The 3 is the length of the spec ">12". The substr skips the padding, nine characters for
        // "0.1", so a text in the table may be at most 12 characters long, or the unsigned
        // subtraction wraps.
        EXPECT_EQ(str(qn_obj_format_value(F(c.value), ">12", 3)).substr(12 - strlen(c.text)), c.text);
    }
}

// Precision and width count characters: 'héllo' is six bytes but five characters, so '.3' keeps
// 'hél' and '>8' adds three spaces. None accepts an empty spec, but '>5' on it is a TypeError.
TEST_F(StrTypesTest, StrFormatSpecs) {
    check_format({{"'ab'", ""},     {"'ab'", "5"},      {"'ab'", ">5"},    {"'ab'", "^7"},    {"'abcdef'", ".2"},
                  {"'abc'", "*^9.3"}, {"'ab'", "=5"},   {"'ab'", "+"},     {"'ab'", "#"},     {"'ab'", "d"},
                  {"'ab'", "05"},   {"'ab'", "é<4"},    {"'héllo'", ".3"}, {"'héllo'", ">8"}, {"'ab'", "s"},
                  {"'ab'", ",s"},   {"None", ""},       {"None", ">5"},    {"[1]", ""}},
                 false);
}

// Patterns keep their Python quotes because they are pasted into the expression and also read by
// literal(). Automatic numbering gives the outer field its argument before the nested ones:
// '{:{}{}}' with 'a', '>', 5 formats 'a' with the spec '>5'. Mixing '{}' with '{0}' is an error in
// either order. A nested spec inside a nested spec is already too deep and expects a ValueError.
TEST_F(StrTypesTest, StrFormatFields) {
    struct {
        const char *pattern;
        const char *args;
    } cases[] = {
        {"'{}{{}}{}'", "1, 'a'"},     {"'{0}{1}{0}'", "'x', 'y'"},  {"'{1}'", "'x', 'y'"},      {"'{} {0}'", "1"},
        {"'{0} {}'", "1"},            {"'{x}-{y}'", "x=1, y='b'"},  {"'{x}'", "y=1"},           {"'{0[1]}'", "[7, 8]"},
        {"'{d[0]}'", "d=[5, 6]"},     {"'{0[0][1]}'", "[[1, 2]]"},  {"'{0[k]}'", "{'k': 'v'}"}, {"'{0.real}'", "1.5"},
        {"'{0.nope}'", "1.5"},        {"'{!r}'", "'a'"},            {"'{!s:>5}'", "'a'"},       {"'{!a}'", "'é'"},
        {"'{!r:^9}'", "'é'"},         {"'{:{}}'", "'a', 5"},        {"'{:{}{}}'", "'a', '>', 5"},
        {"'{:{:{}}}'", "'a', 4, 5"},  {"'{:>{w}}'", "'a', w=6"},    {"'{'", ""},                {"'}'", ""},
        {"'{:d}'", "'a'"},            {"'{0!x}'", "1"},             {"'{0!}'", "1"},            {"'{0!rr}'", "1"},
        {"'{2}'", "1, 2"},            {"'{}'", ""},                 {"'x{}y'", "'é'"},          {"'{0[}'", "[1]"},
        {"'{0[0]x}'", "[1]"},         {"'{:.3}'", "3.14159"},       {"'{0:{1}}'", "12, '+05'"}, {"'{:%}'", "0.5"},
        {"'{}+{:>4}'", "3, 4"},       {"'a={}'", "None"},
    };
    std::vector<std::string> exprs;
    for (auto &c : cases) {
        exprs.push_back(std::string(c.pattern) + ".format(" + c.args + ")");
    }
    std::vector<std::string> expected = python_results(exprs, WORD_PRELUDE);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        // The literals are built inside the lambda, so a raise while creating the arguments is
        // caught like one from format itself.
        std::string got = outcome([&] { return call_method_text(literal(cases[i].pattern), "format", cases[i].args); });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
}

// A tuple on the right supplies one value per conversion, while a list or dict counts as a single
// value unless the pattern names keys. That is why '%s' takes [1, 2] whole but fails on (1, 2). A
// negative '*' width means left alignment, so '%*d|' with (-5, 3) gives '3    |'. For bytes
// patterns '%s' needs bytes, and '%c' stops at 255.
TEST_F(StrTypesTest, PercentFormatting) {
    struct {
        const char *pattern;
        const char *args;
    } cases[] = {
        {"'%s'", "'a'"},          {"'%5s|'", "'ab'"},       {"'%-5s|'", "'ab'"},       {"'%.1s'", "'abc'"},
        {"'%r'", "'a'"},          {"'%a'", "'é'"},          {"'%5.1s|'", "'é'"},       {"'%d'", "3.7"},
        {"'%d'", "-3.7"},         {"'%i'", "-5"},           {"'%u'", "5"},             {"'%05d'", "-42"},
        {"'%+d'", "5"},           {"'% d'", "5"},           {"'%x'", "255"},           {"'%#X'", "255"},
        {"'%#o'", "8"},           {"'%o'", "-8"},           {"'%.3d'", "5"},           {"'%-6.3d|'", "5"},
        {"'%08.3d'", "5"},        {"'%e'", "1.5"},          {"'%.2f'", "2.5"},         {"'%g'", "0.0001"},
        {"'%G'", "1e20"},         {"'%#.0f'", "3.0"},       {"'%+08.2f'", "-1.5"},     {"'%c'", "65"},
        {"'%c'", "'é'"},          {"'%c'", "'ab'"},         {"'%3c|'", "233"},         {"'100%%'", "()"},
        {"'%s %s'", "(1, 2)"},    {"'%s'", "(1,)"},         {"'%s'", "[1, 2]"},        {"'%s %s'", "(1,)"},
        {"'%s'", "(1, 2)"},       {"'%*d|'", "(5, 3)"},     {"'%-*d|'", "(5, 3)"},     {"'%*d|'", "(-5, 3)"},
        {"'%.*f'", "(2, 3.25)"},  {"'%x'", "1.5"},          {"'%d'", "'a'"},           {"'%y'", "1"},
        {"'%'", "1"},             {"'%(a)s-%(b)d'", "{'a': 'x', 'b': 2}"},             {"'%(a)s'", "{'b': 1}"},
        {"'%(a)s'", "1"},         {"'%s'", "{'k': 1}"},     {"'%s'", "None"},          {"'%x'", "1099511627776"},
        {"'%d'", "True"},         {"'%f'", "'x'"},          {"'%ld'", "7"},            {"b'%s|%5s'", "(b'ab', b'cd')"},
        {"b'%d %x'", "(5, 255)"}, {"b'%s'", "'a'"},         {"b'%c'", "65"},           {"b'%r'", "b'x'"},
        {"b'%c'", "256"},
    };
    std::vector<std::string> exprs;
    for (auto &c : cases) {
        exprs.push_back(std::string(c.pattern) + " % " + c.args);
    }
    std::vector<std::string> expected = python_results(exprs, WORD_PRELUDE);
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        std::string got = outcome([&] {
            return qn_binary_op(QN_BINARY_OP_MODULO, literal(cases[i].pattern), literal(cases[i].args));
        });
        EXPECT_EQ(got, expected[i]) << exprs[i];
    }
}

// EXPECT_RAISES pins the message too, while outcome checks only the type, for cases where the
// wording doesn't matter.
TEST_F(StrTypesTest, FormatGuardsAgainstHugeAndDeepRequests) {
    EXPECT_RAISES("ValueError: Max string recursion exceeded",
                  call_method_text(S("{:{:{:{}}}}"), "format", "1, 2, 3, 4"));
    EXPECT_RAISES("ValueError: Too many decimal digits in format string",
                  qn_obj_format_value(I(1), "99999999999", 11));
    // The width arrives through a nested field, so its 13 digits reach the spec parser only after
    // the inner field has been formatted.
    EXPECT_EQ(outcome([] { return call_method_text(S("{:{}}"), "format", "1, 1000000000000"); }), "!ValueError");
    // A width or repetition the heap cannot hold is a clean MemoryError or OverflowError, never a crash.
    EXPECT_EQ(outcome([] { return qn_obj_format_value(I(1), "900000000", 9); }), "!MemoryError");
    // 3 * 1073741823 = 3221225469 is past 2^31 - 1, so the length itself is refused. The next case
    // asks for 2 * 2^29 = 2^30 bytes, which still counts as a length and fails only at the
    // allocation.
    EXPECT_EQ(outcome([] { return qn_binary_op(QN_BINARY_OP_MULTIPLY, S("abc"), I(0x3fffffff)); }), "!OverflowError");
    EXPECT_EQ(outcome([] { return qn_binary_op(QN_BINARY_OP_MULTIPLY, S("ab"), I(0x20000000)); }), "!MemoryError");
    // Here the count alone, 2^40, doesn't fit in 32 bits, so it fails before any multiplication by
    // the length.
    EXPECT_EQ(outcome([] { return qn_binary_op(QN_BINARY_OP_MULTIPLY, B("ab"), qn_obj_new_int_from_ll(1LL << 40)); }),
              "!OverflowError");
    // Repetition also works with the number on the left, and a negative count gives an empty
    // string instead of an error.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, I(3), S("ab"))), "'ababab'");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, S("ab"), I(-3))), "''");
}
