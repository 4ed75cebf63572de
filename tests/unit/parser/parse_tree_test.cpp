// Parse trees of small programs: the node shapes the compiler relies on (collapsed single children,
// list nodes, extra blank slots, leaves), for module, expression and prompt input, with source lines.
#include "parser_fixture.h"

// One table row: a source text and the exact string expected back from ParserTest::parse. That
// string is the tree dump or, if parsing raised, the exception's text, so a row that fails to
// parse shows its error message in the mismatch. In a dump a struct node is its rule name with its
// children in parentheses, parted by single spaces, and _ is a null child: the statement x reads
// expr_stmt(x _).
struct TreeCase {
    const char *src;
    const char *tree;
};

// Runs one table under one input kind. Parsing needs the fixture's live interpreter, so call this
// from inside a TEST_F body. The row count is passed in because the array has decayed to a pointer
// here.
static void expect_trees(const TreeCase *cases, size_t n, qn_parse_input_kind_t kind) {
    for (size_t i = 0; i < n; ++i) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
        // source tells which row failed.
        EXPECT_EQ(ParserTest::parse(cases[i].src, kind), cases[i].tree) << cases[i].src;
    }
}

// Child positions are fixed, and a part that is absent leaves _ in its slot. An if_stmt has
// condition, body, elif part and else part, so "if x: a; b" ends in two blanks, while the row with
// elif and else fills all four. A for_stmt has target, iterable, body and else; a funcdef has
// name, parameters, return annotation, body and the extra blank. Moving a slot in the grammar
// breaks these rows and the code that indexes nodes[].
TEST_F(ParserTest, StatementTrees) {
    static const TreeCase cases[] = {
        // An empty module keeps its file_input node; one statement is the root itself.
        {"", "file_input(_)"},
        {"x = 1", "expr_stmt(x 1)"},
        {"x = 1\ny = z\n", "file_input_2(expr_stmt(x 1) expr_stmt(y z))"},
        {"x = 1; y = 2", "simple_stmt_2(expr_stmt(x 1) expr_stmt(y 2))"},
        {"a = b = c\na += 1\na: int\n",
         "file_input_2(expr_stmt(a expr_stmt_assign_list(b c)) expr_stmt(a expr_stmt_augassign(+= 1)) "
         "expr_stmt(a annassign(int _)))"},
        {"*a, b = c", "expr_stmt(testlist_star_expr(star_expr(a) b) c)"},
        {"global a, b\nnonlocal c\ndel a, b\nassert x, 'm'\nraise E from F\nyield\n",
         "file_input_2(global_stmt(name_list(a b)) nonlocal_stmt(c) del_stmt(exprlist(a b)) assert_stmt(x 'm') "
         "raise_stmt(raise_stmt_arg(E F)) yield_stmt(yield_expr(_)))"},
        {"import a.b as c\nfrom ..x import (y, z as w)\nfrom . import *\n",
         "file_input_2(import_name(dotted_as_name(dotted_name(a b) c)) "
         "import_from(import_from_2b(one_or_more_period_or_ellipsis(. .) x) "
         "import_as_names(import_as_name(y _) import_as_name(z w))) import_from(. *))"},
        {"if a:\n    pass\nelif b:\n    x\nelse:\n    y\n",
         "if_stmt(a pass_stmt() if_stmt_elif(b expr_stmt(x _)) expr_stmt(y _))"},
        {"if x: a; b", "if_stmt(x simple_stmt_2(expr_stmt(a _) expr_stmt(b _)) _ _)"},
        {"for i in range(10): print(i)",
         "for_stmt(i atom_expr_normal(range trailer_paren(10)) expr_stmt(atom_expr_normal(print trailer_paren(i)) _) _)"},
        {"while x:\n    break\nelse:\n    continue\n", "while_stmt(x break_stmt() continue_stmt())"},
        {"try:\n    a\nexcept E as e:\n    b\nfinally:\n    c\n",
         "try_stmt(expr_stmt(a _) try_stmt_except_and_more(try_stmt_except(try_stmt_as_name(E e) expr_stmt(b _)) _ "
         "try_stmt_finally(expr_stmt(c _))))"},
        {"with a as b, c: pass", "with_stmt(with_stmt_list(with_item(a b) c) pass_stmt())"},
        // Functions, lambdas, classes and comprehensions carry an extra blank child for the compiler.
        {"def f(a, b=1, *c, d, **e) -> int:\n    return a\n",
         "funcdef(f typedargslist(a typedargslist_name(b _ 1) typedargslist_star(tfpdef(c _)) d "
         "typedargslist_dbl_star(e _)) int return_stmt(a) _)"},
        {"lambda x, *y: x", "expr_stmt(lambdef(varargslist(x varargslist_star(y)) x _) _)"},
        {"class A(B, metaclass=M):\n    def m(self): return [x for x in self if x]\n",
         "classdef(A arglist(B argument(metaclass M)) funcdef(m self _ return_stmt(atom_bracket(testlist_comp(x "
         "comp_for(x self comp_if(x _) _)))) _) _)"},
        {"@dec(1)\ndef f(): pass", "decorated(decorator(dec trailer_paren(1)) funcdef(f _ _ pass_stmt() _))"},
        {"async def f():\n    await x\n    async with a: pass\n    async for i in b: pass\n",
         "async_stmt(funcdef(f _ _ suite_block_stmts(expr_stmt(atom_expr_await(x _) _) async_stmt(with_stmt(a "
         "pass_stmt())) async_stmt(for_stmt(i b pass_stmt() _))) _))"},
        {"def g():\n    yield from x\n    x = yield 1\n",
         "funcdef(g _ _ suite_block_stmts(yield_stmt(yield_expr(yield_arg_from(x))) expr_stmt(x yield_expr(1))) _)"},
    };
    // The parser accepts yield and nonlocal at module level, so these rows need no enclosing
    // function around them.
    expect_trees(cases, QN_ARRAY_SIZE(cases), QN_PARSE_FILE_INPUT);
}

// A lone trailer is the direct second child of atom_expr_normal, as in a[:], but a chain of them
// is gathered in atom_expr_trailers, as in a.b.c(1)[2]. Precedence shows as nesting: -y ** 2 gives
// factor_2(- power(y 2)), so the minus applies to the whole power. An f-string arrives as a call
// of format on a template, f'a{b}c' becoming 'a{}c' with the argument b.
TEST_F(ParserTest, ExpressionTrees) {
    // A bare expression still sits in an expr_stmt whose second child is blank, the slot that
    // holds the value in an assignment.
    static const TreeCase cases[] = {
        {"x = a.b.c(1)[2]",
         "expr_stmt(x atom_expr_normal(a atom_expr_trailers(trailer_period(b) trailer_period(c) trailer_paren(1) "
         "trailer_bracket(2))))"},
        {"f(*a, b=1, **k)",
         "expr_stmt(atom_expr_normal(f trailer_paren(arglist(arglist_star(a) argument(b 1) arglist_dbl_star(k)))) _)"},
        {"f(x for x in y)", "expr_stmt(atom_expr_normal(f trailer_paren(argument(x comp_for(x y _ _)))) _)"},
        {"x = a[1:2, ::3]",
         "expr_stmt(x atom_expr_normal(a trailer_bracket(subscriptlist(subscript_2(1 subscript_3(2)) "
         "subscript_3(subscript_3c(3))))))"},
        {"a[:]", "expr_stmt(atom_expr_normal(a trailer_bracket(subscript_3(_))) _)"},
        {"x = {1: 2}", "expr_stmt(x atom_brace(dictorsetmaker_item(1 2)))"},
        {"x = {}", "expr_stmt(x atom_brace(_))"},
        {"x = {1, a}", "expr_stmt(x atom_brace(dictorsetmaker(1 dictorsetmaker_list(a))))"},
        {"x = {k: v for k, v in d}",
         "expr_stmt(x atom_brace(dictorsetmaker(dictorsetmaker_item(k v) comp_for(exprlist(k v) d _ _))))"},
        {"x = [*a, 1]", "expr_stmt(x atom_bracket(testlist_comp(star_expr(a) 1)))"},
        {"x = [1,]", "expr_stmt(x atom_bracket(testlist_comp(1)))"},
        {"x = (yield)", "expr_stmt(x yield_expr(_))"},
        {"x = 1 if y else 2", "expr_stmt(x test_if_expr(1 test_if_else(y 2)))"},
        {"if (n := 10) > 5: pass", "if_stmt(comparison(namedexpr_test(n 10) > 5) pass_stmt() _ _)"},
        {"x = a is not b", "expr_stmt(x comparison(a comp_op_is(comp_op_is_not()) b))"},
        {"x = a not in b < c", "expr_stmt(x comparison(a comp_op_not_in() b < c))"},
        {"x = -y ** 2", "expr_stmt(x factor_2(- power(y 2)))"},
        {"x = 'a' 'b'", "expr_stmt(x 'ab')"},
        {"x = f'a{b}c'",
         "expr_stmt(x atom_expr_normal('a{}c' atom_expr_trailers(trailer_period(format) trailer_paren(arglist(b)))))"},
        // Short strings are interned leaves, long ones and bytes are constant objects.
        {"x = b'ab' + 'this is a long string'",
         "expr_stmt(x arith_expr(const_object(b'ab') + const_object('this is a long string')))"},
    };
    // Under file input the root is the statement itself; evaluation input would wrap the same
    // expressions in eval_input.
    expect_trees(cases, QN_ARRAY_SIZE(cases), QN_PARSE_FILE_INPUT);
}

// Parentheses around one expression leave no node, so ((a)) is just a, whereas a comma makes a
// tuple: (a,) keeps atom_paren and testlist_comp with a single child. Folding works from the
// inside out: in ((1, 2), (3, -4)) the -4 and both inner tuples are constants first, which lets
// the outer tuple become one const_object. A single name is enough to stop it, so (1, 2, a) stays
// a list of nodes.
TEST_F(ParserTest, ParenthesesAndTuples) {
    static const TreeCase cases[] = {
        {"x = (1)", "expr_stmt(x 1)"},
        {"x = ((a))", "expr_stmt(x a)"},
        {"x = ()", "expr_stmt(x atom_paren(_))"},
        {"x = (a, 1)", "expr_stmt(x atom_paren(testlist_comp(a 1)))"},
        {"x = (a,)", "expr_stmt(x atom_paren(testlist_comp(a)))"},
        {"x = [1, 2]", "expr_stmt(x atom_bracket(testlist_comp(1 2)))"},  // lists are never constants
        // Tuples of constants become one object.
        {"x = (1,)", "expr_stmt(x const_object((1,)))"},
        {"x = 1,", "expr_stmt(x const_object((1,)))"},
        {"x = 1, 2", "expr_stmt(x const_object((1, 2)))"},
        {"x = (1, 2,)", "expr_stmt(x const_object((1, 2)))"},
        {"x = (1, 2.5, 'a', None, ..., True, ())", "expr_stmt(x const_object((1, 2.5, 'a', None, Ellipsis, True, ())))"},
        {"x = ((1, 2), (3, -4))", "expr_stmt(x const_object(((1, 2), (3, -4))))"},
        {"x = (1,), 2", "expr_stmt(x const_object(((1,), 2)))"},
        {"x = a[1, 2]", "expr_stmt(x atom_expr_normal(a trailer_bracket(const_object((1, 2)))))"},
        {"for x in 1, 2: pass", "for_stmt(x const_object((1, 2)) pass_stmt() _)"},
        {"return 1, 'b'", "return_stmt(const_object((1, 'b')))"},
        {"x = (1, 2, a)", "expr_stmt(x atom_paren(testlist_comp(1 2 a)))"},
        {"x = (1 for a in b)", "expr_stmt(x atom_paren(testlist_comp(1 comp_for(a b _ _))))"},
    };
    // The return row parses at module level too, since building its tree does not depend on an
    // enclosing function.
    expect_trees(cases, QN_ARRAY_SIZE(cases), QN_PARSE_FILE_INPUT);
}

// In file input a statement that is just a constant turns into pass_stmt() instead of vanishing,
// so the number of statements in a list stays the same and a body cannot become empty. Single
// input keeps the value in the tree, where a prompt needs it for display.
TEST_F(ParserTest, LoneConstantsAreDroppedExceptAtThePrompt) {
    EXPECT_EQ(parse("'''doc'''\nx = 1\n"), "file_input_2(pass_stmt() expr_stmt(x 1))");
    // The same replacement happens inside a function body, so the block still has two children and
    // the docstring text is gone from the tree.
    EXPECT_EQ(parse("def f():\n    'a long doc string'\n    return 1\n"),
              "funcdef(f _ _ suite_block_stmts(pass_stmt() return_stmt(1)) _)");
    // Numbers, None and folded tuples all count as constants here. The bare name x stays, because
    // looking up a name can raise.
    EXPECT_EQ(parse("5\nNone\n(1, 2)\nx\n"), "file_input_2(pass_stmt() pass_stmt() pass_stmt() expr_stmt(x _))");
    EXPECT_EQ(parse_single("'doc'"), "expr_stmt('doc' _)");
    // Folding comes first and leaves 3, which is then kept as a lone constant at the prompt.
    EXPECT_EQ(parse_single("1 + 2"), "expr_stmt(3 _)");
}

// The eval_input node survives even for one expression: its first child is the expression and its
// second the empty eval_input_2.
TEST_F(ParserTest, EvalAndSingleInput) {
    EXPECT_EQ(parse_eval("1 + x"), "eval_input(arith_expr(1 + x) eval_input_2())");
    EXPECT_EQ(parse_eval("x, y"), "eval_input(testlist(x y) eval_input_2())");
    EXPECT_EQ(parse_single("x = 1"), "expr_stmt(x 1)");
    // The source ends in a blank line, the way a compound statement is finished at a prompt.
    EXPECT_EQ(parse_single("if x:\n    y\n\n"), "if_stmt(x expr_stmt(y _) _ _)");
    // An empty line yields a bare token leaf as the root, not a struct node, so code that casts
    // the root must check its kind first.
    EXPECT_EQ(parse_single("\n"), "<NEWLINE>");
}

TEST_F(ParserTest, NodesCarryTheLineOfTheirFirstToken) {
    EXPECT_EQ(parse("\n\nx = (1 +\n     y)\ndef f(a):\n    return [a,\n            b]\n", QN_PARSE_FILE_INPUT, true),
              "file_input_2@1(<NEWLINE> expr_stmt@3(x arith_expr@3(1 + y)) funcdef@5(f a _ return_stmt@6("
              "atom_bracket@6(testlist_comp@6(a b))) _))");
    // Folded constants have no line of their own.
    EXPECT_EQ(parse("x = \\\n 1.5 * 2\n", QN_PARSE_FILE_INPUT, true), "expr_stmt@1(x const_object@0(3.0))");
}

// The argument node of `f(...)` in a parsed `f(...)` statement (an expr_stmt whose first child is the call).
static qn_parse_node_t *call_argument(qn_parse_tree_t *tree) {
    // The casts hold because the source is a single statement: the root is then the expr_stmt
    // itself, with no file_input_2 around it.
    qn_parse_node_struct_t *stmt = (qn_parse_node_struct_t *)tree->root;
    qn_parse_node_struct_t *call = (qn_parse_node_struct_t *)stmt->nodes[0];
    // In the call node nodes[0] is f and nodes[1] the trailer_paren, whose first child is the
    // argument. The address of that slot is returned, not a copy, so it is valid until the tree is
    // cleared. For f() the slot holds the null node.
    return &((qn_parse_node_struct_t *)call->nodes[1])->nodes[0];
}

// Checks list extraction and the constant tests on the first argument of a call. An empty list is
// marked -1, as a list is built at run time and is no constant, while the empty tuple is a
// constant that is false.
TEST_F(ParserTest, AccessorsTheCompilerUses) {
    static const struct {
        const char *src;
        size_t count;    // items extract_list gives for an arglist
        int truth;       // of the first item: 0 const false, 1 const true, -1 not a constant
    } cases[] = {
        {"f()", 0, -1},
        {"f(a)", 1, -1},
        {"f(a, b, c)", 3, -1},
        {"f(0, b)", 2, 0},
        {"f(5)", 1, 1},
        {"f('')", 1, 0},
        {"f('a long string, never interned')", 1, 1},
        {"f(None)", 1, 0},
        {"f(True)", 1, 1},
        {"f(...)", 1, 1},
        {"f(())", 1, 0},
        {"f((1,))", 1, 1},
        {"f(0.0)", 1, 0},
        {"f(b'')", 1, 0},
        {"f([])", 1, -1},
    };
    for (const auto &c : cases) {
        // The lexer reads straight from this string's buffer, so it is declared outside the lambda
        // and outlives the parse.
        std::string src = c.src;
        qn_obj_t exc = catch_raise([&] {
            qn_parse_tree_t tree = qn_parse(qn_lexer_new_from_str_len(0, src.data(), src.size(), 0), QN_PARSE_FILE_INPUT);
            qn_parse_node_t *items;
            // Three shapes must give a count: the null node of f() gives 0, the bare node of f(a)
            // gives 1 because a single argument has no arglist, and the arglist of f(a, b, c)
            // gives its 3 children.
            size_t n = qn_parse_node_extract_list(call_argument(&tree), PN_arglist, &items);
            EXPECT_EQ(n, c.count) << c.src;
            if (n > 0) {
                // One truth value drives three checks. With 0 the expected answers are true,
                // false, true; with 1 they are false, true, true; with -1 all three are false.
                EXPECT_EQ(qn_parse_node_is_const_false(items[0]), c.truth == 0) << c.src;
                EXPECT_EQ(qn_parse_node_is_const_true(items[0]), c.truth == 1) << c.src;
                EXPECT_EQ(qn_parse_node_is_const(items[0]), c.truth >= 0) << c.src;
            }
            // Clearing comes after the checks, since items may point into the tree's own memory.
            qn_parse_tree_clear(&tree);
        });
        EXPECT_EQ(exc, QN_NULL_OBJ) << c.src;
    }
    // Integers as objects, from leaves and from constant nodes alike.
    qn_obj_t o = QN_NULL_OBJ;
    // The cast works because a small-integer leaf and a small-integer object are the same word.
    EXPECT_TRUE(qn_parse_node_get_int_maybe((qn_parse_node_t)QN_OBJ_NEW_SMALL_INT(-7), &o));
    EXPECT_EQ(o, QN_OBJ_NEW_SMALL_INT(-7));
    // An identifier leaf has no value at parse time, so the accessor must refuse it.
    EXPECT_FALSE(qn_parse_node_get_int_maybe(qn_parse_node_new_leaf(QN_PARSE_NODE_ID, QN_QSTR_const), &o));
}
