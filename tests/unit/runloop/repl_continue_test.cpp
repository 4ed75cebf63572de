// Whether a typed statement needs another line: brackets, quotes, escapes, backslash and compound
// statements ended by an empty line. Relies on shared/runtime/pyexec.h only.
#include <gtest/gtest.h>
#include "shared/runtime/pyexec.h"

TEST(ReplContinue, Table) {
    const struct {
        const char *text;
        bool more;
    } cases[] = {
        {"", false},
        {"1+1", false},
        {"f(1,", true},
        {"[1, (2,", true},
        {"{1: [2]}", false},
        {"x = ')'", false},          // a bracket inside a string does not count
        {"x = '(' + (", true},
        {"s = '''abc", true},
        {"s = '''abc'''", false},
        {"s = \"\"\"a\n'''\nb", true},  // the other triple quote does not end it
        {"s = 'it\\'s'", false},      // escaped quote stays inside the string
        {"s = '\\\\'", false},        // escaped backslash does not escape the closing quote
        {"x = 1 + \\", true},
        {"if x:", true},
        {"if x:\n    y()\n", false},  // the empty line ends a compound statement
        {"for i in r:\n    f(i)", true},
        {"iffy = 3", false},         // a keyword only as a whole word
        {"class A:", true},
        {"async def f():", true},
        {"@decorator", true},
        {"def f(a,\n", true},       // open bracket wins over the trailing line end
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qn_repl_continue_with_input(c.text), c.more) << '"' << c.text << '"';
    }
}
