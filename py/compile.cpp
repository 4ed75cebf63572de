// The compiler driver and the statements: passes over every scope, errors, conditional jumps, targets,
// loops, exceptions, imports, definitions. Relies on py/compile_state.h, py/emit.h and py/parse.h.
#include "py/compile.h"
#include "py/bc.h"
#include "py/compile_state.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vstr.h"

// ---- infrastructure

void compile_syntax_error(compiler_t *comp, qn_parse_node_t pn, qn_rom_error_text_t msg) {
    // Errors are recorded here, not raised: compile_error stays set while the passes wind down,
    // and qn_compile_to_raw_code raises it after freeing its data. Control therefore returns to
    // the caller, which must itself return or keep its counters balanced.
    if (comp->compile_error != QN_OBJ_NULL) {
        return;  // only the first error is reported
    }
    comp->compile_error = qn_obj_new_exception_msg(&qn_type_SyntaxError, msg);
    // Leaves such as identifiers carry no line, so for them the line stays 0.
    // compile_generic_all_nodes then fills it in from the nearest enclosing struct node on the way
    // out, and failing that the driver uses the line of the scope's own node.
    if (QN_PARSE_NODE_IS_STRUCT(pn) && comp->compile_error_line == 0) {
        comp->compile_error_line = pn_struct(pn)->source_line;
    }
}

// Numbers start again at 0 whenever compile_scope begins a pass, so walking the same tree in the
// same order gives a label the same number in each pass. The largest count seen in the scope pass
// is handed to the emitter, so a later pass must not ask for more labels than the scope pass did.
// A label request that depends on the pass would break this.
qn_uint_t comp_next_label(compiler_t *comp) { return comp->next_label++; }

scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, qn_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    // The scope being compiled becomes the parent. For the module scope that is null, because the
    // compiler state starts out zeroed.
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        scope_t *last = comp->scope_head;
        // A new scope goes to the tail because the driver's scope pass is walking this same list:
        // a function found while scanning the module is then reached later in that walk. Inserting
        // it before the current scope would leave it unscanned.
        while (last->next != nullptr) {
            last = last->next;
        }
        last->next = scope;
    }
    return scope;
}

void compile_load_id(compiler_t *comp, qstr qst) {
    qn_emit_common_id_op(comp->emit, comp->scope_cur, QN_EMIT_ID_LOAD, qst);
}
void compile_store_id(compiler_t *comp, qstr qst) {
    qn_emit_common_id_op(comp->emit, comp->scope_cur, QN_EMIT_ID_STORE, qst);
}
void compile_delete_id(compiler_t *comp, qstr qst) {
    qn_emit_common_id_op(comp->emit, comp->scope_cur, QN_EMIT_ID_DELETE, qst);
}

// Opens an exception block and counts it. Pair it with compile_decrease_except_level on each path,
// including error paths, because break and continue work out how many blocks to leave from
// cur_except_level.
static void compile_increase_except_level(compiler_t *comp, qn_uint_t label, int kind, qn_parse_node_t pn) {
    // The error does not stop the function: the block is still set up and counted, so that the
    // caller's later decrease stays balanced. The level can therefore pass the limit, which
    // compile_unwind_jump allows for.
    if (comp->cur_except_level >= QN_COMPILE_MAX_EXCEPT_LEVEL) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("too many statically nested blocks"));
    }
    EMIT_ARG(setup_block, label, kind);
    comp->cur_except_level += 1;
    // The scope keeps the deepest nesting reached, which sizes the exception stack of its frames.
    // A try inside a with needs 2 entries, while two try statements one after the other need 1.
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

// Ends the innermost block. The end_finally instruction comes before the count drops, so it is
// still emitted as part of the block it closes.
static void compile_decrease_except_level(compiler_t *comp) {
    EMIT(end_finally);
    comp->cur_except_level -= 1;
}

// A loop's break and continue targets; restored before its else clause.
typedef struct _loop_labels_t {
    // May carry the QN_EMIT_BREAK_FROM_FOR bit on top of the label number, as compile_for_stmt
    // sets it.
    uint16_t break_label;
    uint16_t continue_label;
    // Value of cur_except_level when the loop was entered; blocks counted above it are those a
    // break or continue has to leave.
    uint16_t except_level;
} loop_labels_t;

// Installs a loop's targets and hands back those of the enclosing loop. The caller keeps the
// returned copy in a local variable, so nested loops restore one another in the right order
// without a separate stack.
static loop_labels_t loop_enter(compiler_t *comp, uint16_t break_label, uint16_t continue_label) {
    loop_labels_t saved = {comp->break_label, comp->continue_label, comp->break_continue_except_level};
    comp->break_label = break_label;
    comp->continue_label = continue_label;
    comp->break_continue_except_level = comp->cur_except_level;
    return saved;
}

// Call this before compiling the loop's else clause: a break or continue written there belongs to
// the enclosing loop, or is an error when there is none.
static void loop_leave(compiler_t *comp, const loop_labels_t *saved) {
    comp->break_label = saved->break_label;
    comp->continue_label = saved->continue_label;
    comp->break_continue_except_level = saved->except_level;
}

static void compile_generic_all_nodes(compiler_t *comp, qn_parse_node_struct_t *pns) {
    size_t n = pn_num_nodes(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        // Stopping at the first failing child keeps the line accurate: the child that failed is
        // still at hand, and its line is used if the error came without one. Nested calls run
        // inside out, so the innermost statement with a line wins.
        if (comp->compile_error != QN_OBJ_NULL) {
            if (comp->compile_error_line == 0 && QN_PARSE_NODE_IS_STRUCT(pns->nodes[i])) {
                comp->compile_error_line = pn_struct(pns->nodes[i])->source_line;
            }
            return;
        }
    }
}

static void compile_generic_tuple(compiler_t *comp, qn_parse_node_struct_t *pns) {
    compile_display(comp, pns->nodes, pn_num_nodes(pns), QN_EMIT_BUILD_TUPLE);
}

// ---- conditional jumps

void c_if_cond(compiler_t *comp, qn_parse_node_t pn, bool jump_if, int label) {
    qn_cstack_check();  // recurses with the nesting of the source
    // The contract of this function: jump to label when the truth of pn equals jump_if, otherwise
    // fall through, with the value stack unchanged either way. A constant condition needs no test,
    // so it becomes a plain jump or no code at all.
    if (qn_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            EMIT_ARG(jump, label);
        }
        return;
    }
    if (qn_parse_node_is_const_true(pn)) {
        if (jump_if) {
            EMIT_ARG(jump, label);
        }
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT(pn)) {
        qn_parse_node_struct_t *pns = pn_struct(pn);
        size_t n = pn_num_nodes(pns);
        size_t kind = pn_kind(pns);
        if (kind == PN_or_test || kind == PN_and_test) {
            // `or` jumps as soon as one operand is true; `and` as soon as one is false.
            bool is_or = kind == PN_or_test;
            // Here one operand is enough to decide the jump. For `a and b` with jump_if false, a
            // false a jumps to label and so does a false b; if both are true, control falls
            // through.
            if (jump_if == is_or) {
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                // Here one operand is enough to decide against the jump, so the operands before
                // the last one skip to label2, placed just after the test. For `a or b` with
                // jump_if false, a true a goes to label2 and falls through, and b alone decides
                // whether to jump to label.
                qn_uint_t label2 = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                EMIT_ARG(label_assign, label2);
            }
            return;
        }
        if (kind == PN_not_test_2) {
            // A `not` costs no instruction: the operand is tested with the opposite sense. `not (a
            // or b)` with jump_if true becomes `a or b` with jump_if false.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    EMIT_ARG(pop_jump_if, jump_if, label);
}

// ---- assignment targets

static void c_assign_atom_expr(compiler_t *comp, qn_parse_node_struct_t *pns, assign_kind_t kind) {
    // The target is an atom followed by trailers, and the last trailer decides the kind of store.
    // For `a.b[c] = v` the part `a.b` is compiled as an ordinary expression and `[c]` becomes the
    // store.
    qn_parse_node_t *trailers;
    size_t n = qn_parse_node_extract_list(&pns->nodes[1], PN_atom_expr_trailers, &trailers);
    qn_parse_node_t pn_last = trailers[n - 1];
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_last, PN_trailer_bracket)) {
        if (kind == ASSIGN_AUG_STORE) {
            // The earlier ASSIGN_AUG_LOAD left the container and index on the stack, and the
            // result now lies above them. The rotation turns (container, index, result) into
            // (result, container, index), the same order a plain store has, where the value was
            // pushed first.
            EMIT(rot_three);
            EMIT_ARG(subscr, QN_EMIT_SUBSCR_STORE);
            return;
        }
        compile_atom_expr_trailers(comp, pns, 1);
        compile_node(comp, pn_struct(pn_last)->nodes[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            // Copies of the container and index stay below the loaded item for the matching
            // ASSIGN_AUG_STORE. So in `f()[g()] += 1` both f and g are called once.
            EMIT(dup_top_two);
            EMIT_ARG(subscr, QN_EMIT_SUBSCR_LOAD);
        } else {
            EMIT_ARG(subscr, QN_EMIT_SUBSCR_STORE);
        }
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_last, PN_trailer_period)) {
        qstr attr = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn_last)->nodes[0]);
        if (kind == ASSIGN_AUG_STORE) {
            // As with subscripts, (object, result) becomes (result, object), the order the
            // attribute store takes in a plain assignment.
            EMIT(rot_two);
            EMIT_ARG(attr, attr, QN_EMIT_ATTR_STORE);
            return;
        }
        compile_atom_expr_trailers(comp, pns, 1);
        if (kind == ASSIGN_AUG_LOAD) {
            // One copy is used up by the load and the other waits for the ASSIGN_AUG_STORE that
            // follows.
            EMIT(dup_top);
            EMIT_ARG(attr, attr, QN_EMIT_ATTR_LOAD);
        } else {
            EMIT_ARG(attr, attr, QN_EMIT_ATTR_STORE);
        }
        return;
    }
    // What is left is a target that ends in a call, such as `f() = 1`.
    compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("can't assign to expression"));
}

// Unpacks the value on the stack into n targets, at most one of them starred.
static void c_assign_tuple(compiler_t *comp, qn_parse_node_t pn_err, size_t n, const qn_parse_node_t *nodes) {
    // The largest size_t stands for no starred target. It can't equal an index below n, so the
    // comparison in the storing loop needs no extra test.
    size_t star_index = (size_t)-1;
    for (size_t i = 0; i < n; i++) {
        if (QN_PARSE_NODE_IS_STRUCT_KIND(nodes[i], PN_star_expr)) {
            if (star_index != (size_t)-1) {
                compile_syntax_error(comp, nodes[i], QN_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
            star_index = i;
        }
    }
    if (star_index != (size_t)-1) {
        // The limit applies to the targets on either side of the star separately. For `a, *b, c` n
        // is 3 and star_index is 1, which gives one target before the star and 3 - 1 - 1 = 1 after
        // it.
        if (star_index > QN_COMPILE_MAX_UNPACK_LEFT || n - star_index - 1 > QN_COMPILE_MAX_UNPACK_LEFT) {
            compile_syntax_error(comp, pn_err, QN_ERROR_TEXT("too many expressions in star-unpacking assignment"));
            return;
        }
        EMIT_ARG(unpack_ex, star_index, n - star_index - 1);
    } else {
        EMIT_ARG(unpack_sequence, n);
    }
    // Targets are stored left to right, each store taking the top of the stack, so the unpack
    // instructions must leave the item for the first target on top.
    for (size_t i = 0; i < n; i++) {
        if (i == star_index) {
            // The star is stripped here, since c_assign has no case for a PN_star_expr. That is
            // also why a starred target outside a list or tuple of targets ends in the error
            // there.
            c_assign(comp, pn_struct(nodes[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes[i], ASSIGN_STORE);
        }
    }
}

// A bracketed or parenthesised testlist_comp: a comprehension when its second child is a comp_for.
static bool testlist_comp_is_comprehension(const qn_parse_node_struct_t *pns) {
    return pn_num_nodes(pns) == 2 && QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], PN_comp_for);
}

// ASSIGN_STORE takes the value on top of the stack. ASSIGN_AUG_LOAD pushes the target's present
// value, above whatever the later ASSIGN_AUG_STORE will need, so the two must be called as a pair
// with the same node. Names and attribute or subscript targets accept the three kinds; tuple and
// list targets accept plain stores only, so `a, b += c` ends in the error at the bottom.
void c_assign(compiler_t *comp, qn_parse_node_t pn, assign_kind_t assign_kind) {
    qn_cstack_check();  // recurses with the nesting of the source
    if (QN_PARSE_NODE_IS_ID(pn)) {
        qstr arg = QN_PARSE_NODE_LEAF_ARG(pn);
        if (assign_kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, arg);
        } else {
            compile_store_id(comp, arg);
        }
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT(pn)) {
        qn_parse_node_struct_t *pns = pn_struct(pn);
        switch (pn_kind(pns)) {
            case PN_atom_expr_normal:
                c_assign_atom_expr(comp, pns, assign_kind);
                return;
            case PN_testlist_star_expr:
            case PN_exprlist:
                if (assign_kind != ASSIGN_STORE) {
                    break;
                }
                c_assign_tuple(comp, pn, pn_num_nodes(pns), pns->nodes);
                return;
            case PN_atom_paren:
                if (assign_kind != ASSIGN_STORE || QN_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                    break;
                }
                if (QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], PN_testlist_comp)) {
                    qn_parse_node_struct_t *pns2 = pn_struct(pns->nodes[0]);
                    if (testlist_comp_is_comprehension(pns2)) {
                        break;
                    }
                    c_assign_tuple(comp, pn, pn_num_nodes(pns2), pns2->nodes);
                    return;
                }
                break;
            case PN_atom_bracket:
                if (assign_kind != ASSIGN_STORE) {
                    break;
                }
                // `[] = x` unpacks into zero targets: the unpack instruction is still emitted,
                // with a count of 0, so x is still checked at run time.
                if (QN_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                    c_assign_tuple(comp, pn, 0, nullptr);
                    return;
                }
                if (QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], PN_testlist_comp)) {
                    qn_parse_node_struct_t *pns2 = pn_struct(pns->nodes[0]);
                    if (testlist_comp_is_comprehension(pns2)) {
                        break;
                    }
                    c_assign_tuple(comp, pn, pn_num_nodes(pns2), pns2->nodes);
                    return;
                }
                // A single target in brackets is not wrapped in a PN_testlist_comp, so the child
                // slot itself serves as an array of length one. `[a] = x` thus unpacks one item
                // and does not store x in a.
                c_assign_tuple(comp, pn, 1, &pns->nodes[0]);
                return;
            default:
                break;
        }
    }
    compile_syntax_error(comp, pn, QN_ERROR_TEXT("can't assign to expression"));
}

// ---- function objects

void close_over_variables_etc(compiler_t *comp, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    // The default values, if there are any, are already on the stack as a tuple and a map or null.
    // The closure cells are pushed on top of them, and the make instruction is told how many there
    // are.
    if (n_kw_defaults > 0) {
        scope->scope_flags |= QN_SCOPE_FLAG_DEFKWARGS;
    }
    scope->num_def_pos_args = (uint16_t)n_pos_defaults;

    // The cells the new function needs, in this scope's order (which is the order of its free slots).
    size_t n_closed = 0;
    scope_t *cur = comp->scope_cur;
    // Module variables are globals, so a function defined at module level has no cells to take
    // from this scope.
    if (cur->kind != SCOPE_MODULE) {
        for (size_t i = 0; i < cur->id_info_len; i++) {
            const id_info_t *id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            // A cell is pushed when the new scope has the same name as a free variable. If this
            // scope has cells x and y and the inner function uses y alone, one cell is pushed. In
            // the scope pass the inner scope has not been scanned yet, so the match is meaningful
            // only in the later passes.
            for (size_t j = 0; j < scope->id_info_len; j++) {
                const id_info_t *id2 = &scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    // The cell object itself, not its content.
                    EMIT_ARG(load_local, id->qst, id->local_num, QN_EMIT_IDOP_LOCAL_FAST);
                    n_closed++;
                    break;
                }
            }
        }
    }
    if (n_closed > QN_COMPILE_MAX_CELLS) {
        compile_syntax_error(comp, scope->pn, QN_ERROR_TEXT("too many variables captured by closures"));
        return;
    }
    if (n_closed > 0) {
        // Functions that capture nothing take the plain form below, which needs no cells on the
        // stack.
        EMIT_ARG(make_closure, scope, n_closed, n_pos_defaults, n_kw_defaults);
    } else {
        EMIT_ARG(make_function, scope, n_pos_defaults, n_kw_defaults);
    }
}

// One parameter of a def or lambda in the enclosing scope's code: its default, if any.
static void compile_funcdef_lambdef_param(compiler_t *comp, qn_parse_node_t pn) {
    qn_parse_node_t pn_default = QN_PARSE_NODE_NULL;
    qstr name = 0;
    if (QN_PARSE_NODE_IS_ID(pn)) {
        name = QN_PARSE_NODE_LEAF_ARG(pn);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_typedargslist_name)) {
        name = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn)->nodes[0]);
        // The child index differs between the two grammars: the default of a def parameter is
        // child 2, and that of a lambda parameter is child 1.
        pn_default = pn_struct(pn)->nodes[2];
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_varargslist_name)) {
        name = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn)->nodes[0]);
        pn_default = pn_struct(pn)->nodes[1];
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_typedargslist_star) ||
               QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_varargslist_star)) {
        // Holds for a bare `*` as well as for `*args`: the parameters that follow are
        // keyword-only, and their defaults go into a map and not into the tuple.
        comp->have_star = true;
        return;
    } else {
        return;  // **kwargs has no default
    }
    if (QN_PARSE_NODE_IS_NULL(pn_default)) {
        // Before the star, a parameter without a default may not follow one that has it. After the
        // star they may be mixed, so `def f(*, a=1, b)` passes.
        if (!comp->have_star && comp->num_default_params > 0) {
            compile_syntax_error(comp, pn, QN_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (comp->have_star) {
        comp->num_dict_params += 1;
        // The first keyword-only default closes the positional ones: their values lie on top of
        // the stack now and must be gathered into the tuple before the map goes above them. Null
        // takes the tuple's place if there are none, so the stack below the cells is tuple or
        // null, then map.
        if (comp->num_dict_params == 1) {
            if (comp->num_default_params > 0) {
                EMIT_ARG(build, comp->num_default_params, QN_EMIT_BUILD_TUPLE);
            } else {
                EMIT(load_null);
            }
            EMIT_ARG(build, 0, QN_EMIT_BUILD_MAP);
        }
        // The value is pushed before the name because store_map takes the key from the top. For
        // `def f(a=1, *, b=2)` the code is: 1, tuple of 1, empty map, 2, 'b', store_map.
        compile_node(comp, pn_default);
        EMIT_ARG(load_const_str, name);
        EMIT(store_map);
    } else {
        // Positional defaults simply pile up on the stack until their number is known. Nothing
        // else may be left on the stack between them.
        comp->num_default_params += 1;
        compile_node(comp, pn_default);
    }
}

void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, qn_parse_node_t pn_params, pn_kind_t pn_list_kind) {
    // Saved because a default may itself contain a lambda.
    uint8_t old_have_star = comp->have_star;
    uint16_t old_num_dict_params = comp->num_dict_params;
    uint16_t old_num_default_params = comp->num_default_params;
    // Compiles the defaults and then the function object in the enclosing scope. The body of the
    // function is compiled later, when the driver reaches its scope.
    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;

    qn_parse_node_t *params;
    size_t n = qn_parse_node_extract_list(&pn_params, pn_list_kind, &params);
    for (size_t i = 0; i < n && comp->compile_error == QN_OBJ_NULL; i++) {
        compile_funcdef_lambdef_param(comp, params[i]);
    }
    if (comp->compile_error == QN_OBJ_NULL) {
        // With positional defaults alone, the tuple has not been built yet, and null stands in for
        // the missing map. If there were keyword-only defaults, both are in place already, and
        // with no defaults at all nothing is pushed and both counts are 0.
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            EMIT_ARG(build, comp->num_default_params, QN_EMIT_BUILD_TUPLE);
            EMIT(load_null);
        }
        close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    }

    // Also restored after an error, as the enclosing parameter list may be halfway through its own
    // counting.
    comp->have_star = old_have_star;
    comp->num_dict_params = old_num_dict_params;
    comp->num_default_params = old_num_default_params;
}

// Makes the function of a def (without storing it); returns its name.
static qstr compile_funcdef_helper(compiler_t *comp, qn_parse_node_struct_t *pns, uint16_t emit_options) {
    // The scope is created once, in the scope pass, and its pointer is kept in child 4 of the
    // def's parse node for the later passes. That child is then no parse node, so code that walks
    // the tree must not compile it. The callers that handle async functions read the same slot.
    if (comp->pass == QN_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, (qn_parse_node_t)pns, emit_options);
        pns->nodes[4] = (qn_parse_node_t)s;
    }
    scope_t *fscope = (scope_t *)pns->nodes[4];
    compile_funcdef_lambdef(comp, fscope, pns->nodes[1], PN_typedargslist);
    return QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
}

static void compile_funcdef(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qstr name = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

// Makes the class (calls __build_class__) without storing it; returns its name.
static qstr compile_classdef_helper(compiler_t *comp, qn_parse_node_struct_t *pns, uint16_t emit_options) {
    // Same scheme as for a def, with the scope pointer kept in child 3 of the class node.
    if (comp->pass == QN_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, (qn_parse_node_t)pns, emit_options);
        pns->nodes[3] = (qn_parse_node_t)s;
    }
    scope_t *cscope = (scope_t *)pns->nodes[3];
    // The stack is built as a call: `class A(B)` becomes __build_class__(body, 'A', B), where body
    // is the function made from the class scope. No defaults exist for it, hence the two zeros.
    EMIT(load_build_class);
    close_over_variables_etc(comp, cscope, 0, 0);
    qstr name = QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    EMIT_ARG(load_const_str, name);
    qn_parse_node_t pn_args = pns->nodes[1];
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_args, PN_classdef_2)) {
        pn_args = pn_struct(pn_args)->nodes[0];  // `class A():`
    }
    // The 2 counts the arguments pushed already, the body function and the name, so the bases and
    // keywords of the class are added after them.
    compile_trailer_paren_helper(comp, pn_args, false, 2);
    return name;
}

static void compile_classdef(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qstr name = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

static void compile_decorated(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t *decorators;
    // Decorator expressions are evaluated from top to bottom and left on the stack, below the
    // function or class they will receive.
    size_t n = qn_parse_node_extract_list(&pns->nodes[0], PN_decorators, &decorators);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t n_built_in = 0;
    for (size_t i = 0; i < n; i++) {
        qn_parse_node_struct_t *pns_dec = pn_struct(decorators[i]);
        qn_parse_node_t *names;
        size_t n_names = qn_parse_node_extract_list(&pns_dec->nodes[0], PN_dotted_name, &names);
        // A dotted decorator whose first name is QN_QSTR_quenlo is an instruction to the compiler.
        // It emits no code and changes the options given to the new scope; a form other than the
        // one accepted here is a syntax error.
        if (n_names >= 2 && QN_PARSE_NODE_LEAF_ARG(names[0]) == QN_QSTR_quenlo) {
            if (n_names == 2 && QN_PARSE_NODE_LEAF_ARG(names[1]) == QN_QSTR_bytecode &&
                QN_PARSE_NODE_IS_NULL(pns_dec->nodes[1])) {
                emit_options = 1;
                n_built_in++;
                continue;
            }
            compile_syntax_error(comp, decorators[i], QN_ERROR_TEXT("invalid quenlo decorator"));
            return;
        }
        compile_load_id(comp, QN_PARSE_NODE_LEAF_ARG(names[0]));
        for (size_t j = 1; j < n_names; j++) {
            EMIT_ARG(attr, QN_PARSE_NODE_LEAF_ARG(names[j]), QN_EMIT_ATTR_LOAD);
        }
        // Present when the decorator has parentheses. `@d` leaves d itself on the stack, while
        // `@d(1)` leaves the result of the call.
        if (!QN_PARSE_NODE_IS_NULL(pns_dec->nodes[1])) {
            compile_trailer_paren_helper(comp, pn_struct(pns_dec->nodes[1])->nodes[0], false, 0);
        }
    }

    qn_parse_node_struct_t *pns_body = pn_struct(pns->nodes[1]);
    qstr name;
    if (pn_kind(pns_body) == PN_classdef) {
        name = compile_classdef_helper(comp, pns_body, emit_options);
    } else if (pn_kind(pns_body) == PN_funcdef) {
        name = compile_funcdef_helper(comp, pns_body, emit_options);
    } else {
        qn_parse_node_struct_t *pns_def = pn_struct(pns_body->nodes[0]);  // async_funcdef
        // The async flag can be set after the helper returns because the new scope is at the tail
        // of the list and its body is compiled later. It has to be there by then, as async for and
        // async with check it.
        name = compile_funcdef_helper(comp, pns_def, emit_options);
        ((scope_t *)pns_def->nodes[4])->scope_flags |= QN_SCOPE_FLAG_GENERATOR | QN_SCOPE_FLAG_ASYNC;
    }
    // One call per decorator that left a value. Each call takes the function on top and the
    // decorator just below it, so the decorator nearest the def is applied first. With three
    // decorators of which one was a compiler instruction, two calls are made.
    for (size_t i = 0; i < n - n_built_in; i++) {
        EMIT_ARG(call_function, 1, 0, 0);
    }
    compile_store_id(comp, name);
}

// ---- simple statements

static void compile_expr_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn_target = pns->nodes[0];
    qn_parse_node_t pn_rhs = pns->nodes[1];
    if (QN_PARSE_NODE_IS_NULL(pn_rhs)) {
        // At the interactive prompt the value of a top-level expression is passed to
        // __repl_print__. Inside a function or class body the value is dropped as usual.
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            compile_load_id(comp, QN_QSTR___repl_print__);
            compile_node(comp, pn_target);
            EMIT_ARG(call_function, 1, 0, 0);
            EMIT(pop_top);
            return;
        }
        // Covers docstrings, plain numbers and the larger constants. A lone name is compiled all
        // the same, since loading it can raise NameError.
        if ((QN_PARSE_NODE_IS_LEAF(pn_target) && !QN_PARSE_NODE_IS_ID(pn_target)) ||
            QN_PARSE_NODE_IS_STRUCT_KIND(pn_target, PN_const_object)) {
            return;  // a lone constant does nothing
        }
        compile_node(comp, pn_target);
        EMIT(pop_top);
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_rhs, PN_annassign)) {
        qn_parse_node_struct_t *pns_ann = pn_struct(pn_rhs);
        if (QN_PARSE_NODE_IS_NULL(pns_ann->nodes[1])) {
            // `x: int` without a value emits no code, but in a function it still makes x belong to
            // that scope as an assignment would. The scope pass decides this, so the later passes
            // skip it.
            if (comp->pass == QN_PASS_SCOPE && SCOPE_IS_FUNC_LIKE(comp->scope_cur->kind) &&
                QN_PARSE_NODE_IS_ID(pn_target)) {
                qn_emit_common_get_id_for_modification(comp->scope_cur, QN_PARSE_NODE_LEAF_ARG(pn_target));
            }
            return;  // the annotation itself is never evaluated
        }
        // The value is stored as in a plain assignment.
        compile_node(comp, pns_ann->nodes[1]);
        c_assign(comp, pn_target, ASSIGN_STORE);
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_rhs, PN_expr_stmt_augassign)) {
        qn_parse_node_struct_t *pns_aug = pn_struct(pn_rhs);
        size_t tok = QN_PARSE_NODE_LEAF_ARG(pns_aug->nodes[0]);
        // Maps the token to the operator by its distance from `|=`: the token two places after
        // QN_TOKEN_DEL_PIPE_EQUAL gives the operator two places after QN_BINARY_OP_INPLACE_OR. The
        // token list and the operator enum must therefore keep the same order.
        qn_binary_op_t op = (qn_binary_op_t)(QN_BINARY_OP_INPLACE_OR + (tok - QN_TOKEN_DEL_PIPE_EQUAL));
        // The present value is loaded before the right side runs, and the load leaves what the
        // final store needs. For `a[i] += v` the order is a, i, load, v, add, store.
        c_assign(comp, pn_target, ASSIGN_AUG_LOAD);
        compile_node(comp, pns_aug->nodes[1]);
        EMIT_ARG(binary_op, op);
        c_assign(comp, pn_target, ASSIGN_AUG_STORE);
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_rhs, PN_expr_stmt_assign_list)) {
        // a = b = c: the value is the last child; targets are stored left to right.
        qn_parse_node_struct_t *pns_list = pn_struct(pn_rhs);
        size_t n = pn_num_nodes(pns_list);
        compile_node(comp, pns_list->nodes[n - 1]);
        // One copy is made for each target but the last. In `a = b = c` the list holds b and c, so
        // n is 2: this copy is stored in a, and b takes the original. With one more target, the
        // loop makes one more copy. A copy too many would stay on the stack.
        EMIT(dup_top);
        c_assign(comp, pn_target, ASSIGN_STORE);
        for (size_t i = 0; i + 1 < n; i++) {
            if (i + 2 < n) {
                EMIT(dup_top);
            }
            c_assign(comp, pns_list->nodes[i], ASSIGN_STORE);
        }
        return;
    }
    // a, b = c, d without building a tuple.
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_target, PN_testlist_star_expr) &&
        QN_PARSE_NODE_IS_STRUCT_KIND(pn_rhs, PN_testlist_star_expr) && pn_num_nodes(pn_struct(pn_target)) == 2 &&
        pn_num_nodes(pn_struct(pn_rhs)) == 2 &&
        !QN_PARSE_NODE_IS_STRUCT_KIND(pn_struct(pn_target)->nodes[0], PN_star_expr) &&
        !QN_PARSE_NODE_IS_STRUCT_KIND(pn_struct(pn_target)->nodes[1], PN_star_expr) &&
        !QN_PARSE_NODE_IS_STRUCT_KIND(pn_struct(pn_rhs)->nodes[0], PN_star_expr) &&
        !QN_PARSE_NODE_IS_STRUCT_KIND(pn_struct(pn_rhs)->nodes[1], PN_star_expr)) {
        qn_parse_node_struct_t *pns_l = pn_struct(pn_target);
        qn_parse_node_struct_t *pns_r = pn_struct(pn_rhs);
        // Both right-hand values are computed before either store, so `a, b = b, a` swaps. After
        // the rotation the first value is on top and goes to the first target. Starred items are
        // excluded above because they can stand for another number of values than two.
        compile_node(comp, pns_r->nodes[0]);
        compile_node(comp, pns_r->nodes[1]);
        EMIT(rot_two);
        c_assign(comp, pns_l->nodes[0], ASSIGN_STORE);
        c_assign(comp, pns_l->nodes[1], ASSIGN_STORE);
        return;
    }
    compile_node(comp, pn_rhs);
    c_assign(comp, pn_target, ASSIGN_STORE);
}

static void c_del_stmt(compiler_t *comp, qn_parse_node_t pn) {
    qn_cstack_check();  // recurses with the nesting of the source
    if (QN_PARSE_NODE_IS_ID(pn)) {
        compile_delete_id(comp, QN_PARSE_NODE_LEAF_ARG(pn));
        return;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_atom_expr_normal)) {
        qn_parse_node_struct_t *pns = pn_struct(pn);
        qn_parse_node_t *trailers;
        size_t n = qn_parse_node_extract_list(&pns->nodes[1], PN_atom_expr_trailers, &trailers);
        qn_parse_node_t pn_last = trailers[n - 1];
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_last, PN_trailer_bracket)) {
            // As for stores, everything before the last trailer is evaluated normally and the last
            // one becomes the delete. A target ending in a call matches neither case and falls
            // through to the error.
            compile_atom_expr_trailers(comp, pns, 1);
            compile_node(comp, pn_struct(pn_last)->nodes[0]);
            EMIT_ARG(subscr, QN_EMIT_SUBSCR_DELETE);
            return;
        }
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_last, PN_trailer_period)) {
            compile_atom_expr_trailers(comp, pns, 1);
            EMIT_ARG(attr, QN_PARSE_NODE_LEAF_ARG(pn_struct(pn_last)->nodes[0]), QN_EMIT_ATTR_DELETE);
            return;
        }
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_atom_paren)) {
        qn_parse_node_t pn_inner = pn_struct(pn)->nodes[0];
        if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_inner, PN_testlist_comp) &&
            !testlist_comp_is_comprehension(pn_struct(pn_inner))) {
            qn_parse_node_struct_t *pns2 = pn_struct(pn_inner);
            // Parentheses may nest, so `del (a, (b, c))` deletes a, b and c one by one, in that
            // order.
            for (size_t i = 0; i < pn_num_nodes(pns2); i++) {
                c_del_stmt(comp, pns2->nodes[i]);
            }
            return;
        }
    }
    compile_syntax_error(comp, pn, QN_ERROR_TEXT("can't delete expression"));
}

static void compile_del_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t *items;
    size_t n = qn_parse_node_extract_list(&pns->nodes[0], PN_exprlist, &items);
    for (size_t i = 0; i < n; i++) {
        c_del_stmt(comp, items[i]);
    }
}

// Leaves the blocks entered since the loop began. Past the block limit an error is already recorded.
static void compile_unwind_jump(compiler_t *comp, qn_uint_t label) {
    // The number of blocks between the jump and its loop. For a loop inside a with, the saved
    // level is 1; a break within a try in that loop runs at level 2, so one block is left and the
    // with stays active. A finally or with block counted here runs its cleanup on the way.
    size_t depth = comp->cur_except_level - comp->break_continue_except_level;
    if (depth <= QN_COMPILE_MAX_EXCEPT_LEVEL) {
        EMIT_ARG(unwind_jump, label, depth);
    }
}

static void compile_break_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // compile_scope clears the labels for each scope, so a break in a function defined inside a
    // loop is an error too: it can't reach the loop of the enclosing scope.
    if (comp->break_label == QN_COMPILE_NO_LABEL) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'break' outside loop"));
        return;
    }
    compile_unwind_jump(comp, comp->break_label);
}

static void compile_continue_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (comp->continue_label == QN_COMPILE_NO_LABEL) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'continue' outside loop"));
        return;
    }
    compile_unwind_jump(comp, comp->continue_label);
}

static void compile_return_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // Module code, class bodies and comprehensions have their own scope kinds and are turned away
    // here. A lambda holds an expression, so no return statement can occur in it.
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (QN_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    EMIT(return_value);
}

static void compile_yield_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // The expression leaves the value sent into the generator on the stack. As a statement it has
    // no use, so it is dropped.
    compile_node(comp, pns->nodes[0]);
    EMIT(pop_top);
}

static void compile_raise_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn = pns->nodes[0];
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        // The operand counts the values on the stack: 0 raises the current exception again, 1 is
        // `raise X`, and 2 is `raise X from Y`, with the cause on top.
        EMIT_ARG(raise_varargs, 0);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_raise_stmt_arg)) {
        compile_node(comp, pn_struct(pn)->nodes[0]);
        compile_node(comp, pn_struct(pn)->nodes[1]);
        EMIT_ARG(raise_varargs, 2);
    } else {
        compile_node(comp, pn);
        EMIT_ARG(raise_varargs, 1);
    }
}

// ---- imports

// Emits the import of a dotted name (level and from-list already pushed); returns the name to bind:
// the alias, or the first component.
static qstr do_import_name(compiler_t *comp, qn_parse_node_t pn, bool with_attrs) {
    qstr q_alias = 0;
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_dotted_as_name)) {
        q_alias = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn)->nodes[1]);
        pn = pn_struct(pn)->nodes[0];
    }
    // The case of `from . import x`, where the dots give a level but no module name follows.
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(import, QN_QSTR_, QN_EMIT_IMPORT_NAME);
        return QN_QSTR_;
    }
    if (QN_PARSE_NODE_IS_ID(pn)) {
        qstr q = QN_PARSE_NODE_LEAF_ARG(pn);
        EMIT_ARG(import, q, QN_EMIT_IMPORT_NAME);
        return q_alias != 0 ? q_alias : q;
    }
    // a.b.c: the whole dotted name is interned as one string.
    qn_parse_node_struct_t *pns = pn_struct(pn);
    size_t n = pn_num_nodes(pns);
    vstr_t vstr;
    vstr_init(&vstr, 16);
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            vstr_add_char(&vstr, '.');
        }
        size_t len;
        const byte *data = qstr_data(QN_PARSE_NODE_LEAF_ARG(pns->nodes[i]), &len);
        vstr_add_strn(&vstr, (const char *)data, len);
    }
    // The name must be interned before the buffer is released. `import a.b.c` then passes the one
    // string 'a.b.c' to the import instruction.
    qstr q_full = qstr_from_strn(vstr_str(&vstr), vstr_len(&vstr));
    vstr_clear(&vstr);
    EMIT_ARG(import, q_full, QN_EMIT_IMPORT_NAME);
    if (q_alias != 0) {
        // An import without a from-list yields the top package. For `import a.b.c as d` the
        // attributes b and c are loaded from it, so d becomes the innermost module. Without an
        // alias, a is the name bound.
        if (with_attrs) {
            for (size_t i = 1; i < n; i++) {
                EMIT_ARG(attr, QN_PARSE_NODE_LEAF_ARG(pns->nodes[i]), QN_EMIT_ATTR_LOAD);
            }
        }
        return q_alias;
    }
    return QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
}

static void compile_import_name(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t *items;
    size_t n = qn_parse_node_extract_list(&pns->nodes[0], PN_dotted_as_names, &items);
    for (size_t i = 0; i < n; i++) {
        // The import instruction expects a level and a from-list on the stack. A plain import is
        // absolute, so the level is 0, and None says that no names are taken from the module.
        EMIT_ARG(load_const_small_int, 0);
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        qstr q = do_import_name(comp, items[i], true);
        compile_store_id(comp, q);
    }
}

// Adds up the dots of a relative import. The tokenizer may join three dots into one ellipsis
// token, so `....` arrives as an ellipsis and a period and counts 3 + 1 = 4.
static size_t count_import_dots(qn_parse_node_t pn) {
    if (QN_PARSE_NODE_IS_TOKEN_KIND(pn, QN_TOKEN_DEL_PERIOD)) {
        return 1;
    }
    if (QN_PARSE_NODE_IS_TOKEN_KIND(pn, QN_TOKEN_ELLIPSIS)) {
        return 3;
    }
    size_t level = 0;
    if (QN_PARSE_NODE_IS_STRUCT(pn)) {
        qn_parse_node_struct_t *pns = pn_struct(pn);
        for (size_t i = 0; i < pn_num_nodes(pns); i++) {
            level += count_import_dots(pns->nodes[i]);
        }
    }
    return level;
}

static void compile_import_from(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn_source = pns->nodes[0];
    size_t level = 0;
    // Two shapes of relative import: `from ..a import b` has the dots in child 0 and the name in
    // child 1, while `from .. import b` has dots and nothing else, so the source is set to null. A
    // plain module name matches neither and keeps level 0.
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_source, PN_import_from_2b)) {
        level = count_import_dots(pn_struct(pn_source)->nodes[0]);
        pn_source = pn_struct(pn_source)->nodes[1];
    } else if (QN_PARSE_NODE_IS_TOKEN(pn_source) ||
               QN_PARSE_NODE_IS_STRUCT_KIND(pn_source, PN_one_or_more_period_or_ellipsis)) {
        level = count_import_dots(pn_source);
        pn_source = QN_PARSE_NODE_NULL;
    }

    if (QN_PARSE_NODE_IS_TOKEN_KIND(pns->nodes[1], QN_TOKEN_OP_STAR)) {
        // The names a star import brings in are unknown to the compiler, while variables of a
        // function get their slots at compile time. The star form is therefore limited to module
        // level.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("import * not at module level"));
            return;
        }
        EMIT_ARG(load_const_small_int, level);
        EMIT_ARG(load_const_str, QN_QSTR__star_);
        EMIT_ARG(build, 1, QN_EMIT_BUILD_TUPLE);
        // The import leaves the module on the stack for the star instruction, which has to consume
        // it, as no pop_top follows here.
        do_import_name(comp, pn_source, false);
        EMIT_ARG(import, QN_QSTR_, QN_EMIT_IMPORT_STAR);
        return;
    }

    qn_parse_node_t *names;
    size_t n = qn_parse_node_extract_list(&pns->nodes[1], PN_import_as_names, &names);
    EMIT_ARG(load_const_small_int, level);
    for (size_t i = 0; i < n; i++) {
        // The from-list holds the names as the module knows them. Aliases matter only for the
        // stores below.
        EMIT_ARG(load_const_str, QN_PARSE_NODE_LEAF_ARG(pn_struct(names[i])->nodes[0]));
    }
    EMIT_ARG(build, n, QN_EMIT_BUILD_TUPLE);
    do_import_name(comp, pn_source, false);
    for (size_t i = 0; i < n; i++) {
        qn_parse_node_struct_t *pns_name = pn_struct(names[i]);
        qstr name = QN_PARSE_NODE_LEAF_ARG(pns_name->nodes[0]);
        // Loads one name from the module and leaves the module below it for the next round. That
        // is why a single pop_top after the loop is enough, however many names there are.
        EMIT_ARG(import, name, QN_EMIT_IMPORT_FROM);
        if (QN_PARSE_NODE_IS_NULL(pns_name->nodes[1])) {
            compile_store_id(comp, name);
        } else {
            compile_store_id(comp, QN_PARSE_NODE_LEAF_ARG(pns_name->nodes[1]));
        }
    }
    EMIT(pop_top);
}

static void compile_global_nonlocal_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    if (comp->pass != QN_PASS_SCOPE) {
        return;  // declarations produce no code
    }
    bool is_global = pn_kind(pns) == PN_global_stmt;
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    qn_parse_node_t *names;
    size_t n = qn_parse_node_extract_list(&pns->nodes[0], PN_name_list, &names);
    for (size_t i = 0; i < n; i++) {
        // The lookup adds the name as undecided if it is new in this scope, so a declaration works
        // before the first use of the name.
        id_info_t *id = scope_find_or_add_id(comp->scope_cur, QN_PARSE_NODE_LEAF_ARG(names[i]), ID_INFO_KIND_UNDECIDED);
        compile_declare_global_or_nonlocal(comp, (qn_parse_node_t)pns, id, is_global);
    }
}

static void compile_assert_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    // With optimisation on, the statement vanishes: neither the condition nor the message is
    // evaluated.
    if (QN_STATE_VM(qn_optimise_value) != 0) {
        return;
    }
    qn_uint_t l_end = comp_next_label(comp);
    c_if_cond(comp, pns->nodes[0], true, l_end);
    // Loaded as a global on purpose, so a local variable named AssertionError has no effect on the
    // statement.
    EMIT_ARG(load_global, QN_QSTR_AssertionError, QN_EMIT_IDOP_GLOBAL_GLOBAL);
    // With a message the class is called and the instance raised; without one the class itself is
    // raised. The message is evaluated only once the condition has failed.
    if (!QN_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(call_function, 1, 0, 0);
    }
    EMIT_ARG(raise_varargs, 1);
    EMIT_ARG(label_assign, l_end);
}

// ---- compound statements

static void compile_if_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_uint_t l_end = comp_next_label(comp);
    qn_parse_node_t *elifs;
    size_t n_elif = qn_parse_node_extract_list(&pns->nodes[2], PN_if_stmt_elif_list, &elifs);
    bool has_more = n_elif > 0 || !QN_PARSE_NODE_IS_NULL(pns->nodes[3]);

    // The body of a constant false condition is not compiled at all. A constant true condition
    // ends the chain after its own body, and the elif and else parts are dropped. The scope pass
    // skips the same parts, so labels keep their numbers.
    if (!qn_parse_node_is_const_false(pns->nodes[0])) {
        qn_uint_t l_fail = comp_next_label(comp);
        c_if_cond(comp, pns->nodes[0], false, l_fail);
        compile_node(comp, pns->nodes[1]);
        if (qn_parse_node_is_const_true(pns->nodes[0])) {
            EMIT_ARG(label_assign, l_end);
            return;  // nothing else can run
        }
        // With neither elif nor else, l_fail and l_end are the same place and a jump between them
        // would be wasted.
        if (has_more) {
            EMIT_ARG(jump, l_end);
        }
        EMIT_ARG(label_assign, l_fail);
    }
    for (size_t i = 0; i < n_elif; i++) {
        qn_parse_node_struct_t *pns_elif = pn_struct(elifs[i]);
        if (qn_parse_node_is_const_false(pns_elif->nodes[0])) {
            continue;
        }
        qn_uint_t l_fail = comp_next_label(comp);
        c_if_cond(comp, pns_elif->nodes[0], false, l_fail);
        compile_node(comp, pns_elif->nodes[1]);
        if (qn_parse_node_is_const_true(pns_elif->nodes[0])) {
            EMIT_ARG(label_assign, l_end);
            return;
        }
        EMIT_ARG(jump, l_end);
        EMIT_ARG(label_assign, l_fail);
    }
    // A missing else is a null node, for which compile_node emits nothing.
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, l_end);
}

static void compile_while_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    uint16_t l_break = (uint16_t)comp_next_label(comp);
    uint16_t l_continue = (uint16_t)comp_next_label(comp);
    loop_labels_t saved = loop_enter(comp, l_break, l_continue);
    if (!qn_parse_node_is_const_false(pns->nodes[0])) {
        qn_uint_t l_top = comp_next_label(comp);
        // The test sits at the bottom, so a round of the loop costs one jump. The first entry
        // jumps down to it; for a constant true condition that jump is left out and the bottom
        // test becomes a plain jump back to l_top.
        if (!qn_parse_node_is_const_true(pns->nodes[0])) {
            EMIT_ARG(jump, l_continue);
        }
        EMIT_ARG(label_assign, l_top);
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(label_assign, l_continue);
        c_if_cond(comp, pns->nodes[0], true, l_top);
    }
    // When the condition turns false, control falls from the test into the else clause, and a
    // break goes to l_break behind it. The enclosing loop's targets must be back before the clause
    // is compiled.
    loop_leave(comp, &saved);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(label_assign, l_break);
}

// for x in range(start, end, step) with a constant step: a counter on the value stack.
static void compile_for_stmt_range(compiler_t *comp, qn_parse_node_t pn_var, qn_parse_node_t pn_start,
                                   qn_parse_node_t pn_end, qn_parse_node_t pn_step, qn_parse_node_t pn_body,
                                   qn_parse_node_t pn_else) {
    uint16_t l_break = (uint16_t)comp_next_label(comp);
    uint16_t l_continue = (uint16_t)comp_next_label(comp);
    loop_labels_t saved = loop_enter(comp, l_break, l_continue);
    qn_uint_t l_top = comp_next_label(comp);
    qn_uint_t l_entry = comp_next_label(comp);
    // A constant end is pushed afresh at each test. Another kind of end is evaluated once and kept
    // below the counter, so the loop owns one or two stack slots for its whole length.
    bool end_on_stack = !QN_PARSE_NODE_IS_SMALL_INT(pn_end);
    if (end_on_stack) {
        compile_node(comp, pn_end);
    }
    compile_node(comp, pn_start);
    EMIT_ARG(jump, l_entry);
    EMIT_ARG(label_assign, l_top);
    // The counter is a separate copy, so assigning to the variable in the body does not change the
    // number of rounds. For range(0, 5, 2) the variable takes 0, 2 and 4; the counter reaches 6,
    // the test 6 < 5 fails, and the variable keeps 4.
    EMIT(dup_top);
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);
    EMIT_ARG(label_assign, l_continue);
    compile_node(comp, pn_step);
    EMIT_ARG(binary_op, QN_BINARY_OP_INPLACE_ADD);
    EMIT_ARG(label_assign, l_entry);
    if (end_on_stack) {
        // Turns (end, counter) into (end, counter, counter, end). The comparison then reads
        // counter before end and consumes the two copies, leaving the loop's own pair in place.
        EMIT(dup_top_two);
        EMIT(rot_two);
    } else {
        EMIT(dup_top);
        compile_node(comp, pn_end);
    }
    // The sign of the step is known at compile time and picks the comparison: range(5, 0, -2) runs
    // while the counter is greater than 0, giving 5, 3 and 1.
    bool step_negative = QN_PARSE_NODE_LEAF_SMALL_INT(pn_step) < 0;
    EMIT_ARG(binary_op, step_negative ? QN_BINARY_OP_MORE : QN_BINARY_OP_LESS);
    EMIT_ARG(pop_jump_if, true, l_top);
    loop_leave(comp, &saved);

    qn_uint_t l_end = 0;
    bool has_else = !QN_PARSE_NODE_IS_NULL(pn_else);
    if (has_else) {
        // On normal exit the loop's slots are dropped before the else clause runs. A break arrives
        // with them still on the stack and drops them at l_break, so the else path has to jump
        // past those pops.
        EMIT(pop_top);
        if (end_on_stack) {
            EMIT(pop_top);
        }
        compile_node(comp, pn_else);
        l_end = comp_next_label(comp);
        EMIT_ARG(jump, l_end);
        // The emitter's depth count reflects the else path, where the slots are gone. On the break
        // path they are still there, so the count is raised again by 1 or 2 to match the pops that
        // follow.
        EMIT_ARG(adjust_stack_size, end_on_stack ? 2 : 1);
    }
    EMIT_ARG(label_assign, l_break);
    EMIT(pop_top);
    if (end_on_stack) {
        EMIT(pop_top);
    }
    if (has_else) {
        EMIT_ARG(label_assign, l_end);
    }
}

// The range form applies to `for name in range(a[, b[, c]])` with plain arguments and a constant,
// non-zero step.
static bool for_stmt_range_args(qn_parse_node_struct_t *pns, qn_parse_node_t *start, qn_parse_node_t *end,
                                qn_parse_node_t *step) {
    if (!QN_PARSE_NODE_IS_ID(pns->nodes[0]) || !QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], PN_atom_expr_normal)) {
        return false;
    }
    qn_parse_node_struct_t *pns_it = pn_struct(pns->nodes[1]);
    if (!QN_PARSE_NODE_IS_ID(pns_it->nodes[0]) || QN_PARSE_NODE_LEAF_ARG(pns_it->nodes[0]) != QN_QSTR_range ||
        !QN_PARSE_NODE_IS_STRUCT_KIND(pns_it->nodes[1], PN_trailer_paren)) {
        return false;
    }
    qn_parse_node_t pn_args = pn_struct(pns_it->nodes[1])->nodes[0];
    qn_parse_node_t *args;
    size_t n = qn_parse_node_extract_list(&pn_args, PN_arglist, &args);
    // Zero arguments or more than three are left to the general loop, where the call to range is
    // made at run time and can report the error.
    if (n < 1 || n > 3) {
        return false;
    }
    // Starred and keyword arguments hide how many values there are or where they go, so they rule
    // out the counter form.
    for (size_t i = 0; i < n; i++) {
        if (QN_PARSE_NODE_IS_STRUCT_KIND(args[i], PN_arglist_star) ||
            QN_PARSE_NODE_IS_STRUCT_KIND(args[i], PN_arglist_dbl_star) ||
            QN_PARSE_NODE_IS_STRUCT_KIND(args[i], PN_argument) || QN_PARSE_NODE_IS_STRUCT_KIND(args[i], PN_star_expr)) {
            return false;
        }
    }
    *start = (qn_parse_node_t)QN_OBJ_NEW_SMALL_INT(0);
    *step = (qn_parse_node_t)QN_OBJ_NEW_SMALL_INT(1);
    // A single argument is the end: range(n) runs from 0 to n in steps of 1. The out values may be
    // set even when the function goes on to return false, so the caller must use them only after
    // true.
    if (n == 1) {
        *end = args[0];
    } else {
        *start = args[0];
        *end = args[1];
        if (n == 3) {
            // The step must be a literal so that its sign can select the comparison. Zero, like a
            // step held in a variable, goes to the general loop.
            if (!QN_PARSE_NODE_IS_SMALL_INT(args[2]) || QN_PARSE_NODE_LEAF_SMALL_INT(args[2]) == 0) {
                return false;
            }
            *step = args[2];
        }
    }
    return true;
}

static void compile_for_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn_start, pn_end, pn_step;
    if (for_stmt_range_args(pns, &pn_start, &pn_end, &pn_step)) {
        compile_for_stmt_range(comp, pns->nodes[0], pn_start, pn_end, pn_step, pns->nodes[2], pns->nodes[3]);
        return;
    }
    uint16_t l_break = (uint16_t)comp_next_label(comp);
    uint16_t l_continue = (uint16_t)comp_next_label(comp);
    // l_break lies behind for_iter_end, so a break skips the code that ends a finished iteration.
    // The extra bit marks the label as the exit of an iterator loop for the emitter; continue
    // needs no such mark, as the iterator stays in use.
    loop_labels_t saved = loop_enter(comp, (uint16_t)(l_break | QN_EMIT_BREAK_FROM_FOR), l_continue);
    qn_uint_t l_pop = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(get_iter, true);
    EMIT_ARG(label_assign, l_continue);
    // Goes to l_pop when the iterator is exhausted; otherwise the next item is on the stack for
    // the target. Exhaustion is the way into the else clause, while a break passes it by.
    EMIT_ARG(for_iter, l_pop);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, l_continue);
    EMIT_ARG(label_assign, l_pop);
    EMIT(for_iter_end);
    loop_leave(comp, &saved);
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, l_break);
}

static void compile_try_except(compiler_t *comp, qn_parse_node_t pn_body, size_t n_except, qn_parse_node_t *excepts,
                               qn_parse_node_t pn_else) {
    qn_uint_t l_handler = comp_next_label(comp);
    qn_uint_t l_normal = comp_next_label(comp);
    compile_increase_except_level(comp, l_handler, QN_EMIT_SETUP_BLOCK_EXCEPT, pn_body);
    compile_node(comp, pn_body);
    // A body that finishes leaves the block and jumps over the handlers to the else clause at
    // l_normal.
    EMIT_ARG(pop_except_jump, l_normal);
    EMIT_ARG(label_assign, l_handler);
    EMIT(start_except_handler);

    qn_uint_t l_end = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        qn_parse_node_struct_t *pns_except = pn_struct(excepts[i]);
        qstr q_local = 0;
        qn_uint_t l_next = comp_next_label(comp);
        if (QN_PARSE_NODE_IS_NULL(pns_except->nodes[0])) {
            // A bare except matches everything, so one that is not last would hide the clauses
            // after it. The block opened above is closed before returning, to keep the level
            // balanced.
            if (i + 1 < n_except) {
                compile_syntax_error(comp, excepts[i], QN_ERROR_TEXT("default 'except' must be last"));
                compile_decrease_except_level(comp);
                return;
            }
        } else {
            qn_parse_node_t pn_type = pns_except->nodes[0];
            if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_type, PN_try_stmt_as_name)) {
                q_local = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn_type)->nodes[1]);
                pn_type = pn_struct(pn_type)->nodes[0];
            }
            // The test uses a copy, because the exception is still needed: by the next clause if
            // this one does not match, or by the store to the clause's name if it does.
            EMIT(dup_top);
            compile_node(comp, pn_type);
            EMIT_ARG(binary_op, QN_BINARY_OP_EXCEPTION_MATCH);
            EMIT_ARG(pop_jump_if, false, l_next);
        }
        qn_uint_t l_cleanup = 0;
        if (q_local == 0) {
            EMIT(pop_top);
        } else {
            compile_store_id(comp, q_local);
            // The name is unbound after the clause however the clause is left.
            l_cleanup = comp_next_label(comp);
            compile_increase_except_level(comp, l_cleanup, QN_EMIT_SETUP_BLOCK_FINALLY, excepts[i]);
        }
        compile_node(comp, pns_except->nodes[1]);
        if (q_local != 0) {
            // Reached when the clause body ends normally: None in the place of an exception tells
            // end_finally that nothing is pending. An exception in the body arrives at l_cleanup
            // with the exception on the stack instead.
            EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
            EMIT_ARG(label_assign, l_cleanup);
            EMIT_ARG(adjust_stack_size, 1);
            // The name is bound to None first so that the delete can't fail when the body has
            // already deleted the name itself.
            EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
            compile_store_id(comp, q_local);
            compile_delete_id(comp, q_local);
            EMIT_ARG(adjust_stack_size, -1);
            compile_decrease_except_level(comp);
        }
        // A clause that has run goes to l_end, behind the else clause.
        EMIT_ARG(pop_except_jump, l_end);
        EMIT_ARG(label_assign, l_next);
        EMIT_ARG(adjust_stack_size, 1);  // the unmatched exception is still on the stack
    }
    compile_decrease_except_level(comp);  // re-raises an unmatched exception
    EMIT(end_except_handler);
    EMIT_ARG(label_assign, l_normal);
    // The else clause is outside the block, so an exception raised in it is not caught by the
    // handlers of this same try.
    compile_node(comp, pn_else);
    EMIT_ARG(label_assign, l_end);
}

static void compile_try_finally(compiler_t *comp, qn_parse_node_t pn_body, size_t n_except, qn_parse_node_t *excepts,
                                qn_parse_node_t pn_else, qn_parse_node_t pn_finally) {
    qn_uint_t l_finally = comp_next_label(comp);
    // The finally block is opened before the except block, so it also covers the handlers and the
    // else clause, not just the body.
    compile_increase_except_level(comp, l_finally, QN_EMIT_SETUP_BLOCK_FINALLY, pn_body);
    if (n_except == 0) {
        EMIT_ARG(adjust_stack_size, 3);  // room for an unwinding jump's state
        compile_node(comp, pn_body);
        EMIT_ARG(adjust_stack_size, -3);
    } else {
        compile_try_except(comp, pn_body, n_except, excepts, pn_else);
    }
    // Marks the normal way into the finally part: None means there is no exception to raise again.
    // Exceptions and jumps out of the body enter at l_finally with their own state on the stack,
    // which end_finally acts on when the part has run.
    EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    EMIT_ARG(label_assign, l_finally);
    EMIT_ARG(adjust_stack_size, 1);
    compile_node(comp, pn_finally);
    EMIT_ARG(adjust_stack_size, -1);
    compile_decrease_except_level(comp);
}

static void compile_try_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t pn_body = pns->nodes[0];
    qn_parse_node_t pn_rest = pns->nodes[1];
    qn_parse_node_t *excepts;
    // The rest of the statement has three shapes: a lone finally, except clauses followed by else
    // or finally or both, and except clauses alone. In the second shape either extra part may be
    // null.
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_rest, PN_try_stmt_finally)) {
        compile_try_finally(comp, pn_body, 0, nullptr, QN_PARSE_NODE_NULL, pn_struct(pn_rest)->nodes[0]);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn_rest, PN_try_stmt_except_and_more)) {
        qn_parse_node_struct_t *pns2 = pn_struct(pn_rest);
        size_t n = qn_parse_node_extract_list(&pns2->nodes[0], PN_try_stmt_except_list, &excepts);
        if (QN_PARSE_NODE_IS_NULL(pns2->nodes[2])) {
            compile_try_except(comp, pn_body, n, excepts, pns2->nodes[1]);
        } else {
            compile_try_finally(comp, pn_body, n, excepts, pns2->nodes[1], pn_struct(pns2->nodes[2])->nodes[0]);
        }
    } else {
        size_t n = qn_parse_node_extract_list(&pns->nodes[1], PN_try_stmt_except_list, &excepts);
        compile_try_except(comp, pn_body, n, excepts, QN_PARSE_NODE_NULL);
    }
}

static void compile_with_stmt_helper(compiler_t *comp, qn_parse_node_t pn_with, size_t n, qn_parse_node_t *items,
                                     qn_parse_node_t pn_body) {
    qn_cstack_check();  // recurses with the nesting of the source
    if (n == 0) {
        compile_node(comp, pn_body);
        return;
    }
    qn_uint_t l_end = comp_next_label(comp);
    if (QN_PARSE_NODE_IS_STRUCT_KIND(items[0], PN_with_item)) {
        qn_parse_node_struct_t *pns = pn_struct(items[0]);
        // The manager expression is evaluated before the block opens, so an exception in it leads
        // to no cleanup. Opening the block puts the result of entering on the stack, which is
        // stored in the target or popped. The store happens inside the block, so the cleanup also
        // runs if the store fails.
        compile_node(comp, pns->nodes[0]);
        compile_increase_except_level(comp, l_end, QN_EMIT_SETUP_BLOCK_WITH, pn_with);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, items[0]);
        compile_increase_except_level(comp, l_end, QN_EMIT_SETUP_BLOCK_WITH, pn_with);
        EMIT(pop_top);
    }
    // Later items are compiled as with statements nested in the first: `with a, b:` opens a then
    // b, and cleans up b then a.
    compile_with_stmt_helper(comp, pn_with, n - 1, items + 1, pn_body);
    EMIT_ARG(with_cleanup, l_end);
    compile_decrease_except_level(comp);
}

static void compile_with_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_t *items;
    size_t n = qn_parse_node_extract_list(&pns->nodes[0], PN_with_stmt_list, &items);
    compile_with_stmt_helper(comp, (qn_parse_node_t)pns, n, items, pns->nodes[1]);
}

static void compile_async_for_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_uint_t l_else = comp_next_label(comp);
    qn_uint_t l_except = comp_next_label(comp);
    qn_uint_t l_body = comp_next_label(comp);
    qn_uint_t l_reraise = comp_next_label(comp);
    uint16_t l_break = (uint16_t)comp_next_label(comp);
    uint16_t l_continue = (uint16_t)comp_next_label(comp);
    loop_labels_t saved = loop_enter(comp, l_break, l_continue);

    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(load_method, QN_QSTR___aiter__, false);
    EMIT_ARG(call_method, 0, 0, 0);
    // A continue comes back here and opens the block again for the next item. The block covers
    // fetching the item and storing it but not the loop body, so a StopAsyncIteration raised in
    // the body is not taken for the end of the loop.
    EMIT_ARG(label_assign, l_continue);
    compile_increase_except_level(comp, l_except, QN_EMIT_SETUP_BLOCK_EXCEPT, (qn_parse_node_t)pns);
    EMIT(dup_top);
    compile_await_object_method(comp, QN_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    EMIT_ARG(pop_except_jump, l_body);
    EMIT_ARG(label_assign, l_except);
    EMIT(start_except_handler);
    EMIT(dup_top);
    EMIT_ARG(load_global, QN_QSTR_StopAsyncIteration, QN_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT_ARG(binary_op, QN_BINARY_OP_EXCEPTION_MATCH);
    EMIT_ARG(pop_jump_if, false, l_reraise);
    // End of the iteration: the exception is dropped, the block is left and the else clause runs.
    EMIT(pop_top);
    EMIT_ARG(pop_except_jump, l_else);
    EMIT_ARG(label_assign, l_reraise);
    // The failed match leaves the exception on the stack, but the count was lowered by the pop on
    // the other path. It is put right so that closing the block can raise the exception again.
    EMIT_ARG(adjust_stack_size, 1);
    compile_decrease_except_level(comp);
    EMIT(end_except_handler);
    EMIT_ARG(label_assign, l_body);
    // The body runs at the level the loop was entered with, as the block is closed by now. A break
    // or continue directly in it therefore has no block to leave.
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, l_continue);
    loop_leave(comp, &saved);
    EMIT_ARG(label_assign, l_else);
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, l_break);
    // The iterator stays on the stack during the body and the else clause, so both exits meet here
    // with it on top.
    EMIT(pop_top);  // the async iterator
}

static void compile_async_with_stmt_helper(compiler_t *comp, qn_parse_node_t pn_with, size_t n, qn_parse_node_t *items,
                                           qn_parse_node_t pn_body) {
    qn_cstack_check();  // recurses with the nesting of the source
    if (n == 0) {
        compile_node(comp, pn_body);
        return;
    }
    qn_uint_t l_finally = comp_next_label(comp);
    qn_uint_t l_noexc = comp_next_label(comp);
    qn_uint_t l_unwind = comp_next_label(comp);
    qn_uint_t l_end = comp_next_label(comp);

    if (QN_PARSE_NODE_IS_STRUCT_KIND(items[0], PN_with_item)) {
        qn_parse_node_struct_t *pns = pn_struct(items[0]);
        compile_node(comp, pns->nodes[0]);
        // One copy of the manager is used for __aenter__ and the other stays on the stack for
        // __aexit__. The block is opened after __aenter__ has finished, so a failure in it does
        // not call __aexit__.
        EMIT(dup_top);
        compile_await_object_method(comp, QN_QSTR___aenter__);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, items[0]);
        EMIT(dup_top);
        compile_await_object_method(comp, QN_QSTR___aenter__);
        EMIT(pop_top);
    }
    compile_increase_except_level(comp, l_finally, QN_EMIT_SETUP_BLOCK_FINALLY, pn_with);
    EMIT_ARG(adjust_stack_size, 3);
    compile_async_with_stmt_helper(comp, pn_with, n - 1, items + 1, pn_body);
    EMIT_ARG(adjust_stack_size, -3);

    // An exception: __aexit__(type, value, None); a true result suppresses it.
    EMIT_ARG(async_with_setup_finally, l_noexc, l_finally, l_unwind);
    // The stack holds (mgr, exc) and becomes (exc, exc, mgr) in three steps. Loading the method
    // turns that into (exc, exc, method, self), and two more rotations give (exc, method, self,
    // exc). The exception's class is then slipped in before it and None added, which completes the
    // three arguments and leaves one exc underneath.
    EMIT(dup_top);
    EMIT(rot_three);
    EMIT(rot_two);
    EMIT_ARG(load_method, QN_QSTR___aexit__, false);
    EMIT(rot_three);
    EMIT(rot_three);
    EMIT(dup_top);
    EMIT_ARG(attr, QN_QSTR___class__, QN_EMIT_ATTR_LOAD);
    EMIT(rot_two);
    EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    EMIT_ARG(call_method, 3, 0, 0);
    compile_yield_from(comp);
    // Below the awaited result lies the exception. A false result goes to l_end with it, where
    // end_finally raises it again; a true result replaces it with None, so execution carries on
    // after the statement.
    EMIT_ARG(pop_jump_if, false, l_end);
    EMIT(pop_top);
    EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(adjust_stack_size, 2);

    // A jump out of the block passes here on its way.
    EMIT_ARG(label_assign, l_unwind);
    // The jump has two words of state above the manager. Two rotations turn (mgr, a, b) into (a,
    // b, mgr), so the manager is on top for the __aexit__ call, as it must also be on the way in
    // through l_noexc, and the state is left for end_finally.
    EMIT(rot_three);
    EMIT(rot_three);

    // No exception: __aexit__(None, None, None).
    EMIT_ARG(label_assign, l_noexc);
    EMIT_ARG(load_method, QN_QSTR___aexit__, false);
    EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    EMIT(dup_top);
    EMIT(dup_top);
    EMIT_ARG(call_method, 3, 0, 0);
    compile_yield_from(comp);
    EMIT(pop_top);
    // The count followed the jump's path, with its two words, while the other ways into l_end have
    // one. Lowering it by 1 makes them agree at the label.
    EMIT_ARG(adjust_stack_size, -1);

    EMIT_ARG(label_assign, l_end);
    compile_decrease_except_level(comp);
}

static void compile_async_stmt(compiler_t *comp, qn_parse_node_struct_t *pns) {
    qn_parse_node_struct_t *pns2 = pn_struct(pns->nodes[0]);
    if (pn_kind(pns2) == PN_funcdef) {
        // The flags are set after the def is compiled but before its body is, since the body waits
        // in the scope list. The check below relies on that for statements inside the async
        // function.
        compile_funcdef(comp, pns2);
        ((scope_t *)pns2->nodes[4])->scope_flags |= QN_SCOPE_FLAG_GENERATOR | QN_SCOPE_FLAG_ASYNC;
        return;
    }
    if (!(comp->scope_cur->scope_flags & QN_SCOPE_FLAG_ASYNC)) {
        compile_syntax_error(comp, (qn_parse_node_t)pns, QN_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (pn_kind(pns2) == PN_for_stmt) {
        compile_async_for_stmt(comp, pns2);
    } else {
        qn_parse_node_t *items;
        size_t n = qn_parse_node_extract_list(&pns2->nodes[0], PN_with_stmt_list, &items);
        compile_async_with_stmt_helper(comp, (qn_parse_node_t)pns2, n, items, pns2->nodes[1]);
    }
}

// ---- dispatch

static const compile_function_t compile_function[PN_const_object + 1] = {
    /* 0 file_input */ compile_generic_all_nodes,
    /* 1 file_input_2 */ compile_generic_all_nodes,
    /* 2 decorated */ compile_decorated,
    /* 3 funcdef */ compile_funcdef,
    /* 4 simple_stmt_2 */ compile_generic_all_nodes,
    /* 5 expr_stmt */ compile_expr_stmt,
    /* 6 testlist_star_expr */ compile_generic_tuple,
    /* 7 del_stmt */ compile_del_stmt,
    /* 8 pass_stmt */ compile_generic_all_nodes,
    /* 9 break_stmt */ compile_break_stmt,
    /* 10 continue_stmt */ compile_continue_stmt,
    /* 11 return_stmt */ compile_return_stmt,
    /* 12 yield_stmt */ compile_yield_stmt,
    /* 13 raise_stmt */ compile_raise_stmt,
    /* 14 import_name */ compile_import_name,
    /* 15 import_from */ compile_import_from,
    /* 16 global_stmt */ compile_global_nonlocal_stmt,
    /* 17 nonlocal_stmt */ compile_global_nonlocal_stmt,
    /* 18 assert_stmt */ compile_assert_stmt,
    /* 19 async_stmt */ compile_async_stmt,
    /* 20 if_stmt */ compile_if_stmt,
    /* 21 while_stmt */ compile_while_stmt,
    /* 22 for_stmt */ compile_for_stmt,
    /* 23 try_stmt */ compile_try_stmt,
    /* 24 with_stmt */ compile_with_stmt,
    /* 25 suite_block_stmts */ compile_generic_all_nodes,
    /* 26 namedexpr_test */ compile_namedexpr_test,
    /* 27 test_if_expr */ compile_test_if_expr,
    /* 28 lambdef */ compile_lambdef,
    /* 29 lambdef_nocond */ compile_lambdef,
    /* 30 or_test */ compile_or_test,
    /* 31 and_test */ compile_and_test,
    /* 32 not_test_2 */ compile_not_test_2,
    /* 33 comparison */ compile_comparison,
    /* 34 star_expr */ compile_star_expr,
    /* 35 expr */ compile_binary_op,
    /* 36 xor_expr */ compile_binary_op,
    /* 37 and_expr */ compile_binary_op,
    /* 38 shift_expr */ compile_binary_op,
    /* 39 arith_expr */ compile_binary_op,
    /* 40 term */ compile_binary_op,
    /* 41 factor_2 */ compile_factor_2,
    /* 42 power */ compile_power,
    /* 43 atom_expr_await */ compile_atom_expr_await,
    /* 44 atom_expr_normal */ compile_atom_expr_normal,
    /* 45 atom_paren */ compile_atom_paren,
    /* 46 atom_bracket */ compile_atom_bracket,
    /* 47 atom_brace */ compile_atom_brace,
    /* 48 trailer_paren */ compile_trailer_paren,
    /* 49 trailer_bracket */ compile_trailer_bracket,
    /* 50 trailer_period */ compile_trailer_period,
    /* 51 subscriptlist */ compile_generic_tuple,
    /* 52 subscript_2 */ compile_subscript,
    /* 53 subscript_3 */ compile_subscript,
    /* 54 testlist */ compile_generic_tuple,
    /* 55 dictorsetmaker_item */ compile_dictorsetmaker_item,
    /* 56 classdef */ compile_classdef,
    /* 57 yield_expr */ compile_yield_expr,
    /* 58 const_object */ compile_const_object,
};

void compile_node(compiler_t *comp, qn_parse_node_t pn) {
    // Lets callers pass optional children, such as a missing else clause, without testing them
    // first.
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        return;
    }
    if (QN_PARSE_NODE_IS_SMALL_INT(pn)) {
        EMIT_ARG(load_const_small_int, QN_PARSE_NODE_LEAF_SMALL_INT(pn));
        return;
    }
    if (QN_PARSE_NODE_IS_LEAF(pn)) {
        qn_uint_t arg = QN_PARSE_NODE_LEAF_ARG(pn);
        switch (QN_PARSE_NODE_LEAF_KIND(pn)) {
            case QN_PARSE_NODE_ID:
                compile_load_id(comp, arg);
                break;
            case QN_PARSE_NODE_STRING:
                EMIT_ARG(load_const_str, arg);
                break;
            default:
                // A newline token stands for an empty statement and gives no code. The other
                // tokens that get here are constants such as None or True.
                if (arg != QN_TOKEN_NEWLINE) {
                    EMIT_ARG(load_const_tok, (unsigned)arg);
                }
                break;
        }
        return;
    }
    // Deeply nested source recurses here: fail cleanly before the machine stack runs out.
    qn_cstack_check();
    qn_parse_node_struct_t *pns = pn_struct(pn);
    EMIT_ARG(set_source_line, pns->source_line);
    size_t kind = pn_kind(pns);
    // Kinds beyond the table, such as PN_with_item or PN_arglist, are taken apart by the functions
    // of their parents. One that arrives here by itself has no meaning in that place.
    if (kind > PN_const_object) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("invalid syntax"));
        return;
    }
    // The table is indexed by the node kind, so its entries must stay in the order of the
    // grammar's enum. Inserting or moving a kind there without the same change in the table would
    // call the wrong function for the kinds after it.
    compile_function[kind](comp, pns);
}

// ---- scopes and the driver

static void compile_scope_params(compiler_t *comp, qn_parse_node_t pn_params, pn_kind_t list_kind, pn_kind_t pn_name,
                                 pn_kind_t pn_star, pn_kind_t pn_dbl_star) {
    comp->have_star = false;
    qn_parse_node_t *params;
    size_t n = qn_parse_node_extract_list(&pn_params, list_kind, &params);
    // This runs in the scope pass alone, since it registers names and the parameter counts and
    // emits nothing. The defaults belong to the enclosing scope, where compile_funcdef_lambdef has
    // dealt with them.
    for (size_t i = 0; i < n && comp->compile_error == QN_OBJ_NULL; i++) {
        compile_scope_func_lambda_param(comp, params[i], pn_name, pn_star, pn_dbl_star);
    }
}

static void compile_scope_comprehension(compiler_t *comp, scope_t *scope) {
    qn_parse_node_struct_t *pns = pn_struct(scope->pn);
    qn_parse_node_struct_t *pns_comp_for = pn_struct(pns->nodes[1]);
    if (comp->pass == QN_PASS_SCOPE) {
        // The only argument: the iterable (an iterator for a generator expression).
        id_info_t *id = scope_find_or_add_id(scope, QN_QSTR_, ID_INFO_KIND_LOCAL);
        id->flags = ID_FLAG_IS_PARAM;
        scope->num_pos_args = 1;
    }
    EMIT_ARG(set_source_line, pns->source_line);
    if (scope->kind == SCOPE_GEN_EXPR) {
        // The argument is an iterator already, so the iteration slots are filled by hand and
        // get_iter is skipped. The other comprehensions receive the iterable and call get_iter on
        // it, above the empty container they have just made. Either way compile_scope_comp_iter
        // finds an iterator ready.
        EMIT(load_null);
        compile_load_id(comp, QN_QSTR_);
        EMIT(load_null);
        EMIT(load_null);
    } else {
        int build_kind = scope->kind == SCOPE_LIST_COMP   ? QN_EMIT_BUILD_LIST
                         : scope->kind == SCOPE_DICT_COMP ? QN_EMIT_BUILD_MAP
                                                          : QN_EMIT_BUILD_SET;
        EMIT_ARG(build, 0, build_kind);
        compile_load_id(comp, QN_QSTR_);
        EMIT_ARG(get_iter, true);
    }
    compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
    // A generator expression hands out its items by yielding and then returns None. For the other
    // kinds the finished container is what is left on the stack to return.
    if (scope->kind == SCOPE_GEN_EXPR) {
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
    }
    EMIT(return_value);
}

// One pass over one scope; returns the emitter's verdict (false: run the emitting pass again).
static bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    comp->pass = pass;
    comp->scope_cur = scope;
    // All the state that belongs to one walk is reset here. Scopes are compiled one after the
    // other and not inside each other, so nothing of another scope has to be saved.
    comp->next_label = 0;
    comp->cur_except_level = 0;
    comp->break_label = QN_COMPILE_NO_LABEL;
    comp->continue_label = QN_COMPILE_NO_LABEL;
    comp->break_continue_except_level = 0;
    qn_emit_common_start_pass(&comp->emit_common, pass);
    qn_emit_bc_start_pass(comp->emit, pass, scope);
    if (pass == QN_PASS_SCOPE) {
        // Both sizes are maxima that grow while code is compiled. They are cleared in the first
        // pass only, so what one pass has found is still there in the next.
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }

    if (scope->kind == SCOPE_MODULE) {
        // An expression to evaluate returns its value; a module or interactive input returns None.
        if (QN_PARSE_NODE_IS_STRUCT_KIND(scope->pn, PN_eval_input)) {
            compile_node(comp, pn_struct(scope->pn)->nodes[0]);
        } else {
            compile_node(comp, scope->pn);
            EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        }
        EMIT(return_value);
    } else if (scope->kind == SCOPE_FUNCTION) {
        qn_parse_node_struct_t *pns = pn_struct(scope->pn);
        if (pass == QN_PASS_SCOPE) {
            compile_scope_params(comp, pns->nodes[1], PN_typedargslist, PN_typedargslist_name, PN_typedargslist_star,
                                 PN_typedargslist_dbl_star);
        }
        compile_node(comp, pns->nodes[3]);
        // Added even after a body that ends in its own return, so that control can't run past the
        // end of the code.
        EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        EMIT(return_value);
    } else if (scope->kind == SCOPE_LAMBDA) {
        qn_parse_node_struct_t *pns = pn_struct(scope->pn);
        EMIT_ARG(set_source_line, pns->source_line);
        if (pass == QN_PASS_SCOPE) {
            compile_scope_params(comp, pns->nodes[0], PN_varargslist, PN_varargslist_name, PN_varargslist_star,
                                 PN_varargslist_dbl_star);
        }
        compile_node(comp, pns->nodes[1]);
        // In a lambda that contains a yield, the value of the expression is dropped and the
        // generator ends by returning None.
        if (scope->scope_flags & QN_SCOPE_FLAG_GENERATOR) {
            EMIT(pop_top);
            EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        }
        EMIT(return_value);
    } else if (SCOPE_IS_COMP_LIKE(scope->kind)) {
        compile_scope_comprehension(comp, scope);
    } else {
        qn_parse_node_struct_t *pns = pn_struct(scope->pn);
        if (pass == QN_PASS_SCOPE) {
            // Registered up front as a plain local. If a method refers to __class__, the name
            // becomes a cell of this scope, and the end of the class body tells the two cases
            // apart.
            scope_find_or_add_id(scope, QN_QSTR___class__, ID_INFO_KIND_LOCAL);
        }
        EMIT_ARG(set_source_line, pns->source_line);
        compile_load_id(comp, QN_QSTR___name__);
        compile_store_id(comp, QN_QSTR___module__);
        EMIT_ARG(load_const_str, QN_PARSE_NODE_LEAF_ARG(pns->nodes[0]));
        compile_store_id(comp, QN_QSTR___qualname__);
        compile_node(comp, pns->nodes[2]);
        id_info_t *id = scope_find(scope, QN_QSTR___class__);
        // A class whose methods don't use __class__ returns None. Otherwise the body returns the
        // cell itself, loaded with the fast form that does not look inside it, so that the class
        // can be put into it once it exists.
        if (id->kind == ID_INFO_KIND_LOCAL) {
            EMIT_ARG(load_const_tok, QN_TOKEN_KW_NONE);
        } else {
            EMIT_ARG(load_local, QN_QSTR___class__, id->local_num, QN_EMIT_IDOP_LOCAL_FAST);
        }
        EMIT(return_value);
    }
    return qn_emit_bc_end_pass(comp->emit);
}

void qn_compile_to_raw_code(qn_parse_tree_t *parse_tree, qstr source_file, bool is_repl, qn_compiled_module_t *cm) {
    compiler_t comp_state = {};
    compiler_t *comp = &comp_state;
    comp->is_repl = is_repl;
    comp->compile_error = QN_OBJ_NULL;
    comp->break_label = QN_COMPILE_NO_LABEL;
    comp->continue_label = QN_COMPILE_NO_LABEL;
    qn_emit_common_init(&comp->emit_common, source_file);

    // The module must be the first scope created: it becomes the head of the list and has no
    // parent.
    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, 0);
    comp->emit = emit_bc_new(&comp->emit_common);

    // Scope pass; scopes found on the way are appended to the list and visited in this same loop.
    size_t max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == QN_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, QN_PASS_SCOPE);
        scope_close_over_implicit_names(comp, s);
        // The emitter serves the scopes one at a time, so it needs room for the largest label
        // count of a single scope, not for the sum. Counts of 4, 9 and 2 give 9.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    // Slots are assigned in a loop of their own because scanning an inner function can turn a
    // variable of an outer one into a cell. Only when the scope pass has visited the whole list
    // are the kinds of all names settled.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == QN_OBJ_NULL; s = s->next) {
        comp->scope_cur = s;
        scope_compute_slots(comp, s);
    }
    emit_bc_set_max_num_labels(comp->emit, max_num_labels);
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == QN_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, QN_PASS_STACK_SIZE);
        compile_scope(comp, s, QN_PASS_CODE_SIZE);
        // Repeats until the emitter accepts the result or an error turns up. The verdict of the
        // two passes before it is not needed.
        while (comp->compile_error == QN_OBJ_NULL && !compile_scope(comp, s, QN_PASS_EMIT)) {
        }
    }

    qn_obj_t error = comp->compile_error;
    if (error != QN_OBJ_NULL) {
        // Last resort for an error without a line: the line where the current scope starts. For a
        // module whose root is a single leaf the line stays 0.
        if (comp->compile_error_line == 0 && comp->scope_cur != nullptr && QN_PARSE_NODE_IS_STRUCT(comp->scope_cur->pn)) {
            comp->compile_error_line = pn_struct(comp->scope_cur->pn)->source_line;
        }
        qstr block = comp->scope_cur != nullptr ? comp->scope_cur->simple_name : (qstr)QN_QSTR__lt_module_gt_;
        // The traceback entry needs the scope's name and the source line, so it is added while the
        // scopes and the parse tree still exist.
        qn_obj_exception_add_traceback(error, source_file, comp->compile_error_line, block);
    } else {
        // Results are handed over only on success, and before the scopes are freed, as the module
        // scope holds the pointer to the code. After an error cm is left as the caller passed it.
        cm->rc = module_scope->raw_code;
        qn_emit_common_populate_module_context(&comp->emit_common, cm->context);
    }

    emit_bc_free(comp->emit);
    // The tree had to last through the final pass, since the scopes point into it and it holds the
    // pointers to nested scopes. It is consumed by this function, so the caller must not use it
    // afterwards.
    qn_parse_tree_clear(parse_tree);
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        // Read before the scope is freed, because the link is part of it.
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }
    if (error != QN_OBJ_NULL) {
        // Raising leaves the function for good, so it comes after the emitter, the parse tree and
        // the scopes have been released.
        qn_raise_obj(error);
    }
}
