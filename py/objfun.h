// Bytecode function objects, closures and cells: the callables made from compiled code.
// Relies on py/emitglue.h (raw code, module context and the constructors declared there).
#pragma once
#include "py/emitglue.h"
#include "py/obj.h"

// extra_args: the defaults of the positional parameters (as many as the prelude's default count), then,
// when the function has keyword-only defaults, their dict.
typedef struct _qn_obj_fun_bc_t {
    qn_obj_base_t base;  // qn_type_fun_bc, or the generator/coroutine wrapper
    const qn_module_context_t *context;
    qn_raw_code_t *const *child_table;
    const byte *bytecode;  // the function data: prelude, then the code
    qn_obj_t extra_args[];
} qn_obj_fun_bc_t;

typedef struct _qn_obj_closure_t {
    qn_obj_base_t base;
    qn_obj_t fun;
    size_t n_closed;
    qn_obj_t closed[];
} qn_obj_closure_t;

static inline bool qn_obj_is_fun_bc(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_fun_bc) || qn_obj_is_type(o, &qn_type_gen_wrap) ||
           qn_obj_is_type(o, &qn_type_coro_wrap);
}

extern const qn_obj_type_t qn_type_closure;

// The simple name of a bytecode function (the prelude's name index in its module's string table).
qstr qn_obj_fun_get_name(qn_obj_t fun);

qn_obj_t qn_obj_new_cell(qn_obj_t obj);
static inline qn_obj_t qn_obj_cell_get(qn_obj_t cell) { return ((qn_obj_cell_t *)QN_OBJ_TO_PTR(cell))->obj; }
static inline void qn_obj_cell_set(qn_obj_t cell, qn_obj_t obj) { ((qn_obj_cell_t *)QN_OBJ_TO_PTR(cell))->obj = obj; }

// Attributes stored on a function or closure (py/objfunattrs.cpp), in the attribute slot's dest form;
// true when it answered (a load found, a store or delete done).
bool qn_fun_attr(qn_obj_t fun, qstr attr, qn_obj_t *dest);
