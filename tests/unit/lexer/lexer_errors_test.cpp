// Lexical errors as error tokens with their positions, the one exception the lexer raises, NUL bytes
// in the source, and malformed input that must neither crash nor read past the source buffer.
#include "lexer_fixture.h"

TEST_F(LexerTest, ErrorTokensCarryTheirPosition) {
    struct {
        const char *src;
        const char *errors;
    } cases[] = {
        {"x = 'abc\ny = 1\n", "LONELY_STRING_OPEN 1:5\n"},
        {"x = 1\ns = '''abc\n\n", "LONELY_STRING_OPEN 2:5\n"},
        {"s = 'abc\\", "LONELY_STRING_OPEN 1:5\n"},
        {"if a:\n    b\n  c\n", "DEDENT_MISMATCH 3:3\n"},
        {"a\nb = '\\x4g'\n", "INVALID 2:5\n"},
        {"b'\\777' '\\U00110000' '\\u12'", "INVALID 1:1\nINVALID 1:9\n"},
        {"x = 1\ny = $ ? `\n", "INVALID 2:5\nINVALID 2:7\nINVALID 2:9\n"},
        {"\n\nf'{}'", "MALFORMED_FSTRING 3:1\n"},
        {"f'{ }' f'{=}'", "MALFORMED_FSTRING 1:1\n"},
        {"f'{x'", "MALFORMED_FSTRING 1:1\n"},  // the literal ends inside the field
        {"f'{x#}'", "MALFORMED_FSTRING 1:1\n"},
        {"f'{a]}'", "MALFORMED_FSTRING 1:1\n"},
        {"f'{x\ny'", "LONELY_STRING_OPEN 1:1\nLONELY_STRING_OPEN 2:2\n"},
        {"f'''{x", "LONELY_STRING_OPEN 1:1\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errors(c.src), c.errors) << c.src;
    }
    // Lexing goes on after an error token.
    EXPECT_EQ(dump("'a\nb\n"), "LONELY_STRING_OPEN 1:1 a\nNEWLINE 1:3\nNAME 2:1 b\nNEWLINE 2:2\nEND 3:1\n");
}

// A byte reader over a string that counts how often it is closed.
struct CountingReader {
    const char *cur;
    const char *end;
    int closes;
};

static qn_uint_t counting_readbyte(void *data) {
    CountingReader *r = (CountingReader *)data;
    return r->cur < r->end ? (byte)*r->cur++ : QN_READER_EOF;
}

static void counting_close(void *data) { ((CountingReader *)data)->closes += 1; }

static qn_reader_t counting_reader(CountingReader *r, const char *src) {
    *r = {src, src + strlen(src), 0};
    return {r, counting_readbyte, counting_close};
}

TEST_F(LexerTest, UnicodeNameEscapeRaisesNotImplementedError) {
    // In a later token: the parser owns the lexer then and frees it.
    EXPECT_EQ(dump("x = 1\ny = '\\N{DASH}'\n"),
              "NAME 1:1 x\nDEL_EQUAL 1:3\nINTEGER 1:5 1\nNEWLINE 1:6\nNAME 2:1 y\nDEL_EQUAL 2:3\n"
              "raised unicode name escapes\n");
    // In the first token: the lexer is not handed out, so it closes the reader itself.
    CountingReader r;
    qn_reader_t reader = counting_reader(&r, "'\\N{DASH}'");
    qn_obj_t exc = catch_raise([&] { qn_lexer_new(0, reader); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_EQ(qn_obj_get_type(exc), &qn_type_NotImplementedError);
    EXPECT_EQ(exc_message(exc), "unicode name escapes");
    EXPECT_EQ(r.closes, 1);
    // Raw strings and bytes have no such escape.
    EXPECT_EQ(errors("r'\\N{DASH}' b'\\N{DASH}'"), "");
}

TEST_F(LexerTest, FreeClosesTheReaderAndReleasesEveryBuffer) {
    gc_info_t before, after;
    gc_info(&before);
    CountingReader r;
    std::string src = "x = f'{a}' f'{f\"{b}\"}'\n";
    for (int i = 1; i <= 30; i++) {  // enough levels to grow the indentation stack
        src += std::string(i, ' ') + "if y:\n";
    }
    src += std::string(31, ' ') + "z = '" + std::string(500, 'q') + "'\n";
    qn_lexer_t *lex = qn_lexer_new(0, counting_reader(&r, src.c_str()));
    while (lex->tok_kind != QN_TOKEN_END) {
        qn_lexer_to_next(lex);
    }
    qn_lexer_free(lex);
    qn_lexer_free(nullptr);
    gc_info(&after);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(after.used, before.used);
}

// A NUL byte is not valid source anywhere (it used to be read as 0x01, silently changing string
// literals): the token that contains or follows it is INVALID, placed at the NUL, so the parser
// raises SyntaxError "invalid syntax" there.
TEST_F(LexerTest, NulBytesAreRejectedWhereTheyAre) {
    struct {
        std::string src;
        const char *errors;
    } cases[] = {
        {std::string("x = 'a\0b'\n", 10), "INVALID 1:7\n"},
        {std::string("s = '''\n\0'''", 12), "INVALID 2:1\n"},
        {std::string("x\0y", 3), "INVALID 1:2\n"},
        {std::string("x = 1 # \0\ny", 11), "INVALID 1:9\n"},
        {std::string("x = 1\n\0", 7), "INVALID 2:1\n"},
        {std::string("f'{x}\0'", 7), "INVALID 1:6\n"},
        {std::string("f'{x}'\0", 7), "INVALID 1:7\nINVALID 1:7\n"},  // the literal, then the NUL itself
        {std::string("'x'\0", 4), "INVALID 1:4\n"},
        {std::string("f'{x\0}'", 7), "INVALID 1:5\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(errors(c.src), c.errors) << c.src.size();
    }
    // An escape may still produce the byte 0.
    EXPECT_EQ(dump("'\\0\\x00'"), "STRING 1:1 \\x00\\x00\nNEWLINE 1:9\nEND 2:1\n");
}

static size_t count_lines_starting(const std::string &dump, const char *prefix) {
    size_t n = 0, pos = 0;
    std::string needle = std::string("\n") + prefix;
    std::string d = "\n" + dump;
    while ((pos = d.find(needle, pos)) != std::string::npos) {
        n++;
        pos += needle.size();
    }
    return n;
}

TEST_F(LexerTest, DeepBracketsAndIndentation) {
    std::string deep = std::string(100000, '(') + "x" + std::string(100001, ')') + "\ny\n";
    std::string d = dump(deep, 300000);
    EXPECT_EQ(count_lines_starting(d, "DEL_PAREN_OPEN"), 100000u);
    EXPECT_EQ(count_lines_starting(d, "DEL_PAREN_CLOSE"), 100001u);
    EXPECT_EQ(count_lines_starting(d, "NEWLINE"), 0u);  // one closing bracket too many: depth -1
    EXPECT_NE(d.find("NAME 2:1 y\nEND 3:1\n"), std::string::npos);

    std::string nested;
    for (int i = 0; i < 300; i++) {
        nested += std::string(i, ' ') + "if a:\n";
    }
    nested += std::string(300, ' ') + "b\nc\n";
    d = dump(nested);
    EXPECT_EQ(count_lines_starting(d, "INDENT"), 300u);
    EXPECT_EQ(count_lines_starting(d, "DEDENT"), 300u);
    EXPECT_EQ(errors(nested), "");

    // The indentation stack holds 16-bit columns: deeper lines are refused, not wrapped around.
    EXPECT_EQ(errors("if a:\n" + std::string(65535, ' ') + "b\n"), "");
    EXPECT_EQ(errors("if a:\n" + std::string(65536, ' ') + "b\n"), "INVALID 2:65537\n");
    EXPECT_EQ(errors("if a:\n" + std::string(1u << 20, ' ') + "b\n"), "INVALID 2:1048577\n");
}

TEST_F(LexerTest, LongLinesPassThroughAndInvalidUtf8IsRefused) {
    std::string name(100000, 'n');
    std::string s(200000, 's');
    EXPECT_EQ(dump(name + " = '" + s + "'"), "NAME 1:1 " + name + "\nDEL_EQUAL 1:100002\nSTRING 1:100004 " + s
                                                 + "\nNEWLINE 1:300006\nEND 2:1\n");
    // Valid UTF-8 passes through; a token holding a byte that breaks it is invalid, placed at that byte.
    EXPECT_EQ(dump("\xe2\x82\xac = '\xf0\x9f\x98\x80'"), "NAME 1:1 \\xe2\\x82\\xac\nDEL_EQUAL 1:5\n"
                                                      "STRING 1:7 \\xf0\\x9f\\x98\\x80\nNEWLINE 1:13\nEND 2:1\n");
    EXPECT_EQ(dump("\xff\xfe = '\xc3(\x80'"), "INVALID 1:1 \\xff\\xfe\nDEL_EQUAL 1:4\nINVALID 1:8 \\xc3(\\x80\n"
                                                 "NEWLINE 1:11\nEND 2:1\n");
    EXPECT_EQ(dump("\xef\xbb\xbf" "abc"), "NAME 1:1 abc\nNEWLINE 1:4\nEND 2:1\n") << "a leading byte-order mark is skipped";
}

// Every prefix of a program that uses every literal form ends in END (or the error tokens) without
// touching a byte past the end of the source; the source copies are exactly as long as the prefix.
TEST_F(LexerTest, EveryTruncationOfAProgramLexesSafely) {
    const std::string program =
        "def f(a, *b, **c) -> None:\n"
        "\tx = f'{a!r:>{w}} {b[\"k\"]=} {{}} {f\"{c}\"}' '{' rb'\\x00' \\\n"
        "        + '''tri'ple\r\n''' + r\"\\\"\" + 0x_1F + 1e-3j + .5 ... # comment\r"
        "    if x: return '\\u00e9\\U0001F600\\101\\q' b'\\777' f'{' f'{}'\n"
        "  y = (1,\n [2, {3: 4}]) << 2 >>= 3 != 4 := 5 ; z @= \\N\n";
    for (size_t len = 0; len <= program.size(); len++) {
        std::string d = dump(program.substr(0, len));
        size_t last = d.rfind('\n', d.size() - 2);
        last = last == std::string::npos ? 0 : last + 1;
        ASSERT_EQ(d.compare(last, 4, "END "), 0) << len << "\n" << d;
    }
}
