// Node memory and the explicit stacks: deep nesting needs no machine-stack recursion, and a tree held
// only through its chunk list survives collections with its constant objects intact.
#include <pthread.h>
#include "parser_fixture.h"
#include "py/gc.h"
#include "py/misc.h"

// Runs f on a thread with a small machine stack, as the collector's stack scan expects it.
template <typename F>
static void on_small_stack(F f) {
    struct Job {
        F *f;
    } job{&f};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    auto run = [](void *arg) -> void * {
        int top;
        qn_stack_set_top(&top);
        qn_stack_set_limit(48 * 1024);
        (*((Job *)arg)->f)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    qn_stack_set_top(__libc_stack_end);
    qn_stack_set_limit(KORVY_STACK_SIZE);
}

// Parses src on the small stack; the tree is dumped afterwards (the dump itself recurses).
static std::string parse_on_small_stack(const std::string &src) {
    qn_parse_tree_t tree = {QN_PARSE_NODE_NULL, nullptr};
    qn_obj_t exc = QN_NULL_OBJ;
    on_small_stack([&] {
        exc = catch_raise([&] {
            tree = qn_parse(qn_lexer_new_from_str_len(0, src.data(), src.size(), 0), QN_PARSE_FILE_INPUT);
        });
    });
    if (exc != QN_NULL_OBJ) {
        return exception_text(exc);
    }
    std::string dump = tree_dump(tree.root);
    qn_parse_tree_clear(&tree);
    return dump;
}

TEST_F(ParserTest, DeepNestingUsesNoRecursion) {
    // Each level is a score of pending rules: recursion over them would need far more than 64 KiB.
    const int parens = 400, minus = 3000;
    EXPECT_EQ(parse_on_small_stack("x = " + std::string(parens, '(') + "a" + std::string(parens, ')')),
              "expr_stmt(x a)");
    std::string tree = parse_on_small_stack("x = " + std::string(minus, '-') + "y");
    EXPECT_EQ(tree.substr(0, 30), "expr_stmt(x factor_2(- factor_");
    EXPECT_EQ(tree.size(), 12 + minus * 11 + 1 + minus + 1);
    // Folding unwinds the nesting as it goes.
    EXPECT_EQ(parse_on_small_stack("x = " + std::string(minus, '-') + "1"), "expr_stmt(x 1)");
}

TEST_F(ParserTest, TreeSurvivesCollectionsThroughItsChunks) {
    gc_deinit();
    alignas(16) static byte heap[48 * 1024];
    gc_init(heap, heap + sizeof(heap));
    std::string src, expected = "file_input_2(";
    for (int i = 0; i < 150; ++i) {
        std::string n = std::to_string(i);
        src += "v" + n + " = ('long string number " + n + "', " + n + ".5, b'" + n + "')\n";
        expected += (i ? " " : "") + std::string("expr_stmt(v") + n + " const_object(('long string number " + n +
                    "', " + n + ".5, b'" + n + "')))";
    }
    expected += ")";

    char *copy = new char[src.size()];
    memcpy(copy, src.data(), src.size());
    std::string dump;
    qn_obj_t exc = catch_raise([&] {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(0, copy, src.size(), 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        size_t chunks = 0;
        for (qn_parse_chunk_t *c = tree.chunk; c != nullptr; c = c->union_.next) {
            ++chunks;
        }
        EXPECT_GT(chunks, 1u);  // growth in place failed at least once on this heap
        // Only the tree (on this stack) holds the chunks; fill whatever a collection frees with junk.
        gc_collect();
        for (int i = 0; i < 64; ++i) {
            byte *junk = (byte *)m_malloc_maybe(256);
            if (junk != nullptr) {
                memset(junk, 0xa5, 256);
            }
        }
        dump = tree_dump(tree.root);
        qn_parse_tree_clear(&tree);
        EXPECT_EQ(tree.chunk, nullptr);
    });
    delete[] copy;
    ASSERT_EQ(exc, QN_NULL_OBJ) << exception_text(exc);
    EXPECT_EQ(dump, expected);
}
