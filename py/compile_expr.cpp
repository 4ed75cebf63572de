// Code generation for expressions: operators, comparisons, displays, comprehensions, calls, trailers,
// subscripts and slices, lambda, walrus, await and yield. Relies on py/compile_state.h and the emitter.
#include "py/bc.h"
#include "py/compile_state.h"
#include "py/objexcept.h"
#include "py/stackctrl.h"

// Turns expression nodes of the parse tree into stack-machine instructions: operands are compiled
// first, mostly through compile_node, and an emitter call then combines the values they leave on
// the stack. The tree is walked in passes; the scope pass creates the scopes of comprehensions and
// lambdas and stores them in slots of the tree, where later passes find them, so it has to run
// first. Names followed by calls, attributes or subscripts go through compile_atom_expr_trailers,
// which also treats super and OrderedDict specially. Bad constructs are reported through
// compile_syntax_error.
static void compile_comprehension(compiler_t *comp, qn_parse_node_struct_t *pns, scope_kind_t kind) {
    qn_parse_node_struct_t *pns_comp_for = pn_struct(pns->nodes[1]);
    // Slot 3 of the comp_for node keeps the scope between passes. Creating it in the scope pass
    // alone gives one scope per comprehension; a second one would lose the names gathered in the
    // first.
    if (comp->pass == QN_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, (qn_parse_node_t)pns, comp->scope_cur->emit_options);
        pns_comp_for->nodes[3] = (qn_parse_node_t)s;
    }
    scope_t *cscope = (scope_t *)pns_comp_for->nodes[3];
    // Puts the comprehension's own function on the stack; the iterable pushed next becomes its
    // single argument.
    close_over_variables_etc(comp, cscope, 0, 0);
    // The first iterable is evaluated here, in the enclosing scope.
    compile_node(comp, pns_comp_for->nodes[1]);
    // The body of a generator expression runs only when a value is asked for, so taking the
    // iterator here makes a non-iterable fail where the expression is written. The other kinds
    // pass the iterable as it is.
    if (kind == SCOPE_GEN_EXPR) {
        EMIT_ARG(get_iter, false);
    }
    EMIT_ARG(call_function, 1, 0, 0);
}

// Emits one for clause and, by recursion, the clauses nested in it; its iterator must already be
// on the stack. In a comp_for node, nodes[0] is the target, nodes[1] the iterable and nodes[2] the
// next clause. For `[x for a in p for x in a if x]` the outer level loops over p and compiles a as
// the next iterable, while the inner level emits the condition and the store.
void compile_scope_comp_iter(compiler_t *comp, qn_parse_node_struct_t *pns_comp_for, qn_parse_node_t pn_inner_expr,
                             int for_depth) {
    qn_cstack_check();  // one level per for clause
    qn_uint_t l_top = comp_next_label(comp);
    qn_uint_t l_end = comp_next_label(comp);
    EMIT_ARG(label_assign, l_top);
    EMIT_ARG(for_iter, l_end);
    // The target is stored before any condition or inner iterable is compiled, since those can use
    // it.
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    qn_parse_node_t pn_iter = pns_comp_for->nodes[2];
    for (;;) {
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_iter, PN_comp_if)) {
            // A false condition jumps to l_top, which fetches this clause's next item. Several
            // `if` clauses in a row are handled by moving pn_iter along.
            c_if_cond(comp, pn_struct(pn_iter)->nodes[0], false, l_top);
            pn_iter = pn_struct(pn_iter)->nodes[1];
            continue;
        }
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_iter, PN_comp_for)) {
            qn_parse_node_struct_t *pns_inner = pn_struct(pn_iter);
            // Unlike the first iterable, this one is evaluated inside the comprehension's scope,
            // and anew for each item of the outer loop. When the inner loop ends, control falls
            // through to the jump back to this level's l_top.
            compile_node(comp, pns_inner->nodes[1]);
            EMIT_ARG(get_iter, true);
            compile_scope_comp_iter(comp, pns_inner, pn_inner_expr, for_depth + 1);
            break;
        }
        scope_kind_t kind = comp->scope_cur->kind;
        if (kind == SCOPE_GEN_EXPR) {
            compile_node(comp, pn_inner_expr);
            EMIT_ARG(yield, QN_EMIT_YIELD_VALUE);
            // A resumed yield leaves a value on the stack; it is dropped so that each round starts
            // at the same depth.
            EMIT(pop_top);
        } else if (kind == SCOPE_DICT_COMP) {
            qn_parse_node_struct_t *pns_item = pn_struct(pn_inner_expr);
            // The value goes before the key, as in compile_dict_item.
            compile_node(comp, pns_item->nodes[1]);
            compile_node(comp, pns_item->nodes[0]);
            EMIT_ARG(store_comp, kind, 4 * for_depth + 5);
        } else {
            compile_node(comp, pn_inner_expr);
            // The offset lets store_comp reach the collection beneath the loop state: 5 in the
            // outermost clause and 4 more for each enclosing one, so 9 at for_depth 1. It has to
            // change along with the stack space a loop takes.
            EMIT_ARG(store_comp, kind, 4 * for_depth + 5);
        }
        break;
    }
    EMIT_ARG(jump, l_top);
    EMIT_ARG(label_assign, l_end);
    EMIT(for_iter_end);
}

// ---- names, operators

static void compile_namedexpr_helper(compiler_t *comp, qn_parse_node_t pn_name, qn_parse_node_t pn_value) {
    // Only a plain name can be the target, so `(a.b := 1)` ends here before any code is emitted.
    if (!QN_PARSE_NODE_IS_ID(pn_name)) {
        compile_syntax_error(comp, pn_name, QN_ERROR_TEXT("can't assign to expression"));
        return;
    }
    // In Python a walrus target inside a comprehension is bound in the scope around it, so it gets
    // a declaration of its own before the store below names it.
    if (comp->pass == QN_PASS_SCOPE && SCOPE_IS_COMP_LIKE(comp->scope_cur->kind)) {
        compile_declare_namedexpr_target(comp, pn_name);
    }
    compile_node(comp, pn_value);
    // The store uses up one copy; the other stays as the value of the expression.
    EMIT(dup_top);
    compile_store_id(comp, QN_PARSE_NODE_LEAF_ARG(pn_name));
}

void compile_namedexpr_test(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

// For `a if c else b`, nodes[0] is a, and nodes[1] holds c and b. The condition runs first
// although it is written second, and both paths reach l_end with exactly one value.
void compile_test_if_expr(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_struct_t *pns_else = pn_struct(pns->nodes[1]);
    qn_uint_t l_fail = comp_next_label(comp);
    qn_uint_t l_end = comp_next_label(comp);
    c_if_cond(comp, pns_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(label_assign, l_fail);
    EMIT_ARG(adjust_stack_size, -1);  // the first branch's value is not on this path
    compile_node(comp, pns_else->nodes[1]);
    EMIT_ARG(label_assign, l_end);
}

void compile_lambdef(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // As with comprehensions, the scope is made once and kept in the tree, here in slot 2, for the
    // later passes.
    if (comp->pass == QN_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, (qn_parse_node_t)pns, comp->scope_cur->emit_options);
        pns->nodes[2] = (qn_parse_node_t)s;
    }
    compile_funcdef_lambdef(comp, (scope_t *)pns->nodes[2], pns->nodes[0], PN_varargslist);
}

// cond: true for `or` (the first true operand is the value), false for `and`.
static void compile_or_and_test(compiler_t *comp, qn_parse_node_struct_t *pns, bool cond) {
    qn_uint_t l_end = comp_next_label(comp);
    size_t n = pn_num_nodes(pns);
    // The shortcut below applies only to operands of the opposite kind, which are decided by the
    // opposite truth value.
    size_t inner_kind = cond ? PN_and_test : PN_or_test;
    for (size_t i = 0; i < n; i++) {
        qn_parse_node_t pn = pns->nodes[i];
        // The shortcut needs a following operand, because nothing is on the stack at l_next and
        // the next operand must supply the value. In `c or a and b` the inner test comes last, so
        // it is compiled the ordinary way and keeps the value of a if a decides.
        if (i + 1 < n && QN_PARSE_NODE_IS_STRUCT_KIND(pn, inner_kind)) {
            // `a and b or c`: when a decides the inner test, the outer one goes on with the next operand
            // without asking the truth of a a second time.
            qn_parse_node_struct_t *inner = pn_struct(pn);
            size_t n_inner = pn_num_nodes(inner);
            qn_uint_t l_next = comp_next_label(comp);
            for (size_t j = 0; j + 1 < n_inner; j++) {
                // With cond true, a false a in `a and b or c` jumps to l_next, where c is
                // evaluated; a true a falls through to b.
                c_if_cond(comp, inner->nodes[j], !cond, l_next);
            }
            compile_node(comp, inner->nodes[n_inner - 1]);
            // The last inner operand settles the outer test directly: a true b is the result and
            // jumps to l_end, a false b is popped and c follows.
            EMIT_ARG(jump_if_or_pop, cond, l_end);
            EMIT_ARG(label_assign, l_next);
            continue;
        }
        compile_node(comp, pn);
        if (i + 1 < n) {
            // Jumping keeps the value and going on drops it, so one value is left at l_end
            // whichever operand decides.
            EMIT_ARG(jump_if_or_pop, cond, l_end);
        }
    }
    EMIT_ARG(label_assign, l_end);
}

void compile_or_test(compiler_t *comp, qn_parse_node_struct_t *pns) { compile_or_and_test(comp, pns, true); }
void compile_and_test(compiler_t *comp, qn_parse_node_struct_t *pns) { compile_or_and_test(comp, pns, false); }

void compile_not_test_2(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(unary_op, QN_UNARY_OP_NOT);
}

// Symbol tokens are mapped by their offset, so the tokens from QN_TOKEN_OP_LESS on must stand in
// the same order as the operators from QN_BINARY_OP_LESS on; reorder both or neither. `in` is
// tested first because it does not follow that mapping, while `not in` and `is` arrive as nodes
// rather than tokens.
static qn_binary_op_t comparison_op(qn_parse_node_t pn_op) {
    if (QN_PARSE_NODE_IS_TOKEN(pn_op)) {
        size_t tok = QN_PARSE_NODE_LEAF_ARG(pn_op);
        if (tok == QN_TOKEN_KW_IN) {
            return QN_BINARY_OP_IN;
        }
        return (qn_binary_op_t)(QN_BINARY_OP_LESS + (tok - QN_TOKEN_OP_LESS));
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_op, PN_comp_op_not_in)) {
        return QN_BINARY_OP_NOT_IN;
    }
    // comp_op_is: a child means `is not`.
    return QN_PARSE_NODE_IS_NULL(pn_struct(pn_op)->nodes[0]) ? QN_BINARY_OP_IS : QN_BINARY_OP_IS_NOT;
}

// Operands and operators alternate in the node. The chain `a < b < c` (n = 5) works like `a < b
// and b < c` with b evaluated once, and c is not evaluated if the first link fails. A single
// comparison (n = 3) needs no labels.
void compile_comparison(compiler_t *comp, qn_parse_node_struct_t *pns) {
    size_t n = pn_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    bool multi = n > 3;
    qn_uint_t l_fail = multi ? comp_next_label(comp) : 0;
    for (size_t i = 1; i + 1 < n; i += 2) {
        bool last = i + 2 >= n;
        compile_node(comp, pns->nodes[i + 1]);
        if (!last) {
            // With a and b on the stack, the copy of b is moved to the bottom, giving b, a, b. The
            // operator uses up the upper two and leaves b as the left operand of the next link.
            EMIT(dup_top);
            EMIT(rot_three);
        }
        EMIT_ARG(binary_op, comparison_op(pns->nodes[i]));
        if (!last) {
            // A true result is popped, leaving only the middle operand; a false one stays on top
            // of it and goes to l_fail.
            EMIT_ARG(jump_if_or_pop, false, l_fail);
        }
    }
    if (multi) {
        // A failed link leaves (middle operand, False): keep only the False.
        qn_uint_t l_end = comp_next_label(comp);
        EMIT_ARG(jump, l_end);
        EMIT_ARG(label_assign, l_fail);
        // The path just ended by the jump holds one value and the failed path two, so the tracked
        // depth goes up by one.
        EMIT_ARG(adjust_stack_size, 1);
        EMIT(rot_two);
        EMIT(pop_top);
        EMIT_ARG(label_assign, l_end);
    }
}

// Displays and calls unpack their starred items themselves, so a node compiled through here stands
// where unpacking has no meaning.
void compile_star_expr(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("*x must be assignment target"));
}

// Evaluation is left-associative: the running result stays on the stack as the next left operand,
// so `a - b - c` emits a, b, subtract, c, subtract.
void compile_binary_op(compiler_t *comp, qn_parse_node_struct_t *pns) {
    size_t kind = pn_kind(pns);
    size_t n = pn_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    if (kind == PN_expr || kind == PN_xor_expr || kind == PN_and_expr) {
        // The separator tokens are not in the tree: every child is an operand.
        qn_binary_op_t op = kind == PN_expr ? QN_BINARY_OP_OR : kind == PN_xor_expr ? QN_BINARY_OP_XOR : QN_BINARY_OP_AND;
        for (size_t i = 1; i < n; i++) {
            compile_node(comp, pns->nodes[i]);
            EMIT_ARG(binary_op, op);
        }
        return;
    }
    // Operator tokens alternate with operands; they come in the order of the binary operations.
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        size_t tok = QN_PARSE_NODE_LEAF_ARG(pns->nodes[i]);
        // The pipe token has offset 0 and gives QN_BINARY_OP_OR; the other operator tokens must
        // keep the same distance from it as their operations do from QN_BINARY_OP_OR.
        EMIT_ARG(binary_op, (qn_binary_op_t)(QN_BINARY_OP_OR + (tok - QN_TOKEN_OP_PIPE)));
    }
}

void compile_factor_2(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[1]);
    size_t tok = QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    // Any token other than plus and minus is taken as inversion, so a new prefix operator would
    // need its own case here.
    qn_unary_op_t op = tok == QN_TOKEN_OP_PLUS    ? QN_UNARY_OP_POSITIVE
                       : tok == QN_TOKEN_OP_MINUS ? QN_UNARY_OP_NEGATIVE
                                                  : QN_UNARY_OP_INVERT;
    EMIT_ARG(unary_op, op);
}

void compile_power(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(binary_op, QN_BINARY_OP_POWER);
}

// ---- await and yield

void compile_yield_from(compiler_t *comp) {
    // The object to delegate to is on top of the stack and is replaced by its iterator. None goes
    // above it as the first value to send, since a generator that has just started accepts no
    // other.
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    EMIT_ARG(yield, QN_EMIT_YIELD_FROM);
}

// Calls the named method, without arguments, on the object on top of the stack and delegates to
// what it returns.
void compile_await_object_method(compiler_t *comp, qstr method) {
    EMIT_ARG(load_method, method, false);
    EMIT_ARG(call_method, 0, 0, 0);
    compile_yield_from(comp);
}

// Comprehensions have scopes of their own and fail this test, so `await` and `yield` in their
// bodies are rejected even inside a function. Their first iterable is compiled in the enclosing
// scope and is judged by that one.
static bool scope_is_function_or_lambda(const scope_t *scope) {
    return scope->kind == SCOPE_FUNCTION || scope->kind == SCOPE_LAMBDA;
}

void compile_atom_expr_await(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (!scope_is_function_or_lambda(comp->scope_cur)) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'await' outside function"));
        return;
    }
    // The trailers come before the await, so `await a.b(c)` makes the call and then awaits its
    // result.
    compile_atom_expr_trailers(comp, pns, 0);
    compile_await_object_method(comp, QN_QSTR___await__);
}

void compile_yield_expr(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (!scope_is_function_or_lambda(comp->scope_cur)) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'yield' outside function"));
        return;
    }
    qn_parse_node_t pn_arg = pns->nodes[0];
    if (QN_PARSE_NODE_IS_NULL(pn_arg)) {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        EMIT_ARG(yield, QN_EMIT_YIELD_VALUE);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_arg, PN_yield_arg_from)) {
        // Tested before the operand is compiled, so nothing is emitted for the rejected form.
        if (comp->scope_cur->scope_flags & QN_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, pn_struct(pn_arg)->nodes[0]);
        compile_yield_from(comp);
    } else {
        compile_node(comp, pn_arg);
        EMIT_ARG(yield, QN_EMIT_YIELD_VALUE);
    }
}

// ---- calls

void compile_trailer_paren_helper(compiler_t *comp, qn_parse_node_t pn_arglist, bool is_method_call,
                                  int n_positional_extra) {
    // Expects the callable on the stack, or what load_method left there, with n_positional_extra
    // values above it. For example, `f(a, *b, k=1, **c)` pushes a, b, 'k', 1, null, c and then the
    // bitmap 2, because b is positional value number 1; the call gets n_positional 2 and n_keyword
    // 2.
    qn_parse_node_t *args;
    size_t n_args = qn_parse_node_extract_list(&pn_arglist, PN_arglist, &args);
    // Counting starts after the extra values: with two of them, a leading `*b` sets bit 2, which
    // makes the bitmap 4.
    size_t n_positional = (size_t)n_positional_extra;
    size_t n_keyword = 0;
    bool seen_keyword = false;
    qn_uint_t star_flags = 0;
    qn_uint_t star_bitmap = 0;
    for (size_t i = 0; i < n_args; i++) {
        qn_parse_node_t pn = args[i];
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_arglist_star)) {
            // Code is emitted in source order and positional values must lie below all keyword
            // pairs, so no positional or starred argument may follow a pair.
            if (star_flags & QN_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn, QN_ERROR_TEXT("* arg after **"));
                return;
            }
            if (seen_keyword) {
                compile_syntax_error(comp, pn, QN_ERROR_TEXT("* arg after kwarg"));
                return;
            }
            // The bitmap marks positional values on the stack, extra ones (class name, body) included.
            if (n_positional >= QN_COMPILE_MAX_STAR_ARG_INDEX) {
                compile_syntax_error(comp, pn, QN_ERROR_TEXT("too many args"));
                return;
            }
            star_flags |= QN_EMIT_STAR_FLAG_SINGLE;
            star_bitmap |= (qn_uint_t)1 << n_positional;
            compile_node(comp, pn_struct(pn)->nodes[0]);
            n_positional++;
            continue;
        }
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_arglist_dbl_star)) {
            star_flags |= QN_EMIT_STAR_FLAG_DOUBLE;
            // The null stands where a keyword's name would be and marks the value as a mapping to
            // unpack. It counts as one pair whatever the mapping's size.
            EMIT(load_null);
            compile_node(comp, pn_struct(pn)->nodes[0]);
            n_keyword++;
            continue;
        }
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_argument)) {
            qn_parse_node_struct_t *pns_arg = pn_struct(pn);
            qn_parse_node_t pn_2 = pns_arg->nodes[1];
            // An argument node has three forms, told apart by its second child: comp_for is a bare
            // generator expression, argument_3 a walrus, and anything else name=value. The first
            // two are positional values and are handled further down.
            if (!QN_PARSE_NODE_IS_STRUCT_KIND(pn_2, PN_comp_for) && !QN_PARSE_NODE_IS_STRUCT_KIND(pn_2, PN_argument_3)) {
                // name=value
                if (!QN_PARSE_NODE_IS_ID(pns_arg->nodes[0])) {
                    compile_syntax_error(comp, pn, QN_ERROR_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                EMIT_ARG(load_const_str, QN_PARSE_NODE_LEAF_ARG(pns_arg->nodes[0]));
                compile_node(comp, pn_2);
                n_keyword++;
                // A `**` argument does not set this, since its star flag already blocks later
                // positional values; name=value may still follow it.
                seen_keyword = true;
                continue;
            }
        }
        // A positional value.
        if (star_flags & QN_EMIT_STAR_FLAG_DOUBLE) {
            compile_syntax_error(comp, pn, QN_ERROR_TEXT("positional arg after **"));
            return;
        }
        if (seen_keyword) {
            compile_syntax_error(comp, pn, QN_ERROR_TEXT("positional arg after keyword arg"));
            return;
        }
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_argument)) {
            qn_parse_node_struct_t *pns_arg = pn_struct(pn);
            if (QN_PARSE_NODE_IS_STRUCT_KIND(pns_arg->nodes[1], PN_comp_for)) {
                compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
            } else {
                // The walrus value sits one level down, inside the argument_3 node.
                compile_namedexpr_helper(comp, pns_arg->nodes[0], pn_struct(pns_arg->nodes[1])->nodes[0]);
            }
        } else {
            compile_node(comp, pn);
        }
        n_positional++;
    }
    // Both counts share one operand byte each.
    if (n_positional > QN_COMPILE_MAX_CALL_ARGS || n_keyword > QN_COMPILE_MAX_CALL_ARGS) {
        compile_syntax_error(comp, pn_arglist, QN_ERROR_TEXT("too many args"));
        return;
    }
    // The bitmap goes on top of all arguments, and it is pushed for `**` alone too: `f(**d)`
    // pushes 0.
    if (star_flags != 0) {
        EMIT_ARG(load_const_small_int, (qn_int_t)star_bitmap);
    }
    if (is_method_call) {
        EMIT_ARG(call_method, n_positional, n_keyword, star_flags);
    } else {
        EMIT_ARG(call_function, n_positional, n_keyword, star_flags);
    }
}

void compile_trailer_paren(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

void compile_trailer_bracket(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // The container is already on the stack; the index goes above it.
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(subscr, QN_EMIT_SUBSCR_LOAD);
}

void compile_trailer_period(compiler_t *comp, qn_parse_node_struct_t *pns) {
    EMIT_ARG(attr, QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]), QN_EMIT_ATTR_LOAD);
}

// ---- displays

// A list, tuple or set display of n items. With unpacked items (`*x`) the items before the first one are
// built at once and the rest are added by the collection's own methods; a tuple is built as a list and
// converted, so its items are still evaluated left to right.
void compile_display(compiler_t *comp, qn_parse_node_t *items, size_t n, int build_kind) {
    size_t n_leading = 0;
    while (n_leading < n && !QN_PARSE_NODE_IS_STRUCT_KIND(items[n_leading], PN_star_expr)) {
        n_leading++;
    }
    if (n_leading == n) {
        for (size_t i = 0; i < n; i++) {
            compile_node(comp, items[i]);
        }
        EMIT_ARG(build, n, build_kind);
        return;
    }
    bool is_set = build_kind == QN_EMIT_BUILD_SET;
    // The callable must lie beneath its argument, so it is fetched before the list is built and
    // called only at the end. The 0 and None are the import's level and its list of names.
    if (build_kind == QN_EMIT_BUILD_TUPLE) {
        // builtins.tuple, which no global of the module can hide (and a .qnb file can hold).
        EMIT_ARG(load_const_small_int, 0);
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        EMIT_ARG(import, QN_QSTR_builtins, QN_EMIT_IMPORT_NAME);
        EMIT_ARG(attr, QN_QSTR_tuple, QN_EMIT_ATTR_LOAD);
    }
    for (size_t i = 0; i < n_leading; i++) {
        compile_node(comp, items[i]);
    }
    // n_leading can be 0: `[*x]` starts from an empty list.
    EMIT_ARG(build, n_leading, is_set ? QN_EMIT_BUILD_SET : QN_EMIT_BUILD_LIST);
    for (size_t i = n_leading; i < n; i++) {
        bool unpack = QN_PARSE_NODE_IS_STRUCT_KIND(items[i], PN_star_expr);
        // Loading the method uses up this copy, so the collection stays on the stack, and the
        // method's own result is popped. `[1, *x, 2]` builds [1], then calls extend with x and
        // append with 2.
        EMIT(dup_top);
        EMIT_ARG(load_method, unpack ? (is_set ? QN_QSTR_update : QN_QSTR_extend) : (is_set ? QN_QSTR_add : QN_QSTR_append),
                 false);
        compile_node(comp, unpack ? pn_struct(items[i])->nodes[0] : items[i]);
        EMIT_ARG(call_method, 1, 0, 0);
        EMIT(pop_top);
    }
    if (build_kind == QN_EMIT_BUILD_TUPLE) {
        EMIT_ARG(call_function, 1, 0, 0);
    }
}

// The items of a brace display: the first item and the rest (from a dictorsetmaker_list).
static size_t brace_items(qn_parse_node_struct_t *pns_maker, qn_parse_node_t **rest) {
    // Valid only if the second child is not a comp_for, which both callers test first.
    qn_parse_node_struct_t *pns_list = pn_struct(pns_maker->nodes[1]);  // dictorsetmaker_list
    return qn_parse_node_extract_list(&pns_list->nodes[0], PN_dictorsetmaker_list2, rest);
}

// Needs the dict on top of the stack; store_map uses up the value and the key and leaves the dict
// there for the next item. In `{f(): g()}`, g therefore runs before f.
static void compile_dict_item(compiler_t *comp, qn_parse_node_t pn) {
    qn_parse_node_struct_t *pns = pn_struct(pn);
    compile_node(comp, pns->nodes[1]);  // the value before its key
    compile_node(comp, pns->nodes[0]);
    EMIT(store_map);
}

void compile_dictorsetmaker_item(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_dict_item(comp, (qn_parse_node_t)pns);
}

// `**m` in a dict display: merged into the dict on the stack by its update method.
static void compile_dict_unpack(compiler_t *comp, qn_parse_node_t pn) {
    EMIT(dup_top);
    // Entries are emitted in source order and update overwrites equal keys, so in `{'a': 1, **m}`
    // an 'a' from m wins.
    EMIT_ARG(load_method, QN_QSTR_update, false);
    compile_node(comp, pn_struct(pn)->nodes[0]);
    EMIT_ARG(call_method, 1, 0, 0);
    EMIT(pop_top);
}

static bool is_dict_entry(qn_parse_node_t pn) {
    return QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dictorsetmaker_item) ||
           QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dictorsetmaker_dbl_star);
}

void compile_atom_brace(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn = pns->nodes[0];
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(build, 0, QN_EMIT_BUILD_MAP);
        return;
    }
    // Without a dictorsetmaker node the braces hold one item, and items points straight into the
    // tree. Otherwise it becomes an allocated array, and the cleanup at the end relies on telling
    // the two apart.
    qn_parse_node_t *items = &pns->nodes[0];
    size_t n = 1;
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dictorsetmaker)) {
        qn_parse_node_struct_t *pns_maker = pn_struct(pn);
        bool first_is_dict = QN_PARSE_NODE_IS_STRUCT_KIND(pns_maker->nodes[0], PN_dictorsetmaker_item);
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pns_maker->nodes[1], PN_comp_for)) {
            // Only `{**m for ...}` matches: its first child is a dict entry but not a key:value
            // pair.
            if (!first_is_dict && is_dict_entry(pns_maker->nodes[0])) {
                compile_syntax_error(comp, pns_maker->nodes[0], QN_ERROR_TEXT("dict unpacking cannot be used in dict comprehension"));
                return;
            }
            compile_comprehension(comp, pns_maker, first_is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
            return;
        }
        // The items: the first one, then those of the list after the comma.
        qn_parse_node_t *rest;
        size_t n_rest = brace_items(pns_maker, &rest);
        n = 1 + n_rest;
        items = m_new(qn_parse_node_t, n);
        items[0] = pns_maker->nodes[0];
        for (size_t i = 0; i < n_rest; i++) {
            items[i + 1] = rest[i];
        }
    }
    // The first item decides between dict and set and the others must agree, so `{1, 2: 3}` fails
    // at its second item.
    bool is_dict = is_dict_entry(items[0]);
    for (size_t i = 0; i < n; i++) {
        if (is_dict_entry(items[i]) != is_dict) {
            compile_syntax_error(comp, items[i], is_dict ? QN_ERROR_TEXT("expecting key:value for dict")
                                                         : QN_ERROR_TEXT("expecting just a value for set"));
            // Leaves the loop without returning, so that the array is still freed below.
            break;
        }
    }
    if (comp->compile_error == QN_OBJ_NULL) {
        if (!is_dict) {
            compile_display(comp, items, n, QN_EMIT_BUILD_SET);
        } else {
            // The count does not take values off the stack: the dict is made first and each entry
            // is added afterwards. `{**a, 'k': 1}` passes 2 however many keys a holds.
            EMIT_ARG(build, n, QN_EMIT_BUILD_MAP);
            for (size_t i = 0; i < n; i++) {
                if (QN_PARSE_NODE_IS_STRUCT_KIND(items[i], PN_dictorsetmaker_dbl_star)) {
                    compile_dict_unpack(comp, items[i]);
                } else {
                    compile_dict_item(comp, items[i]);
                }
            }
        }
    }
    // Only the allocated array may be freed; a pointer into the node belongs to the tree.
    if (items != &pns->nodes[0]) {
        m_del(qn_parse_node_t, items, n);
    }
}

static void compile_testlist_comp_display(compiler_t *comp, qn_parse_node_t pn, int build_kind, scope_kind_t comp_kind) {
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_testlist_comp)) {
        qn_parse_node_struct_t *pns = pn_struct(pn);
        size_t n = pn_num_nodes(pns);
        // `[a, b]` has two nodes as well, so the kind of the second one has to be tested.
        if (n == 2 && QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], PN_comp_for)) {
            compile_comprehension(comp, pns, comp_kind);
            return;
        }
        compile_display(comp, pns->nodes, n, build_kind);
        return;
    }
    // A lone item has no list node around it, so the parameter itself serves as an array of one
    // for the length of the call.
    compile_display(comp, &pn, 1, build_kind);
}

void compile_atom_paren(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (QN_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(build, 0, QN_EMIT_BUILD_TUPLE);
        return;
    }
    if (!QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], PN_testlist_comp)) {
        // `(x)` is just x; the display helper would wrap it in a one-item tuple.
        compile_node(comp, pns->nodes[0]);  // the parser drops such parentheses; kept for safety
        return;
    }
    compile_testlist_comp_display(comp, pns->nodes[0], QN_EMIT_BUILD_TUPLE, SCOPE_GEN_EXPR);
}

void compile_atom_bracket(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (QN_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(build, 0, QN_EMIT_BUILD_LIST);
        return;
    }
    compile_testlist_comp_display(comp, pns->nodes[0], QN_EMIT_BUILD_LIST, SCOPE_LIST_COMP);
}

// ---- subscripts and slices

static void compile_slice_rest(compiler_t *comp, qn_parse_node_struct_t *pns_3) {
    // The start value, or None, is already on the stack. A missing stop is pushed as None, while a
    // missing step is left out and the slice is built from two values: `x[a::]` gives a, None.
    qn_parse_node_t pn = pns_3->nodes[0];
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);  // x[a:]
        EMIT_ARG(build, 2, QN_EMIT_BUILD_SLICE);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_subscript_3c)) {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);  // x[a::c]
        qn_parse_node_t pn_step = pn_struct(pn)->nodes[0];
        if (QN_PARSE_NODE_IS_NULL(pn_step)) {
            EMIT_ARG(build, 2, QN_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pn_step);
            EMIT_ARG(build, 3, QN_EMIT_BUILD_SLICE);
        }
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_subscript_3d)) {
        qn_parse_node_struct_t *pns_d = pn_struct(pn);
        compile_node(comp, pns_d->nodes[0]);
        qn_parse_node_t pn_step = pn_struct(pns_d->nodes[1])->nodes[0];  // sliceop
        // `x[a:b:]` has a sliceop without a child and produces the same code as `x[a:b]`.
        if (QN_PARSE_NODE_IS_NULL(pn_step)) {
            EMIT_ARG(build, 2, QN_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pn_step);
            EMIT_ARG(build, 3, QN_EMIT_BUILD_SLICE);
        }
    } else {
        compile_node(comp, pn);  // x[a:b]
        EMIT_ARG(build, 2, QN_EMIT_BUILD_SLICE);
    }
}

void compile_subscript(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // Only subscript_2 carries a start value. Otherwise the node itself is the part after the
    // start: `x[:b]` pushes None and b and builds from two.
    if (pn_kind(pns) == PN_subscript_2) {
        compile_node(comp, pns->nodes[0]);
        compile_slice_rest(comp, pn_struct(pns->nodes[1]));
    } else {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        compile_slice_rest(comp, pns);
    }
}

// The slot holds the object itself rather than a child node, so it must not be walked as part of
// the tree.
void compile_const_object(compiler_t *comp, qn_parse_node_struct_t *pns) { EMIT_ARG(load_const_obj, (qn_obj_t)pns->nodes[0]); }

// ---- trailers

// OrderedDict({k: v, ...}): the items go into the new object in source order.
static bool ordered_dict_literal_items(qn_parse_node_t pn_arg, size_t *n_items, qn_parse_node_t *first,
                                       qn_parse_node_t **rest) {
    // Accepts a brace display made only of key:value pairs, the empty one included. A set, a
    // comprehension or a `**` entry gives false. Nothing is emitted here, so the caller can still
    // fall back to an ordinary call.
    if (!QN_PARSE_NODE_IS_STRUCT_KIND(pn_arg, PN_atom_brace)) {
        return false;
    }
    qn_parse_node_t pn = pn_struct(pn_arg)->nodes[0];
    *rest = nullptr;
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        *n_items = 0;
        return true;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dictorsetmaker_item)) {
        *n_items = 1;
        *first = pn;
        return true;
    }
    if (!QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dictorsetmaker)) {
        return false;
    }
    qn_parse_node_struct_t *pns_maker = pn_struct(pn);
    if (!QN_PARSE_NODE_IS_STRUCT_KIND(pns_maker->nodes[0], PN_dictorsetmaker_item) ||
        QN_PARSE_NODE_IS_STRUCT_KIND(pns_maker->nodes[1], PN_comp_for)) {
        return false;
    }
    size_t n_rest = brace_items(pns_maker, rest);
    for (size_t i = 0; i < n_rest; i++) {
        if (!QN_PARSE_NODE_IS_STRUCT_KIND((*rest)[i], PN_dictorsetmaker_item)) {
            return false;
        }
    }
    *first = pns_maker->nodes[0];
    *n_items = 1 + n_rest;
    return true;
}

// Gives the null node both for no argument and for several. That is not a brace display, so the
// OrderedDict shortcut is then not taken.
static qn_parse_node_t trailer_paren_single_arg(qn_parse_node_t pn_trailer) {
    qn_parse_node_t pn_args = pn_struct(pn_trailer)->nodes[0];
    if (QN_PARSE_NODE_IS_NULL(pn_args) || QN_PARSE_NODE_IS_STRUCT_KIND(pn_args, PN_arglist)) {
        return QN_PARSE_NODE_NULL;
    }
    return pn_args;
}

void compile_atom_expr_trailers(compiler_t *comp, qn_parse_node_struct_t *pns, size_t n_skip) {
    qn_parse_node_t pn_atom = pns->nodes[0];
    qn_parse_node_t *trailers;
    size_t n = qn_parse_node_extract_list(&pns->nodes[1], PN_atom_expr_trailers, &trailers);
    // The last n_skip trailers are left for the caller. n_skip must not exceed their number, since
    // n is unsigned and would wrap around.
    n -= n_skip;
    size_t i = 0;

    // Applies only directly in a function's scope; in a lambda or comprehension, `super()` is
    // compiled as an ordinary call.
    if (n >= 1 && QN_PARSE_NODE_IS_ID(pn_atom) && QN_PARSE_NODE_LEAF_ARG(pn_atom) == QN_QSTR_super &&
        comp->scope_cur->kind == SCOPE_FUNCTION && QN_PARSE_NODE_IS_STRUCT_KIND(trailers[0], PN_trailer_paren) &&
        QN_PARSE_NODE_IS_NULL(pn_struct(trailers[0])->nodes[0])) {
        // super() without arguments: super itself, then __class__ and the first parameter.
        compile_node(comp, pn_atom);
        compile_load_id(comp, QN_QSTR___class__);
        qstr self = 0;
        scope_t *scope = comp->scope_cur;
        // The first entry flagged as a parameter is taken, so parameters must be entered in
        // id_info in order and before the body is compiled. A result of 0 means that none was
        // found.
        for (size_t k = 0; k < scope->id_info_len; k++) {
            if (scope->id_info[k].flags & ID_FLAG_IS_PARAM) {
                self = scope->id_info[k].qst;
                break;
            }
        }
        if (self == 0) {
            compile_syntax_error(comp, trailers[0], QN_ERROR_TEXT("super() can't find self"));
            return;
        }
        compile_load_id(comp, self);
        // `super().f(x)` uses three trailers at once: the true flag tells load_method to work from
        // super, the class and self on the stack, without a call to super. In `super().f` with no
        // call after it, super is called with the two values and the loop goes on from the second
        // trailer.
        if (n >= 3 && QN_PARSE_NODE_IS_STRUCT_KIND(trailers[1], PN_trailer_period) &&
            QN_PARSE_NODE_IS_STRUCT_KIND(trailers[2], PN_trailer_paren)) {
            EMIT_ARG(load_method, QN_PARSE_NODE_LEAF_ARG(pn_struct(trailers[1])->nodes[0]), true);
            compile_trailer_paren_helper(comp, pn_struct(trailers[2])->nodes[0], true, 0);
            i = 3;
        } else {
            EMIT_ARG(call_function, 2, 0, 0);
            i = 1;
        }
    } else {
        size_t n_items = 0;
        qn_parse_node_t first = QN_PARSE_NODE_NULL;
        qn_parse_node_t *rest = nullptr;
        if (n >= 1 && QN_PARSE_NODE_IS_ID(pn_atom) && QN_PARSE_NODE_LEAF_ARG(pn_atom) == QN_QSTR_OrderedDict &&
            QN_PARSE_NODE_IS_STRUCT_KIND(trailers[0], PN_trailer_paren) &&
            ordered_dict_literal_items(trailer_paren_single_arg(trailers[0]), &n_items, &first, &rest)) {
            // `OrderedDict({a: 1, b: 2})` calls OrderedDict with no arguments and then stores both
            // pairs into the result, with no plain dict in between. rest is read only from the
            // second item on, so it may be null for shorter displays.
            compile_load_id(comp, QN_QSTR_OrderedDict);
            EMIT_ARG(call_function, 0, 0, 0);
            for (size_t k = 0; k < n_items; k++) {
                compile_dict_item(comp, k == 0 ? first : rest[k - 1]);
            }
            i = 1;
        } else {
            compile_node(comp, pn_atom);
        }
    }

    for (; i < n; i++) {
        // In `a.b.c(1)[0]`, .b is loaded as an attribute, .c and (1) form one method call, and [0]
        // follows. The bound on i + 1 keeps a trailer held back by n_skip out of such a pair.
        if (i + 1 < n && QN_PARSE_NODE_IS_STRUCT_KIND(trailers[i], PN_trailer_period) &&
            QN_PARSE_NODE_IS_STRUCT_KIND(trailers[i + 1], PN_trailer_paren)) {
            // obj.name(...) is a method call: no bound method is made.
            EMIT_ARG(load_method, QN_PARSE_NODE_LEAF_ARG(pn_struct(trailers[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, pn_struct(trailers[i + 1])->nodes[0], true, 0);
            i++;
        } else {
            compile_node(comp, trailers[i]);
        }
    }
}

void compile_atom_expr_normal(compiler_t *comp, qn_parse_node_struct_t *pns) { compile_atom_expr_trailers(comp, pns, 0); }
