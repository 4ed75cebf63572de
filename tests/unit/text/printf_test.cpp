// qn_printf: every conversion with its flags, widths and precisions, and the byte count it returns.
#include <limits.h>
#include <math.h>
#include "supervisor/shared/translate/translate.h"
#include "text_fixture.h"

// The call text is shown when a case fails, since the lambda behind run has no readable name.
struct PrintCase {
    const char *want;
    int (*run)(const qn_print_t *);
    const char *call;
};
// Argument types differ from row to row, so each row wraps its own variadic call in a lambda. It
// captures nothing, which lets it convert to the plain function pointer; arguments therefore
// cannot use local variables.
#define P(want, ...) {want, [](const qn_print_t *p) { return qn_printf(p, __VA_ARGS__); }, #__VA_ARGS__}

// The bars in the formats make padding visible. Signs count towards the width and precede zeros:
// -1.5 with %08.3f gives -001.500. Infinity is padded with blanks even when zeros are asked for,
// and 1.5 with %.0e rounds to 2e+00.
static const PrintCase cases[] = {
    P("0 -123 -2147483648", "%d %d %d", 0, -123, INT_MIN),
    P("4294967295 7", "%u %lu", 4294967295u, 7u),
    P("   42|42   |-0042|+5| 5|+0007", "%5d|%-5d|%05d|%+d|% d|%+05d", 42, 42, -42, 5, 5, 7),
    P("3    |", "%-05d|", 3),  // left-justified: no zeros
    P("-7|12345", "%ld|%2d", -7L, 12345),  // a width never cuts
    P("ff BEEF 00000abc", "%x %X %08x", 255u, 0xBEEFu, 0xabcu),
    P("0x1234|    0x1234|0xABCD", "%p|%10p|%P", (void *)0x1234, (void *)0x1234, (void *)0xabcd),
    P("true false|true  |", "%b %b|%-6b|", 1, 0, 1),
    P("A|  x", "%c|%3c", 'A', 'x'),
    P("hi|h|   hi|hi   ||", "%s|%.1s|%5s|%-5s|%.0s|", "hi", "hi", "hi", "hi", "hi"),
    P("(null)|(nu", "%s|%.3s", (const char *)nullptr, (const char *)nullptr),
    P("ab||abc", "%.*s|%.*s|%.*s", 2, "abc", -1, "abc", 9, "abc"),  // a negative count means 0
    P("__init__|__in|  __init__", "%q|%.4q|%10q", (qstr)QN_QSTR___init__, (qstr)QN_QSTR___init__,
      (qstr)QN_QSTR___init__),
    P("No such file/directory|No such|   File exists", "%S|%.7S|%14S", QN_ERROR_TEXT("No such file/directory"),
      QN_ERROR_TEXT("No such file/directory"), QN_ERROR_TEXT("File exists")),
    P("100% %", "100%% %%"),
    P("1.500000|3.14|1.234568e+04|1.234568E+04", "%f|%.2f|%e|%E", 1.5, 3.14159, 12345.678, 12345.678),
    P("0.0001|1e-05|1E-05|100000|1e+06", "%g|%g|%G|%g|%g", 0.0001, 1e-5, 1e-5, 100000.0, 1e6),
    P("  -1.500|-001.500|+2.0| 2.0|1.00    |", "%8.3f|%08.3f|%+.1f|% .1f|%-8.2f|", -1.5, -1.5, 2.0, 2.0, 1.0),
    P("INF|       inf|nan|2e+00", "%F|%010f|%g|%.0e", (double)INFINITY, (double)INFINITY, (double)NAN, 1.5),
    P("0.333333|0.3333333433", "%f|%.10f", 1.0 / 3, 1.0 / 3),  // the argument is printed as a float
};

TEST(Printf, ConversionsFlagsWidthsAndPrecisions) {
    for (const PrintCase &c : cases) {
        StringPrint sp;
        int n = c.run(&sp.print);
        EXPECT_EQ(sp.out, c.want) << c.call;
        // The count is compared with the bytes that arrived, padding included, so it is checked
        // even where the text is wrong.
        EXPECT_EQ(n, (int)sp.out.size()) << c.call;
    }
}

TEST(Printf, CompressedFormat) {
    StringPrint sp;
    // The compressed message itself serves as the format; the count must be that of the expanded
    // text.
    int n = qn_cprintf(&sp.print, QN_ERROR_TEXT("memory allocation failed, allocating %u bytes"), 48u);
    EXPECT_EQ(sp.out, "memory allocation failed, allocating 48 bytes");
    EXPECT_EQ(n, (int)sp.out.size());
}

TEST(Printf, PaddingLongerThanTheFillRuns) {
    StringPrint sp;
    qn_printf(&sp.print, "%40d|%-40s|", 1, "x");
    // Width 40 less one character leaves 39 blanks, before the number and after the left-justified
    // x.
    EXPECT_EQ(sp.out, std::string(39, ' ') + "1|x" + std::string(39, ' ') + "|");
    StringPrint centred;
    // Five fill characters are needed for width 7; the odd one goes to the right, giving two and
    // three.
    EXPECT_EQ(qn_print_strn(&centred.print, "ab", 2, PF_FLAG_CENTER_ADJUST, '*', 7), 7);
    EXPECT_EQ(centred.out, "**ab***");
}
