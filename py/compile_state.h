// The compiler's private state and the routines shared by compile.cpp (driver, statements),
// compile_expr.cpp (expressions) and scope_analysis.cpp (names). Relies on py/emit.h, py/parse.h.
#pragma once
#include "py/emit.h"
#include "py/parse.h"
#include "py/scope.h"

#define QN_COMPILE_NO_LABEL (0xffff)

// Hard limits of the bytecode encoding; going past one is a SyntaxError, never miscompiled code.
#define QN_COMPILE_MAX_CALL_ARGS (255)       // positional and keyword counts share one operand
#define QN_COMPILE_MAX_UNPACK_LEFT (255)     // names before the starred one share one operand
#define QN_COMPILE_MAX_CELLS (255)           // the cell list and closures count cells in one byte
#define QN_COMPILE_MAX_EXCEPT_LEVEL (127)    // an unwinding jump counts blocks in 7 bits
#define QN_COMPILE_MAX_STAR_ARG_INDEX (30)   // the star bitmap is a small integer

typedef struct _compiler_t {
    uint8_t is_repl;
    uint8_t pass;  // pass_kind_t
    uint8_t have_star;
    qn_obj_t compile_error;  // the first SyntaxError, or null
    size_t compile_error_line;
    size_t next_label;
    uint16_t num_dict_params;
    uint16_t num_default_params;
    uint16_t break_label;  // bit 15: the loop keeps an iterator that a break discards
    uint16_t continue_label;
    uint16_t cur_except_level;
    uint16_t break_continue_except_level;
    scope_t *scope_head;
    scope_t *scope_cur;
    emit_t *emit;
    qn_emit_common_t emit_common;
} compiler_t;

// Shorthands for the emitter operations.
#define EMIT(op) qn_emit_bc_##op(comp->emit)
#define EMIT_ARG(op, ...) qn_emit_bc_##op(comp->emit, __VA_ARGS__)

typedef void (*compile_function_t)(compiler_t *comp, qn_parse_node_struct_t *pns);

static inline qn_parse_node_struct_t *pn_struct(qn_parse_node_t pn) { return (qn_parse_node_struct_t *)pn; }
static inline size_t pn_num_nodes(const qn_parse_node_struct_t *pns) { return QN_PARSE_NODE_STRUCT_NUM_NODES(pns); }
static inline size_t pn_kind(const qn_parse_node_struct_t *pns) { return QN_PARSE_NODE_STRUCT_KIND(pns); }

// compile.cpp
void compile_node(compiler_t *comp, qn_parse_node_t pn);
void compile_syntax_error(compiler_t *comp, qn_parse_node_t pn, qn_rom_error_text_t msg);
qn_uint_t comp_next_label(compiler_t *comp);
void c_if_cond(compiler_t *comp, qn_parse_node_t pn, bool jump_if, int label);
typedef enum { ASSIGN_STORE, ASSIGN_AUG_LOAD, ASSIGN_AUG_STORE } assign_kind_t;
void c_assign(compiler_t *comp, qn_parse_node_t pn, assign_kind_t kind);
void compile_load_id(compiler_t *comp, qstr qst);
void compile_store_id(compiler_t *comp, qstr qst);
void compile_delete_id(compiler_t *comp, qstr qst);
// Defaults and the function object of a def or lambda whose scope is already made (pns_args: the
// parameter list node, may be empty). pn_list_kind is PN_typedargslist or PN_varargslist.
void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, qn_parse_node_t pn_params, pn_kind_t pn_list_kind);
// Makes the function or closure of scope; the defaults (if any) are already on the stack.
void close_over_variables_etc(compiler_t *comp, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, qn_parse_node_t pn, uint16_t emit_options);
void compile_scope_comp_iter(compiler_t *comp, qn_parse_node_struct_t *pns_comp_for, qn_parse_node_t pn_inner_expr,
                             int for_depth);

// compile_expr.cpp: the expression rules, and calls (also used for class bases).
void compile_namedexpr_test(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_test_if_expr(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_lambdef(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_or_test(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_and_test(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_not_test_2(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_comparison(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_star_expr(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_binary_op(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_factor_2(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_power(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_atom_expr_await(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_atom_expr_normal(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_atom_paren(compiler_t *comp, qn_parse_node_struct_t *pns);
// A list, tuple or set display of n items, `*x` items unpacked.
void compile_display(compiler_t *comp, qn_parse_node_t *items, size_t n, int build_kind);
void compile_atom_bracket(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_atom_brace(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_trailer_paren(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_trailer_bracket(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_trailer_period(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_subscript(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_dictorsetmaker_item(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_yield_expr(compiler_t *comp, qn_parse_node_struct_t *pns);
void compile_const_object(compiler_t *comp, qn_parse_node_struct_t *pns);
// Compiles the trailer_paren's arguments as a call, with n_positional_extra values already pushed.
void compile_trailer_paren_helper(compiler_t *comp, qn_parse_node_t pn_arglist, bool is_method_call,
                                  int n_positional_extra);
// Compiles the atom and every trailer but the last n_skip ones (used by assignment targets).
void compile_atom_expr_trailers(compiler_t *comp, qn_parse_node_struct_t *pns_atom_expr, size_t n_skip);
// Awaits a method with no arguments of the object on top of the stack (__anext__, __aenter__).
void compile_await_object_method(compiler_t *comp, qstr method);
void compile_yield_from(compiler_t *comp);

// scope_analysis.cpp
void compile_scope_func_lambda_param(compiler_t *comp, qn_parse_node_t pn, pn_kind_t pn_name, pn_kind_t pn_star,
                                     pn_kind_t pn_dbl_star);
void compile_declare_global(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info);
void compile_declare_nonlocal(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info);
void compile_declare_global_or_nonlocal(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info, bool is_global);
// A walrus target inside a comprehension binds in the enclosing scope.
void compile_declare_namedexpr_target(compiler_t *comp, qn_parse_node_t pn_name);
// After a scope's scope pass: names still implicitly global are looked up in the enclosing functions.
void scope_close_over_implicit_names(compiler_t *comp, scope_t *scope);
// After every scope pass: slot numbers, parameter order, free variables. Raises nothing; records errors.
void scope_compute_slots(compiler_t *comp, scope_t *scope);
