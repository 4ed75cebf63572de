// Compiled code shared by the compiler, the loader of compiled files and the interpreter: the raw-code
// record of a function and the module context with its string and constant tables. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

typedef uint16_t qstr_short_t;

// The module-wide tables that bytecode operands index.
typedef struct _qn_module_constants_t {
    qstr_short_t *qstr_table;  // entry 0 is the source file name
    qn_obj_t *obj_table;
} qn_module_constants_t;

// Shared by every function compiled from one source.
typedef struct _qn_module_context_t {
    qn_obj_module_t module;
    qn_module_constants_t constants;
} qn_module_context_t;

typedef struct _qn_raw_code_t qn_raw_code_t;

typedef struct _qn_compiled_module_t {
    qn_module_context_t *context;
    const qn_raw_code_t *rc;
} qn_compiled_module_t;

// A raw code or a function-data block; told apart by the first two bytes (both 0 for a raw code).
typedef const void *qn_proto_fun_t;

#define QN_CODE_STATE_RESERVED (1)  // created, no code yet
#define QN_CODE_STATE_BYTECODE (2)

struct _qn_raw_code_t {
    uint8_t proto_fun_indicator[2];  // both 0; function data never starts so (its size header is never 0)
    uint8_t kind;                    // QN_CODE_STATE_*
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const byte *fun_data;
    qn_raw_code_t **children;  // null when the function defines nothing inside
    size_t fun_data_len;       // bytes of fun_data (for the disassembler and for bounds checks)
};

static inline bool qn_proto_fun_is_bytecode(qn_proto_fun_t proto) {
    const byte *b = (const byte *)proto;
    return b[0] != 0 || b[1] != 0;
}

qn_raw_code_t *qn_emit_glue_new_raw_code(void);
// The raw code takes over code and children; scope_flags are the scope's flags (generator, async bits).
void qn_emit_glue_assign_bytecode(qn_raw_code_t *rc, const byte *code, qn_raw_code_t **children, uint16_t scope_flags,
                                  size_t fun_data_len = 0);

// Function objects from raw code (the bytecode function objects supply the constructors these use).
// def_args: null, or the two default objects: a tuple (or null) and a dict (or null).
qn_obj_t qn_make_function_from_proto_fun(qn_proto_fun_t proto, const qn_module_context_t *context,
                                         const qn_obj_t *def_args);
// n_closed_over: low 8 bits count the cells; bit 8 says args starts with the two default objects.
qn_obj_t qn_make_closure_from_proto_fun(qn_proto_fun_t proto, const qn_module_context_t *context,
                                        qn_uint_t n_closed_over, const qn_obj_t *args);
#define QN_CLOSURE_HAS_DEFARGS (0x100)

// Constructors provided by the bytecode function objects.
qn_obj_t qn_obj_new_fun_bc(const qn_obj_t *def_args, const byte *code, const qn_module_context_t *context,
                           qn_raw_code_t *const *child_table);
qn_obj_t qn_obj_new_closure(qn_obj_t fun, size_t n_closed, const qn_obj_t *closed);
extern const qn_obj_type_t qn_type_fun_bc;
extern const qn_obj_type_t qn_type_gen_wrap;
extern const qn_obj_type_t qn_type_coro_wrap;
