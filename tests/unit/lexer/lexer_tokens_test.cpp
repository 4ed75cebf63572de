// Token dumps of small programs: layout, names and keywords, numbers, operators, string and bytes
// literals, f-string rewriting.
#include "lexer_fixture.h"

// The numbering is shared with the grammar tables and parse-tree leaves.
static_assert(QN_TOKEN_NEWLINE == 5 && QN_TOKEN_NAME == 8 && QN_TOKEN_ELLIPSIS == 13);
// The 36 keyword kinds fill 14 to 49 without a gap. KeywordsAndNames depends on this when it adds
// a list index to QN_TOKEN_KW_FALSE: index 0 is False (14) and index 35 is yield (49).
static_assert(QN_TOKEN_KW_FALSE == 14 && QN_TOKEN_KW_YIELD == 49 && QN_TOKEN_OP_ASSIGN == 50);
static_assert(QN_TOKEN_OP_DBL_STAR == 70 && QN_TOKEN_DEL_DBL_STAR_EQUAL == 83 && QN_TOKEN_DEL_PAREN_OPEN == 84);
static_assert(QN_TOKEN_DEL_MINUS_MORE == 95 && QN_TOKEN_NUMBER_OF == 96);

// One row of a dump table. The name appears in the failure message, and expected is the whole
// dump, END line included, so an extra or missing token fails the row.
struct DumpCase {
    const char *name;
    std::string src;
    std::string expected;
};

static void check_dumps(const DumpCase *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(LexerTest::dump(cases[i].src), cases[i].expected) << cases[i].name;
    }
}

// The tokens of the ".format(...)" call injected after an f-string, all at position pos; more_args
// are the token lines of further arguments.
static std::string format_call(const char *pos, std::initializer_list<const char *> names,
                               const std::string &more_args = "") {
    // For pos "1:14" p is " 1:14\n", the complete rest of a line for a token without text. NAME
    // lines carry text after the position, so they take p without its newline, giving "NAME 1:14
    // format".
    std::string p = std::string(" ") + pos + "\n";
    std::string out = "DEL_PERIOD" + p + "NAME" + p.substr(0, p.size() - 1) + " format\nDEL_PAREN_OPEN" + p;
    // An argument is its expression in parentheses followed by a comma, the last one too: {"a",
    // "b"} stands for .format((a),(b),).
    for (const char *n : names) {
        out += "DEL_PAREN_OPEN" + p + "NAME" + p.substr(0, p.size() - 1) + " " + n + "\nDEL_PAREN_CLOSE" + p
               + "DEL_COMMA" + p;
    }
    return out + more_args + "DEL_PAREN_CLOSE" + p;
}

// A tab moves to the next stop, so "\tx" puts x in column 9. In the long case the else in column 1
// closes the blocks of columns 9 and 5, hence two DEDENT lines at 8:1 before KW_ELSE. A newline
// inside brackets or after a backslash gives no NEWLINE, while a last line without one still gets
// it. On a dedent to an unknown level DEDENT_MISMATCH stands where the NEWLINE would, and the
// DEDENT follows.
TEST_F(LexerTest, LayoutTokens) {
    const DumpCase cases[] = {
        {"empty input", "", "END 1:1\n"},
        {"no final newline", "x", "NAME 1:1 x\nNEWLINE 1:2\nEND 2:1\n"},
        {"indented first line", "  x\n", "INDENT 1:3 x\nNEWLINE 1:4\nEND 2:1\n"},
        {"comment and blank first lines", "# c\n  \nx", "NEWLINE 1:4\nNAME 3:1 x\nNEWLINE 3:2\nEND 4:1\n"},
        {"blocks, blank and comment lines, brackets, continuation",
         "if a:\n    b\n\n    # note\n    if c:\n\tx = [1,\n  2]\nelse:\n  y = 1 + \\\n      2",
         R"(KW_IF 1:1 if
NAME 1:4 a
DEL_COLON 1:5
NEWLINE 1:6
INDENT 2:5
NAME 2:5 b
NEWLINE 2:6
KW_IF 5:5 if
NAME 5:8 c
DEL_COLON 5:9
NEWLINE 5:10
INDENT 6:9
NAME 6:9 x
DEL_EQUAL 6:11
DEL_BRACKET_OPEN 6:13
INTEGER 6:14 1
DEL_COMMA 6:15
INTEGER 7:3 2
DEL_BRACKET_CLOSE 7:4
NEWLINE 7:5
DEDENT 8:1
DEDENT 8:1
KW_ELSE 8:1 else
DEL_COLON 8:5
NEWLINE 8:6
INDENT 9:3
NAME 9:3 y
DEL_EQUAL 9:5
INTEGER 9:7 1
OP_PLUS 9:9
INTEGER 10:7 2
NEWLINE 10:8
DEDENT 11:1
END 11:1
)"},
        {"tab stops every 8 columns", "if x:\n  \ty\n", R"(KW_IF 1:1 if
NAME 1:4 x
DEL_COLON 1:5
NEWLINE 1:6
INDENT 2:9
NAME 2:9 y
NEWLINE 2:10
DEDENT 3:1
END 3:1
)"},
        {"dedent to an unknown level", "if 1:\n    a\n  b\n", R"(KW_IF 1:1 if
INTEGER 1:4 1
DEL_COLON 1:5
NEWLINE 1:6
INDENT 2:5
NAME 2:5 a
DEDENT_MISMATCH 3:3
DEDENT 3:3
NAME 3:3 b
NEWLINE 3:4
END 4:1
)"},
        {"more closing brackets than opened: newlines ignored after", ")\nx\n", R"(DEL_PAREN_CLOSE 1:1
NAME 2:1 x
END 3:1
)"},
    };
    check_dumps(cases, QN_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, LineEndingsAllGiveTheSameTokens) {
    // The line feed version is the reference. It has a newline inside a triple-quoted string as
    // well as at line ends, because both must be folded to one character.
    std::string lf = dump("if a:\n  b = '''x\ny'''\nc\n");
    EXPECT_EQ(dump("if a:\r\n  b = '''x\r\ny'''\r\nc\r\n"), lf);
    EXPECT_EQ(dump("if a:\r  b = '''x\ry'''\rc\r"), lf);
    EXPECT_EQ(dump("if a:\r\n  b = '''x\ry'''\nc\r"), lf);
    EXPECT_NE(lf.find("STRING 2:7 x\\x0ay\n"), std::string::npos) << lf;
    EXPECT_NE(lf.find("NAME 4:1 c\n"), std::string::npos) << lf;
}

// Keywords are matched on the whole word: Falsey and iff run past one and __debug_ falls short, so
// they are names. Columns count bytes, not characters: the five-byte name at 1:27 with its two
// accented letters ends at column 31, and after a blank _x9 starts at 33.
TEST_F(LexerTest, KeywordsAndNames) {
    // In the order of the KW_ kinds, since the position in this list selects the expected kind.
    static const char *const keywords[] = {
        "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
        "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if",
        "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while",
        "with", "yield",
    };
    for (size_t i = 0; i < QN_ARRAY_SIZE(keywords); i++) {
        // __debug__ has a number of its own, 14 + 3, but the lexer hands out KW_TRUE or KW_FALSE
        // in its place, which DebugFollowsTheOptimisationLevel covers.
        if (i + QN_TOKEN_KW_FALSE == QN_TOKEN_KW___DEBUG__) {
            continue;
        }
        std::string kind = token_kind_name((qn_token_kind_t)(QN_TOKEN_KW_FALSE + i));
        EXPECT_EQ(dump(keywords[i]), kind + " 1:1 " + keywords[i] + "\nNEWLINE 1:" +
                                         std::to_string(strlen(keywords[i]) + 1) + "\nEND 2:1\n");
    }
    // Near misses of keywords, in and around the table, and UTF-8 bytes inside names.
    EXPECT_EQ(dump("Falsey iff _ a z __debug_ \xc3\xa9t\xc3\xa9 _x9"), R"(NAME 1:1 Falsey
NAME 1:8 iff
NAME 1:12 _
NAME 1:14 a
NAME 1:16 z
NAME 1:18 __debug_
NAME 1:27 \xc3\xa9t\xc3\xa9
NAME 1:33 _x9
NEWLINE 1:36
END 2:1
)");
}

TEST_F(LexerTest, DebugFollowsTheOptimisationLevel) {
    EXPECT_EQ(dump("__debug__"), "KW_TRUE 1:1 __debug__\nNEWLINE 1:10\nEND 2:1\n");
    // The level is read while the lexer runs, so changing it between two dumps of the same source
    // switches the kind. The token keeps the text __debug__ either way.
    qn_state_ctx.vm.qn_optimise_value = 1;
    EXPECT_EQ(dump("__debug__"), "KW_FALSE 1:1 __debug__\nNEWLINE 1:10\nEND 2:1\n");
}

// Underscores are dropped from the text (1_000 becomes 1000) and an exponent E becomes e, while
// positions still follow the source, so the next number starts at 1:7. In 0b1e1 the e is no
// exponent, so the token stays an INTEGER. Letters that follow directly stay in the token: 1if is
// a single INTEGER, not a number and a keyword.
TEST_F(LexerTest, Numbers) {
    EXPECT_EQ(dump("1_000 0x_1F 0b1e1 0o17 1e-3j 2E+5 .5 5. 1.5j 3J 1if 007"), R"(INTEGER 1:1 1000
INTEGER 1:7 0x1F
INTEGER 1:13 0b1e1
INTEGER 1:19 0o17
FLOAT_OR_IMAG 1:24 1e-3j
FLOAT_OR_IMAG 1:30 2e+5
FLOAT_OR_IMAG 1:35 .5
FLOAT_OR_IMAG 1:38 5.
FLOAT_OR_IMAG 1:41 1.5j
FLOAT_OR_IMAG 1:46 3J
INTEGER 1:49 1if
INTEGER 1:53 007
NEWLINE 1:56
END 2:1
)");
    // A number ends at anything but letters, digits, "." and "_"; "x.y" stays three tokens.
    EXPECT_EQ(dump("1+x.y"), R"(INTEGER 1:1 1
OP_PLUS 1:2
NAME 1:3 x
DEL_PERIOD 1:4
NAME 1:5 y
NEWLINE 1:6
END 2:1
)");
}

TEST_F(LexerTest, OperatorsAndDelimiters) {
    // Every operator, separated by blanks so each is matched on its own.
    const char *ops[] = {"(", ")", "[", "]", "{", "}", ",", ";", "~", ":", ":=", "=", "==", "!=", "<", "<=",
                         "<<", "<<=", ">", ">=", ">>", ">>=", "*", "*=", "**", "**=", "+", "+=", "-", "-=",
                         "->", "&", "&=", "|", "|=", "/", "/=", "//", "//=", "%", "%=", "^", "^=", "@", "@=",
                         ".", "..."};
    // Same order as ops and not the order of the kind values, so a new operator needs an entry at
    // the same place in both lists.
    const char *kinds[] = {"DEL_PAREN_OPEN", "DEL_PAREN_CLOSE", "DEL_BRACKET_OPEN", "DEL_BRACKET_CLOSE",
                           "DEL_BRACE_OPEN", "DEL_BRACE_CLOSE", "DEL_COMMA", "DEL_SEMICOLON", "OP_TILDE",
                           "DEL_COLON", "OP_ASSIGN", "DEL_EQUAL", "OP_DBL_EQUAL", "OP_NOT_EQUAL", "OP_LESS",
                           "OP_LESS_EQUAL", "OP_DBL_LESS", "DEL_DBL_LESS_EQUAL", "OP_MORE", "OP_MORE_EQUAL",
                           "OP_DBL_MORE", "DEL_DBL_MORE_EQUAL", "OP_STAR", "DEL_STAR_EQUAL", "OP_DBL_STAR",
                           "DEL_DBL_STAR_EQUAL", "OP_PLUS", "DEL_PLUS_EQUAL", "OP_MINUS", "DEL_MINUS_EQUAL",
                           "DEL_MINUS_MORE", "OP_AMPERSAND", "DEL_AMPERSAND_EQUAL", "OP_PIPE",
                           "DEL_PIPE_EQUAL", "OP_SLASH", "DEL_SLASH_EQUAL", "OP_DBL_SLASH",
                           "DEL_DBL_SLASH_EQUAL", "OP_PERCENT", "DEL_PERCENT_EQUAL", "OP_CARET",
                           "DEL_CARET_EQUAL", "OP_AT", "DEL_AT_EQUAL", "DEL_PERIOD", "ELLIPSIS"};
    static_assert(QN_ARRAY_SIZE(ops) == QN_ARRAY_SIZE(kinds));
    std::string src, expected;
    for (size_t i = 0; i < QN_ARRAY_SIZE(ops); i++) {
        // src holds the text before this operator, so its size plus one is the operator's column:
        // "(" is at 1:1 and ")" at 1:3. The append has to come after.
        expected += std::string(kinds[i]) + " 1:" + std::to_string(src.size() + 1) + "\n";
        src += std::string(ops[i]) + " ";
    }
    // The brackets above are balanced, so the line still ends in a NEWLINE.
    expected += "NEWLINE 1:" + std::to_string(src.size() + 1) + "\nEND 2:1\n";
    EXPECT_EQ(dump(src), expected);

    // Longest match without blanks; ".." is two periods; "!" alone and "$" start no token.
    EXPECT_EQ(dump("a<<=b**=c->d..e!f$"), R"(NAME 1:1 a
DEL_DBL_LESS_EQUAL 1:2
NAME 1:5 b
DEL_DBL_STAR_EQUAL 1:6
NAME 1:9 c
DEL_MINUS_MORE 1:10
NAME 1:12 d
DEL_PERIOD 1:13
DEL_PERIOD 1:14
NAME 1:15 e
INVALID 1:16
NAME 1:17 f
INVALID 1:18
NEWLINE 1:19
END 2:1
)");
}

TEST_F(LexerTest, StringAndBytesLiterals) {
    // Adjacent pieces of one type form one token at the first piece's position. An escape in a
    // string names a code point, which the dump shows as UTF-8: '\xff' prints as \xc3\xbf, while
    // b'\xff' is the single byte \xff. '\1234' takes three octal digits, 123 or 83, the letter S,
    // and leaves the 4. The end of a logical line stops the joining, so 'g' and 'h' stay apart.
    const DumpCase cases[] = {
        {"escapes to one code point each", R"('\x41\101\u0041' '\xff' '\U0001F600' '\0')",
         "STRING 1:1 AAA\\xc3\\xbf\\xf0\\x9f\\x98\\x80\\x00\nNEWLINE 1:42\nEND 2:1\n"},
        {"single-character escapes", R"('\a\b\f\n\r\t\v\\\'\"')",
         "STRING 1:1 \\x07\\x08\\x0c\\x0a\\x0d\\x09\\x0b\\'\"\nNEWLINE 1:23\nEND 2:1\n"},
        {"unknown escapes keep the backslash", R"('\q\8\ ')", "STRING 1:1 \\q\\8\\ \nNEWLINE 1:9\nEND 2:1\n"},
        {"octal escape of three digits at most", R"('\1234')", "STRING 1:1 S4\nNEWLINE 1:8\nEND 2:1\n"},
        {"bytes: one byte per escape, no \\u, \\U or \\N", R"(b'\x00\xff\377\u0041\U1\N{X}')",
         "BYTES 1:1 \\x00\\xff\\xff\\u0041\\U1\\N{X}\nNEWLINE 1:30\nEND 2:1\n"},
        {"raw pieces keep backslashes", R"(r'\'' rb'\n' br'\\' r'\x')",
         "STRING 1:1 \\'\nBYTES 1:7 \\n\\\\\nSTRING 1:21 \\x\nNEWLINE 1:26\nEND 2:1\n"},
        {"backslash-newline inside a literal", "'a\\\nb'\n", "STRING 1:1 ab\nNEWLINE 2:3\nEND 3:1\n"},
        {"triple quotes hold quotes and newlines", "'''a'b''c''' \"\"\"x\n\"\"\"",
         "STRING 1:1 a'b''cx\\x0a\nNEWLINE 2:4\nEND 3:1\n"},
        {"empty literals", "'' \"\" ''''''", "STRING 1:1\nNEWLINE 1:13\nEND 2:1\n"},
        {"prefixes are lower case only", "u'x' Rb'x' B'x' bf'x'", R"(STRING 1:1 x
NAME 1:6 Rb
STRING 1:8 x
NAME 1:12 B
STRING 1:13 x
NAME 1:17 bf
STRING 1:19 x
NEWLINE 1:22
END 2:1
)"},
        {"adjacent pieces join on one logical line", "x = 'a' 'b'\n('c'\n  'd')\n'e' \\\n 'f'\n'g'\n'h'\n",
         R"(NAME 1:1 x
DEL_EQUAL 1:3
STRING 1:5 ab
NEWLINE 1:12
DEL_PAREN_OPEN 2:1
STRING 2:2 cd
DEL_PAREN_CLOSE 3:6
NEWLINE 3:7
STRING 4:1 ef
NEWLINE 5:5
STRING 6:1 g
NEWLINE 6:4
STRING 7:1 h
NEWLINE 7:4
END 8:1
)"},
        {"bytes next to a string starts a new token", "'a' b'b' b'c' 'd'", R"(STRING 1:1 a
BYTES 1:5 bc
STRING 1:15 d
NEWLINE 1:18
END 2:1
)"},
    };
    check_dumps(cases, QN_ARRAY_SIZE(cases));
}

TEST_F(LexerTest, FStringsBecomeFormatCalls) {
    // The string token keeps the format text with the expressions cut out, and these follow as
    // arguments in the order of their opening braces: {a:{w}.{p}} gives {:{}.{}} with a, w, p, the
    // order in which str.format numbers the fields. Injected tokens carry the position of the next
    // token in the source; in f'{x}' b'y' that is 1:8, past the blank. A brace made by the escape
    // \x7b is text, so it is doubled.
    const DumpCase cases[] = {
        {"fields and a format spec", "f'{a}+{b:>4}'",
         "STRING 1:1 {}+{:>4}\n" + format_call("1:14", {"a", "b"}) + "NEWLINE 1:14\nEND 2:1\n"},
        {"conversions; != stays in the expression", "f'{x!r} {y!s:>3} {a!=b}'",
         "STRING 1:1 {!r} {!s:>3} {}\n" + format_call("1:25", {"x", "y"}, R"(DEL_PAREN_OPEN 1:25
NAME 1:25 a
OP_NOT_EQUAL 1:25
NAME 1:25 b
DEL_PAREN_CLOSE 1:25
DEL_COMMA 1:25
)") + "NEWLINE 1:25\nEND 2:1\n"},
        {"self-documenting fields keep their text and blanks", "f'{x=}' f'{y = }' f'{z=!r:^5}'",
         "STRING 1:1 x={}y = {}z={!r:^5}\n" + format_call("1:31", {"x", "y", "z"}) + "NEWLINE 1:31\nEND 2:1\n"},
        {"doubled braces stay doubled for format", "f'{{}}{{{z}}}'",
         "STRING 1:1 {{}}{{{}}}\n" + format_call("1:15", {"z"}) + "NEWLINE 1:15\nEND 2:1\n"},
        {"nested fields in the format spec", "f'{a:{w}.{p}}'",
         "STRING 1:1 {:{}.{}}\n" + format_call("1:15", {"a", "w", "p"}) + "NEWLINE 1:15\nEND 2:1\n"},
        {"a subscript with quotes and a colon", "f'{d[\"k:\"]}'", R"(STRING 1:1 {}
DEL_PERIOD 1:13
NAME 1:13 format
DEL_PAREN_OPEN 1:13
DEL_PAREN_OPEN 1:13
NAME 1:13 d
DEL_BRACKET_OPEN 1:13
STRING 1:13 k:
DEL_BRACKET_CLOSE 1:13
DEL_PAREN_CLOSE 1:13
DEL_COMMA 1:13
DEL_PAREN_CLOSE 1:13
NEWLINE 1:13
END 2:1
)"},
        {"a nested string holding a colon and a brace", "f\"{'a:b}'}\"", R"(STRING 1:1 {}
DEL_PERIOD 1:12
NAME 1:12 format
DEL_PAREN_OPEN 1:12
DEL_PAREN_OPEN 1:12
STRING 1:12 a:b}
DEL_PAREN_CLOSE 1:12
DEL_COMMA 1:12
DEL_PAREN_CLOSE 1:12
NEWLINE 1:12
END 2:1
)"},
        {"an f-string inside a field, then more source", "f'{f\"{x!r}\"}' + 1", R"(STRING 1:1 {}
DEL_PERIOD 1:15
NAME 1:15 format
DEL_PAREN_OPEN 1:15
DEL_PAREN_OPEN 1:15
STRING 1:15 {!r}
DEL_PERIOD 1:15
NAME 1:15 format
DEL_PAREN_OPEN 1:15
DEL_PAREN_OPEN 1:15
NAME 1:15 x
DEL_PAREN_CLOSE 1:15
DEL_COMMA 1:15
DEL_PAREN_CLOSE 1:15
DEL_PAREN_CLOSE 1:15
DEL_COMMA 1:15
DEL_PAREN_CLOSE 1:15
OP_PLUS 1:15
INTEGER 1:17 1
NEWLINE 1:18
END 2:1
)"},
        {"raw f-strings and escapes", R"(rf'\{x}' fr'{x}\n' f'\x7b{x}')",
         "STRING 1:1 \\{}{}\\n{{{}\n" + format_call("1:30", {"x", "x", "x"}) + "NEWLINE 1:30\nEND 2:1\n"},
        {"an f-string next to bytes", "f'{x}' b'y'",
         "STRING 1:1 {}\n" + format_call("1:8", {"x"}) + "BYTES 1:8 y\nNEWLINE 1:12\nEND 2:1\n"},
    };
    check_dumps(cases, QN_ARRAY_SIZE(cases));
}

// Injected text has no place in the source: lines after a multi-line f-string keep their numbers.
TEST_F(LexerTest, LinesAfterAMultiLineFStringKeepTheirNumbers) {
    EXPECT_EQ(dump("x = f'''{\na}\n{b}'''\ny\n"),
              "NAME 1:1 x\nDEL_EQUAL 1:3\nSTRING 1:5 {}\\x0a{}\n" + format_call("3:7", {"a", "b"})
                  + "NEWLINE 3:7\nNAME 4:1 y\nNEWLINE 4:2\nEND 5:1\n");
}

// Braces of a plain piece joined to an f-string are text, as in CPython: they are doubled for
// str.format whether the plain piece comes before or after the f-string piece.
TEST_F(LexerTest, BracesOfPlainPiecesJoinedToAnFStringAreText) {
    // str.format turns a doubled brace back into one. '{' f'{x}' '}' therefore becomes {{ + {} +
    // }}, and formatting gives the value of x between single braces. A raw \x7b is four plain
    // characters without a brace and stays as it is. With no f-string there is no format call to
    // undo the doubling, so '{' '}' stays {}.
    const DumpCase cases[] = {
        {"around an f-string", "'{' f'{x}' '}'", "STRING 1:1 {{{}}}\n" + format_call("1:15", {"x"})
                                                     + "NEWLINE 1:15\nEND 2:1\n"},
        {"several plain pieces first", "'a{}' 'b{' f'{c}'", "STRING 1:1 a{{}}b{{{}\n"
                                                               + format_call("1:18", {"c"})
                                                               + "NEWLINE 1:18\nEND 2:1\n"},
        {"raw and escaped braces", R"(r'{' f'{x}' r'}\x7b' '\x7b')",
         "STRING 1:1 {{{}}}\\x7b{{\n" + format_call("1:28", {"x"}) + "NEWLINE 1:28\nEND 2:1\n"},
        {"without an f-string braces stay single", "'{' '}'", "STRING 1:1 {}\nNEWLINE 1:8\nEND 2:1\n"},
    };
    check_dumps(cases, QN_ARRAY_SIZE(cases));
}
