// The emitter interface the compiler drives: passes, labels, the state shared by all scopes of one
// compilation (string and constant tables, child raw codes) and one operation per opcode family of the
// bytecode emitter. Relies on py/scope.h, py/map.h, py/bc0.h.
#pragma once
#include "py/bc0.h"
#include "py/map.h"
#include "py/scope.h"

typedef enum {
    QN_PASS_SCOPE = 1,       // scope analysis; the emitter records nothing
    QN_PASS_STACK_SIZE = 2,  // measures the value stack
    QN_PASS_CODE_SIZE = 3,   // measures the function data
    QN_PASS_EMIT = 4,        // writes it (repeated until the size stops shrinking)
} pass_kind_t;

// Labels are small numbers per scope; bit 15 marks a break out of a for loop (the iterator is dropped).
#define QN_EMIT_BREAK_FROM_FOR (0x8000)
#define QN_EMIT_LABEL_MASK (0x7fff)

// Name operations.
#define QN_EMIT_IDOP_LOCAL_FAST (0)
#define QN_EMIT_IDOP_LOCAL_DEREF (1)
#define QN_EMIT_IDOP_GLOBAL_NAME (0)
#define QN_EMIT_IDOP_GLOBAL_GLOBAL (1)
typedef enum { QN_EMIT_ID_LOAD, QN_EMIT_ID_STORE, QN_EMIT_ID_DELETE } qn_emit_id_op_t;

#define QN_EMIT_ATTR_LOAD (0)
#define QN_EMIT_ATTR_STORE (1)
#define QN_EMIT_ATTR_DELETE (2)
#define QN_EMIT_SUBSCR_LOAD (0)
#define QN_EMIT_SUBSCR_STORE (1)
#define QN_EMIT_SUBSCR_DELETE (2)
#define QN_EMIT_IMPORT_NAME (0)
#define QN_EMIT_IMPORT_FROM (1)
#define QN_EMIT_IMPORT_STAR (2)
#define QN_EMIT_SETUP_BLOCK_WITH (0)
#define QN_EMIT_SETUP_BLOCK_EXCEPT (1)
#define QN_EMIT_SETUP_BLOCK_FINALLY (2)
#define QN_EMIT_BUILD_TUPLE (0)
#define QN_EMIT_BUILD_LIST (1)
#define QN_EMIT_BUILD_MAP (2)
#define QN_EMIT_BUILD_SET (3)
#define QN_EMIT_BUILD_SLICE (4)
#define QN_EMIT_YIELD_VALUE (0)
#define QN_EMIT_YIELD_FROM (1)
#define QN_EMIT_STAR_FLAG_SINGLE (0x01)
#define QN_EMIT_STAR_FLAG_DOUBLE (0x02)

// State shared by every scope of one compilation.
typedef struct _qn_emit_common_t {
    pass_kind_t pass;
    uint16_t ct_cur_child;       // children made so far in this pass of the current scope
    qn_raw_code_t **children;    // filled in the emitting pass
    qn_map_t qstr_map;           // interned-string object -> its index in the string table (small int)
    qn_obj_list_t const_obj_list;
} qn_emit_common_t;

// Starts the tables; source_file becomes string index 0.
void qn_emit_common_init(qn_emit_common_t *emit, qstr source_file);
void qn_emit_common_start_pass(qn_emit_common_t *emit, pass_kind_t pass);
size_t qn_emit_common_use_qstr(qn_emit_common_t *emit, qstr qst);
size_t qn_emit_common_use_const_obj(qn_emit_common_t *emit, qn_obj_t const_obj);
// After all scopes: one heap block holds the string table (16-bit entries, padded to whole words) and
// then the object table; both go into the context's constants.
void qn_emit_common_populate_module_context(qn_emit_common_t *emit, qn_module_context_t *context);
// The string at index 0 (for error reports raised while emitting).
qstr qn_emit_common_source_file(qn_emit_common_t *emit);

typedef struct _emit_t emit_t;

// A load, store or delete of a name, by the kind scope analysis gave it. In the scope pass a load
// records the name and a store or delete classifies it.
void qn_emit_common_id_op(emit_t *emit, scope_t *scope, qn_emit_id_op_t op, qstr qst);

// Emitter life: one emitter per compilation, reused for every scope and pass.
emit_t *emit_bc_new(qn_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void emit_bc_free(emit_t *emit);
void qn_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope);
// False when the emitting pass must run again (the code shrank); raises "bytecode overflow".
bool qn_emit_bc_end_pass(emit_t *emit);

pass_kind_t qn_emit_bc_get_pass(emit_t *emit);
int qn_emit_bc_get_stack_size(emit_t *emit);  // the current depth (the scope keeps the maximum)

void qn_emit_bc_set_source_line(emit_t *emit, size_t line);
void qn_emit_bc_label_assign(emit_t *emit, qn_uint_t l);
void qn_emit_bc_adjust_stack_size(emit_t *emit, qn_int_t delta);

void qn_emit_bc_load_const_tok(emit_t *emit, unsigned tok);
void qn_emit_bc_load_const_small_int(emit_t *emit, qn_int_t arg);
void qn_emit_bc_load_const_str(emit_t *emit, qstr qst);
void qn_emit_bc_load_const_obj(emit_t *emit, qn_obj_t obj);
void qn_emit_bc_load_null(emit_t *emit);
void qn_emit_bc_load_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind);
void qn_emit_bc_store_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind);
void qn_emit_bc_delete_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind);
void qn_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void qn_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void qn_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);
void qn_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void qn_emit_bc_load_build_class(emit_t *emit);
void qn_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void qn_emit_bc_subscr(emit_t *emit, int kind);
void qn_emit_bc_import(emit_t *emit, qstr qst, int kind);

void qn_emit_bc_dup_top(emit_t *emit);
void qn_emit_bc_dup_top_two(emit_t *emit);
void qn_emit_bc_pop_top(emit_t *emit);
void qn_emit_bc_rot_two(emit_t *emit);
void qn_emit_bc_rot_three(emit_t *emit);

void qn_emit_bc_jump(emit_t *emit, qn_uint_t label);
void qn_emit_bc_pop_jump_if(emit_t *emit, bool cond, qn_uint_t label);
void qn_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, qn_uint_t label);
void qn_emit_bc_unwind_jump(emit_t *emit, qn_uint_t label, qn_uint_t except_depth);
void qn_emit_bc_setup_block(emit_t *emit, qn_uint_t label, int kind);
void qn_emit_bc_with_cleanup(emit_t *emit, qn_uint_t label);
void qn_emit_bc_end_finally(emit_t *emit);
void qn_emit_bc_get_iter(emit_t *emit, bool use_stack);
void qn_emit_bc_for_iter(emit_t *emit, qn_uint_t label);
void qn_emit_bc_for_iter_end(emit_t *emit);
void qn_emit_bc_pop_except_jump(emit_t *emit, qn_uint_t label);
void qn_emit_bc_start_except_handler(emit_t *emit);
void qn_emit_bc_end_except_handler(emit_t *emit);
void qn_emit_bc_async_with_setup_finally(emit_t *emit, qn_uint_t label_noexc, qn_uint_t label_finally,
                                         qn_uint_t label_unwind);

void qn_emit_bc_unary_op(emit_t *emit, qn_unary_op_t op);
void qn_emit_bc_binary_op(emit_t *emit, qn_binary_op_t op);

void qn_emit_bc_build(emit_t *emit, qn_uint_t n_args, int kind);
void qn_emit_bc_store_map(emit_t *emit);
void qn_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, qn_uint_t collection_stack_index);
void qn_emit_bc_unpack_sequence(emit_t *emit, qn_uint_t n_args);
void qn_emit_bc_unpack_ex(emit_t *emit, qn_uint_t n_left, qn_uint_t n_right);
void qn_emit_bc_make_function(emit_t *emit, scope_t *scope, qn_uint_t n_pos_defaults, qn_uint_t n_kw_defaults);
void qn_emit_bc_make_closure(emit_t *emit, scope_t *scope, qn_uint_t n_closed_over, qn_uint_t n_pos_defaults,
                             qn_uint_t n_kw_defaults);
void qn_emit_bc_call_function(emit_t *emit, qn_uint_t n_positional, qn_uint_t n_keyword, qn_uint_t star_flags);
void qn_emit_bc_call_method(emit_t *emit, qn_uint_t n_positional, qn_uint_t n_keyword, qn_uint_t star_flags);
void qn_emit_bc_return_value(emit_t *emit);
void qn_emit_bc_raise_varargs(emit_t *emit, qn_uint_t n_args);
void qn_emit_bc_yield(emit_t *emit, int kind);
