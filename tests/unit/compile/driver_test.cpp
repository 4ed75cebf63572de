// The compiler driver: input kinds (file, one REPL statement, an expression), the optimisation level,
// the parse tree released after compiling, the module's tables and the function object of qn_compile.
#include "compile_fixture.h"

namespace {

using DriverTest = CompileTest;

TEST_F(DriverTest, ReplPrintsExpressionStatementsAndFilesDropConstants) {
    const char *repl = R"(<module>: n_state 2 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_NAME __repl_print__
2 L1 LOAD_CONST_SMALL_INT_MULTI 2
3 L1 CALL_FUNCTION 1
5 L1 POP_TOP
6 L1 LOAD_CONST_NONE
7 L1 RETURN_VALUE
)";
    EXPECT_EQ(listing("1 + 1\n", QN_PARSE_SINGLE_INPUT, true), repl);
    const char *file = R"(<module>: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L2 LOAD_CONST_NONE
1 L2 RETURN_VALUE
)";
    EXPECT_EQ(listing("1 + 1\n'doc string'\n"), file);
    // Inside a function the REPL prints nothing.
    std::string in_def = listing("def f():\n    g()\n", QN_PARSE_SINGLE_INPUT, true);
    EXPECT_EQ(in_def.find("__repl_print__"), std::string::npos) << in_def;
}

TEST_F(DriverTest, EvalInputReturnsTheValue) {
    const char *expected = R"(<module>: n_state 2 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_NAME a
2 L1 LOAD_NAME b
4 L1 BINARY_OP_MULTI 27
5 L1 RETURN_VALUE
)";
    EXPECT_EQ(listing("a + b\n", QN_PARSE_EVAL_INPUT), expected);
}

TEST_F(DriverTest, AssertIsOmittedWhenOptimising) {
    std::string plain = listing("assert x, 'm'\n");
    EXPECT_NE(plain.find("AssertionError"), std::string::npos);
    QN_STATE_VM(qn_optimise_value) = 1;
    EXPECT_EQ(listing("assert x, 'm'\n"), R"(<module>: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_CONST_NONE
1 L1 RETURN_VALUE
)");
}

TEST_F(DriverTest, TreeIsReleasedOnSuccessAndOnError) {
    for (const char *src : {"def f(a):\n    return a\n", "def f(a, a):\n    pass\n"}) {
        qn_parse_tree_t tree = {};
        catch_raise([&] {
            qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str("t.py"), src, strlen(src), 0);
            tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
            cm.context = m_new_obj(qn_module_context_t);
            qn_compile_to_raw_code(&tree, qstr_from_str("t.py"), false, &cm);
        });
        EXPECT_EQ(tree.chunk, nullptr) << src;
    }
}

TEST_F(DriverTest, ModuleTablesStartWithTheSourceName) {
    ASSERT_EQ(try_compile("x = 'a long string constant'\ny = 1.5\n"), QN_NULL_OBJ);
    EXPECT_STREQ(qstr_str(cm.context->constants.qstr_table[0]), "test.py");
    EXPECT_TRUE(qn_obj_is_str(cm.context->constants.obj_table[0]));
    EXPECT_TRUE(qn_obj_is_float(cm.context->constants.obj_table[1]));
}

TEST_F(DriverTest, CompilesLargeFunctionsWithLongJumps) {
    // Enough code in one loop that its jumps need the two-byte form and the passes settle.
    std::string src = "def f(x):\n    while x:\n";
    for (int i = 0; i < 400; i++) {
        src += "        x = x + " + std::to_string(i) + "\n";
    }
    src += "    return x\n";
    ASSERT_EQ(try_compile(src), QN_NULL_OBJ);
    std::string l = listing(src);
    // The entry jump to the test takes three bytes, so the loop body starts at offset 3.
    EXPECT_NE(l.find("\n0 L2 JUMP 2291\n"), std::string::npos) << l.substr(0, 300);
    EXPECT_NE(l.find("POP_JUMP_IF_TRUE 3\n"), std::string::npos) << l.substr(l.size() - 200);
}

}  // namespace
