// Value-stack depth: the maximum the emitter records for the sequences the compiler produces for
// common statements, each returning to depth 0 at the end.
#include <functional>
#include "emitter_fixture.h"

namespace {

// One statement to emit: the text labels a failed check, and std::function lets lambdas with
// different captures share one array.
struct depth_case_t {
    const char *what;
    int expected_max;
    std::function<void(emit_t *)> body;
};

using StackDepthTest = EmitterTest;

TEST_F(StackDepthTest, CommonStatementsReachTheirDepthsAndReturnToZero) {
    // Label numbers are reused from case to case, since each case is compiled into a scope of its
    // own.
    const qn_uint_t L0 = 0, L1 = 1, L2 = 2, L3 = 3;
    const depth_case_t cases[] = {
        {"f(1, k=2)", 4,
         [](emit_t *e) {
             // The callable, the positional 1 and the pair "k", 2 make four values. The call
             // replaces them with one result, which pop_top drops.
             qn_emit_bc_load_global(e, Q("f"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_const_small_int(e, 1);
             qn_emit_bc_load_const_str(e, Q("k"));
             qn_emit_bc_load_const_small_int(e, 2);
             qn_emit_bc_call_function(e, 1, 1, 0);
             qn_emit_bc_pop_top(e);
         }},
        {"o.m(*a, **k)", 6,
         [](emit_t *e) {
             qn_emit_bc_load_global(e, Q("o"), QN_EMIT_IDOP_GLOBAL_NAME);
             // Loading the method turns one object into two slots, so the depth is 2. Then a, the
             // null, k and the integer bring it to 6 before the call folds everything into one
             // result.
             qn_emit_bc_load_method(e, Q("m"), false);
             qn_emit_bc_load_global(e, Q("a"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_null(e);
             qn_emit_bc_load_global(e, Q("k"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_const_small_int(e, 1);
             qn_emit_bc_call_method(e, 1, 1, QN_EMIT_STAR_FLAG_SINGLE | QN_EMIT_STAR_FLAG_DOUBLE);
             qn_emit_bc_pop_top(e);
         }},
        {"with a as x: pass", 5,
         [=](emit_t *e) {
             qn_emit_bc_load_global(e, Q("a"), QN_EMIT_IDOP_GLOBAL_NAME);
             // Only one value is loaded by name, so the rest of the peak of 5 comes from the
             // block's setup and cleanup steps. L0 is handed to with_cleanup, and the body does
             // not assign it itself.
             qn_emit_bc_setup_block(e, L0, QN_EMIT_SETUP_BLOCK_WITH);
             qn_emit_bc_store_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_with_cleanup(e, L0);
             qn_emit_bc_end_finally(e);
         }},
        {"try: f() except E: pass", 6,
         [=](emit_t *e) {
             qn_emit_bc_setup_block(e, L0, QN_EMIT_SETUP_BLOCK_EXCEPT);
             qn_emit_bc_load_global(e, Q("f"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_call_function(e, 0, 0, 0);
             qn_emit_bc_pop_top(e);
             qn_emit_bc_pop_except_jump(e, L1);
             qn_emit_bc_label_assign(e, L0);
             // The peak of 6 is reached when E is loaded: the handler starts with 4 slots, dup_top
             // makes 5 and E makes 6. The try part before it needs just one.
             qn_emit_bc_start_except_handler(e);
             qn_emit_bc_dup_top(e);
             qn_emit_bc_load_global(e, Q("E"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_binary_op(e, QN_BINARY_OP_EXCEPTION_MATCH);
             qn_emit_bc_pop_jump_if(e, false, L2);
             qn_emit_bc_pop_top(e);
             qn_emit_bc_pop_except_jump(e, L3);
             qn_emit_bc_label_assign(e, L2);
             // The matching path has popped the exception before this point, but the jump to L2
             // arrives with it still on the stack. Adding 1 makes the running count fit the jump's
             // path, so that end_finally starts from the right depth.
             qn_emit_bc_adjust_stack_size(e, 1);
             qn_emit_bc_end_finally(e);
             qn_emit_bc_end_except_handler(e);
             // Both exits meet here: L1 from a try body that finished, L3 from a handler that ran.
             // They must arrive at the same depth.
             qn_emit_bc_label_assign(e, L1);
             qn_emit_bc_label_assign(e, L3);
         }},
        {"for x in y: pass", 5,
         [=](emit_t *e) {
             qn_emit_bc_load_global(e, Q("y"), QN_EMIT_IDOP_GLOBAL_NAME);
             // The iterator takes 4 slots in place of y, and the next item on top makes 5. Storing
             // x brings it back to 4 before the jump, so each round starts at the same depth.
             qn_emit_bc_get_iter(e, true);
             qn_emit_bc_label_assign(e, L0);
             qn_emit_bc_for_iter(e, L1);
             qn_emit_bc_store_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_jump(e, L0);
             qn_emit_bc_label_assign(e, L1);
             qn_emit_bc_for_iter_end(e);
         }},
        {"{k: v for ...} element store", 7,
         [=](emit_t *e) {
             qn_emit_bc_build(e, 0, QN_EMIT_BUILD_MAP);
             qn_emit_bc_load_global(e, Q("y"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_get_iter(e, true);
             qn_emit_bc_label_assign(e, L0);
             qn_emit_bc_for_iter(e, L1);
             qn_emit_bc_store_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_global(e, Q("v"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_global(e, Q("k"), QN_EMIT_IDOP_GLOBAL_NAME);
             // The map takes 1 slot and the iterator 4, which is the 5 passed here. The value and
             // then the key are pushed above them, giving the peak of 7.
             qn_emit_bc_store_comp(e, SCOPE_DICT_COMP, 5);
             qn_emit_bc_jump(e, L0);
             qn_emit_bc_label_assign(e, L1);
             qn_emit_bc_for_iter_end(e);
             qn_emit_bc_pop_top(e);
         }},
        {"a, *b, c = x", 3,
         [](emit_t *e) {
             qn_emit_bc_load_global(e, Q("x"), QN_EMIT_IDOP_GLOBAL_NAME);
             // One name before the starred one and one after it: x is replaced by 1 + 1 + 1 = 3
             // values, and the three stores empty the stack.
             qn_emit_bc_unpack_ex(e, 1, 1);
             qn_emit_bc_store_global(e, Q("a"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_store_global(e, Q("b"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_store_global(e, Q("c"), QN_EMIT_IDOP_GLOBAL_NAME);
         }},
        {"def f(a=1, *, k=2): ... with a closure cell", 4,
         [this](emit_t *e) {
             static scope_t *child = nullptr;
             // The scope pass makes a new child and the later passes reuse it, so they refer to
             // the same child scope. The static variable keeps it between calls of the lambda.
             if (child == nullptr || qn_emit_bc_get_pass(e) == QN_PASS_SCOPE) {
                 child = scope_new(SCOPE_LAMBDA, 0, 0);
             }
             qn_emit_bc_load_const_small_int(e, 1);
             qn_emit_bc_build(e, 1, QN_EMIT_BUILD_TUPLE);
             qn_emit_bc_build(e, 1, QN_EMIT_BUILD_MAP);
             qn_emit_bc_load_const_small_int(e, 2);
             qn_emit_bc_load_const_str(e, Q("k"));
             // At the peak the stack holds the defaults tuple, the map, the value 2 and the key
             // "k". Storing the pair leaves 2, the cell makes 3, and the closure takes those three
             // and leaves one.
             qn_emit_bc_store_map(e);
             qn_emit_bc_load_global(e, Q("c"), QN_EMIT_IDOP_GLOBAL_NAME);  // stands for the cell
             qn_emit_bc_make_closure(e, child, 1, 1, 1);
             qn_emit_bc_store_global(e, Q("f"), QN_EMIT_IDOP_GLOBAL_NAME);
         }},
        {"a < b < c", 3,
         [=](emit_t *e) {
             qn_emit_bc_load_global(e, Q("a"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_load_global(e, Q("b"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_dup_top(e);
             // The copy of b goes below a and b, so that b is still there for the second
             // comparison after a < b has used its two operands.
             qn_emit_bc_rot_three(e);
             qn_emit_bc_binary_op(e, QN_BINARY_OP_LESS);
             qn_emit_bc_jump_if_or_pop(e, false, L0);
             qn_emit_bc_load_global(e, Q("c"), QN_EMIT_IDOP_GLOBAL_NAME);
             qn_emit_bc_binary_op(e, QN_BINARY_OP_LESS);
             qn_emit_bc_jump(e, L1);
             qn_emit_bc_label_assign(e, L0);
             // Falling through has popped the first result, while the jump to L0 keeps it above b.
             // The count goes from 1 back to 2, then rot_two and pop_top drop b and keep the
             // result.
             qn_emit_bc_adjust_stack_size(e, 1);
             qn_emit_bc_rot_two(e);
             qn_emit_bc_pop_top(e);
             qn_emit_bc_label_assign(e, L1);
             qn_emit_bc_pop_top(e);
         }},
    };
    for (const depth_case_t &c : cases) {
        // A new scope for each case keeps one case's maximum out of the next.
        scope_t *m = scope_new(SCOPE_MODULE, 0, 0);
        compile(m, [&](emit_t *e) {
            c.body(e);
            if (qn_emit_bc_get_pass(e) != QN_PASS_SCOPE) {
                EXPECT_EQ(qn_emit_bc_get_stack_size(e), 0) << c.what;
            }
            // This ending needs a depth of 1. The smallest expected maximum is 3, so it cannot
            // change a result.
            qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
            qn_emit_bc_return_value(e);
        });
        EXPECT_EQ(m->stack_size, c.expected_max) << c.what;
        // The signature carries the depth: locals (none here) plus the maximum.
        qn_bytecode_prelude_t prelude;
        // Decoding the emitted bytes checks that the depth also survives encoding, not just that
        // the scope field holds it.
        qn_bytecode_prelude_decode(m->raw_code->fun_data, &prelude);
        EXPECT_EQ(prelude.sig.n_state, (size_t)c.expected_max) << c.what;
    }
}

}  // namespace
