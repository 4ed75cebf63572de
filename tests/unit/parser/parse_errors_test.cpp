// Every way a parse fails: the exception, its message and the line it reports; the lexer is freed on
// every path, and running out of memory is a MemoryError, never a crash.
#include "parser_fixture.h"
#include "py/misc.h"

TEST_F(ParserTest, SyntaxErrorsCarryMessageAndLine) {
    static const struct {
        const char *src;
        const char *error;
    } cases[] = {
        // No rule fits a token, input is left over, a statement is cut short.
        {"x = 1 +", "SyntaxError: invalid syntax @1"},
        {"x = 1\ny = = 2\n", "SyntaxError: invalid syntax @2"},
        {"def f(:\n    pass\n", "SyntaxError: invalid syntax @1"},
        {"x = (1\n\n", "SyntaxError: invalid syntax @3"},  // reported at the end of input
        {"f(a b)", "SyntaxError: invalid syntax @1"},
        {"x = 1 2", "SyntaxError: invalid syntax @1"},
        {"if x:\npass\n", "SyntaxError: invalid syntax @2"},
        {"@dec\nx = 1\n", "SyntaxError: invalid syntax @2"},
        {"import a.", "SyntaxError: invalid syntax @1"},
        {"x = {1: 2, **d: 3}", "SyntaxError: invalid syntax @1"},
        {"a\nb\n)\n", "SyntaxError: invalid syntax @3"},
        // Error tokens of the lexer.
        {"x = 1\ny = $\n", "SyntaxError: invalid syntax @2"},
        {"x = 'abc\n", "SyntaxError: invalid syntax @1"},
        {"\n\nx = f'{}'\n", "SyntaxError: malformed f-string @3"},
        // Layout.
        {"  x = 1", "IndentationError: unexpected indent @1"},
        {"x = 1\n    y = 2\n", "IndentationError: unexpected indent @2"},
        {"if a:\n    b\n  c\n", "IndentationError: unindent doesn't match any outer indent level @3"},
        // Number literals.
        {"x = 012", "SyntaxError: invalid syntax for integer with base 0 @1"},
        {"x = 1\ny = 0b2\n", "SyntaxError: invalid syntax for integer with base 2 @2"},
        {"x = 0x", "SyntaxError: invalid syntax for integer with base 16 @1"},
        {"x = 1if y else z", "SyntaxError: invalid syntax for integer with base 10 @1"},
        {"x = 1e", "SyntaxError: invalid syntax for number @1"},
        {"\nx = 1.2.3", "SyntaxError: invalid syntax for number @2"},
        {"x = 1jj", "SyntaxError: invalid syntax for number @1"},
        {"x = (1 +\n 1e+)", "SyntaxError: invalid syntax for number @2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.src), c.error) << c.src;
    }
    // An expression to evaluate must not be empty, and must be one expression.
    EXPECT_EQ(parse_eval(""), "SyntaxError: invalid syntax @1");
    EXPECT_EQ(parse_eval("\n"), "SyntaxError: invalid syntax @1");
    EXPECT_EQ(parse_eval("1; 2"), "SyntaxError: invalid syntax @1");
    EXPECT_EQ(parse_eval("x = 1"), "SyntaxError: invalid syntax @1");
    EXPECT_EQ(parse_single("x = 1\ny = 2\n"), "SyntaxError: invalid syntax @2");
    // The lexer's own exception passes through.
    EXPECT_EQ(parse("x = 1\ny = '\\N{DASH}'\n"), "NotImplementedError: unicode name escapes");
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

static void counting_close(void *data) {
    ((CountingReader *)data)->closes += 1;
}

// Parses src through a counting reader; returns what was raised (or "") and how often the reader closed.
static std::string parse_counting(const char *src, int *closes, qn_parse_input_kind_t kind = QN_PARSE_FILE_INPUT) {
    static CountingReader r;
    r = {src, src + strlen(src), 0};
    qn_obj_t exc = catch_raise([&] {
        qn_lexer_t *lex = qn_lexer_new(0, qn_reader_t{&r, counting_readbyte, counting_close});
        qn_parse_tree_t tree = qn_parse(lex, kind);
        qn_parse_tree_clear(&tree);
    });
    *closes = r.closes;
    return exc == QN_NULL_OBJ ? "" : exception_text(exc);
}

TEST_F(ParserTest, TheLexerIsFreedOnEveryPath) {
    static const struct {
        const char *src;
        const char *error;
    } cases[] = {
        {"x = 1\n", ""},
        {"x = = 1\n", "SyntaxError: invalid syntax @1"},
        {"x = 0b2\n", "SyntaxError: invalid syntax for integer with base 2 @1"},
        {"D = const(x)\n", "SyntaxError: not a constant @1"},
        {"x = '\\N{DASH}'\n", "NotImplementedError: unicode name escapes"},
        {"x = 1\n  y\n", "IndentationError: unexpected indent @2"},
    };
    for (const auto &c : cases) {
        int closes = -1;
        EXPECT_EQ(parse_counting(c.src, &closes), c.error) << c.src;
        EXPECT_EQ(closes, 1) << c.src;
    }
}

// Fills the heap until even one block cannot be had; the blocks stay reachable from the returned list.
static void **exhaust_heap(void) {
    void **list = nullptr;
    for (size_t size = 4096; size >= 16; size /= 2) {
        void **p;
        while ((p = (void **)m_malloc_maybe(size)) != nullptr) {
            p[0] = list;
            list = p;
        }
    }
    return list;
}

TEST_F(ParserTest, NoMemoryForTheStacksIsAMemoryError) {
    static CountingReader r;
    r = {"x = 1\n", nullptr, 0};
    r.end = r.cur + strlen(r.cur);
    void **volatile hoard = nullptr;
    qn_obj_t exc = catch_raise([&] {
        qn_lexer_t *lex = qn_lexer_new(0, qn_reader_t{&r, counting_readbyte, counting_close});
        hoard = exhaust_heap();
        qn_parse(lex, QN_PARSE_FILE_INPUT);
    });
    // With not one block left the message itself cannot be allocated: the emergency MemoryError is raised.
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_EQ(exception_text(exc).rfind("MemoryError", 0), 0u);
    EXPECT_EQ(r.closes, 1);
    EXPECT_NE(hoard, nullptr);
}

// A program large enough that the stacks and chunks must grow past a small heap.
TEST_F(ParserTest, RunningOutOfMemoryMidParseIsAMemoryError) {
    std::string src;
    for (int i = 0; i < 4000; ++i) {
        src += "x" + std::to_string(i) + " = (a, b, 'a string that is not interned " + std::to_string(i) + "')\n";
    }
    gc_deinit();
    alignas(16) static byte small_heap[16 * 1024];
    gc_init(small_heap, small_heap + sizeof(small_heap));
    int closes = -1;
    std::string error = parse_counting(src.c_str(), &closes);
    EXPECT_EQ(error.rfind("MemoryError", 0), 0u) << error;
    EXPECT_EQ(closes, 1);
}
