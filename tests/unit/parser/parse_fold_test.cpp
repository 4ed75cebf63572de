// Tree simplifications: arithmetic and logical folding on constants (and the cases that must be left
// for run time), const() names and the errno constants.
#include "parser_fixture.h"

// The value side of `x = <expr>`.
static std::string folded(const std::string &expr) {
    std::string tree = ParserTest::parse("x = " + expr);
    if (tree.rfind("expr_stmt(x ", 0) == 0 && tree.back() == ')') {
        return tree.substr(12, tree.size() - 13);
    }
    return tree;
}

TEST_F(ParserTest, ArithmeticOnConstantsIsFolded) {
    static const struct {
        const char *expr;
        const char *value;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"7 // 2 % 3 - 1.5", "const_object(-1.5)"},
        {"10 / 4", "const_object(2.5)"},
        {"1.0 + 2", "const_object(3.0)"},
        {"2 ** -1", "const_object(0.5)"},
        {"2 ** 3 ** 2", "512"},
        {"-2 ** 2", "-4"},
        {"-(-1)", "1"},
        {"+1.5", "const_object(1.5)"},
        {"~0x0f", "-16"},
        {"1 | 2 ^ 3 & 7", "1"},
        {"1 << 4 >> 2", "4"},
        {"0x1F + 0o17 + 0b11 + 1_000_000 + 00", "1000049"},
        {"0x3fffffff + 0", "1073741823"},
        {"-0x3fffffff - 1", "-1073741824"},
        // Left for run time: they raise there (division by zero, @ on numbers, negative or huge shifts,
        // small-int overflow, ~ of a float) or involve something that is not a number.
        {"1 / 0", "term(1 / 0)"},
        {"1.5 // 0", "term(const_object(1.5) // 0)"},
        {"5 % 0", "term(5 % 0)"},
        {"1 @ 2", "term(1 @ 2)"},
        {"1 << -1", "shift_expr(1 << -1)"},
        {"1 << 100000000", "shift_expr(1 << 100000000)"},
        {"~1.5", "factor_2(~ const_object(1.5))"},
        {"0 ** -1", "power(0 -1)"},
        {"True + 1", "arith_expr(True + 1)"},
        {"'a' * 2", "term('a' * 2)"},
        {"1 + 2 + y", "arith_expr(1 + 2 + y)"},
        {"-y", "factor_2(- y)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(folded(c.expr), c.value) << c.expr;
    }
}

TEST_F(ParserTest, LogicalOperatorsOnConstantsAreFolded) {
    static const struct {
        const char *expr;
        const char *value;
    } cases[] = {
        {"x or False or y", "or_test(x y)"},
        {"False or x", "x"},
        {"x or False", "or_test(x False)"},  // the last operand is the value when all others are false
        {"True or f()", "True"},             // f is never called
        {"x or 1 or y", "or_test(x 1)"},
        {"0 or '' or ()", "atom_paren(_)"},
        {"a and 1 and b", "and_test(a b)"},
        {"0 and f()", "0"},
        {"(1 and 0) or 5", "5"},
        {"1.5 and 'abc'", "'abc'"},
        {"not 0", "True"},
        {"not (1, 2)", "False"},
        {"not ()", "True"},
        {"not x", "not_test_2(x)"},
        {"not not None", "False"},
        {"a < 1 < 2", "comparison(a < 1 < 2)"},  // comparisons are not folded
    };
    for (const auto &c : cases) {
        EXPECT_EQ(folded(c.expr), c.value) << c.expr;
    }
}

TEST_F(ParserTest, ConstNamesAreReplacedByTheirValues) {
    EXPECT_EQ(parse("A = const(5)\nprint(A + 1)\n"),
              "file_input_2(expr_stmt(A 5) expr_stmt(atom_expr_normal(print trailer_paren(6)) _))");
    // A private name never exists at run time.
    EXPECT_EQ(parse("_B = const(2)\nx = _B\n"), "file_input_2(pass_stmt() expr_stmt(x 2))");
    EXPECT_EQ(parse("C: int = const(3)\nx = C\n"), "file_input_2(expr_stmt(C annassign(int 3)) expr_stmt(x 3))");
    // Values are folded first, and may use earlier constants; the names reach into every scope.
    EXPECT_EQ(parse("A = const(1 + 2)\nB = const(A * 2)\ndef f():\n    return B\n"),
              "file_input_2(expr_stmt(A 3) expr_stmt(B 6) funcdef(f _ _ return_stmt(6) _))");
    EXPECT_EQ(parse("S = const('hello')\nT = const((1, 2.5))\nx = S, T\n"),
              "file_input_2(expr_stmt(S 'hello') expr_stmt(T const_object((1, 2.5))) "
              "expr_stmt(x const_object(('hello', (1, 2.5)))))");
    // Every name parsed as an atom is replaced (a keyword argument too), an attribute name is not.
    EXPECT_EQ(parse("A = const(1)\nx.A = f(A=A)\n"),
              "file_input_2(expr_stmt(A 1) expr_stmt(atom_expr_normal(x trailer_period(A)) "
              "atom_expr_normal(f trailer_paren(argument(1 1)))))");
    // Not declarations: other targets and chained assignments keep the call.
    EXPECT_EQ(folded("const"), "const");
    EXPECT_EQ(parse("x.y = const(1)"), "expr_stmt(atom_expr_normal(x trailer_period(y)) atom_expr_normal(const "
                                       "trailer_paren(1)))");
    EXPECT_EQ(parse("A = B = const(1)"),
              "expr_stmt(A expr_stmt_assign_list(B atom_expr_normal(const trailer_paren(1))))");
}

TEST_F(ParserTest, ConstOfANonConstantIsASyntaxError) {
    static const char *const sources[] = {"D = const(x)", "D = const()", "D = const(1, 2)", "D = const([1])",
                                          "D: int = const(f(1))"};
    for (const char *src : sources) {
        EXPECT_EQ(parse(src), "SyntaxError: not a constant @1") << src;
    }
    // The line is the line of the const() call.
    EXPECT_EQ(parse("x = 1\n\nD = \\\n  const(y)\n"), "SyntaxError: not a constant @4");
}

TEST_F(ParserTest, ErrnoConstantsAreCompiledIn) {
    EXPECT_EQ(folded("errno.ENOENT"), "2");
    EXPECT_EQ(folded("errno.ENOTCONN + 1"), "129");
    // Only errno.NAME of a known constant: anything else stays an attribute lookup.
    EXPECT_EQ(folded("errno.EBADF.real"),
              "atom_expr_normal(errno atom_expr_trailers(trailer_period(EBADF) trailer_period(real)))");
    EXPECT_EQ(folded("errno.foo"), "atom_expr_normal(errno trailer_period(foo))");
    EXPECT_EQ(folded("os.ENOENT"), "atom_expr_normal(os trailer_period(ENOENT))");
    EXPECT_EQ(folded("errno(1)"), "atom_expr_normal(errno trailer_paren(1))");
}
