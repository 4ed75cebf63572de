// The scope record of one code unit (module, class, function, lambda, comprehension) and its identifier
// table, as scope analysis fills them and the emitter reads them. Relies on py/emitglue.h, py/qstr.h.
#pragma once
#include "py/bc.h"
#include "py/emitglue.h"
#include "py/qstr.h"

// A parse-tree word (a leaf, or a pointer to a rule node); the parser defines the same type.
typedef uintptr_t qn_parse_node_t;

typedef enum {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
} scope_kind_t;
#define SCOPE_IS_FUNC_LIKE(k) ((k) >= SCOPE_LAMBDA)
#define SCOPE_IS_COMP_LIKE(k) ((k) >= SCOPE_LIST_COMP && (k) <= SCOPE_GEN_EXPR)

typedef enum {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,           // only read here: by name
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2,  // assigned in a module or class scope: by name
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,           // in the module's globals
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5,  // a local that an inner scope captures
    ID_INFO_KIND_FREE = 6,  // a cell received from the enclosing function
} id_info_kind_t;

#define ID_FLAG_IS_PARAM (0x01)
#define ID_FLAG_IS_STAR_PARAM (0x02)
#define ID_FLAG_IS_DBL_STAR_PARAM (0x04)

typedef struct _id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
} id_info_t;

// The emitter writes the low 5 flag bits into the signature (py/bc.h names them).
typedef struct _scope_t {
    scope_kind_t kind;
    struct _scope_t *parent;
    struct _scope_t *next;
    qn_parse_node_t pn;
    qn_raw_code_t *raw_code;
    uint16_t simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_posonly_args;  // the first positional parameters, those before a `/`
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
} scope_t;

#define QN_SCOPE_ID_INFO_INITIAL (4)
#define QN_SCOPE_ID_INFO_GROW (6)

// A zeroed scope with its simple name (the name child of a funcdef or classdef node, else the kind's
// fixed name) and a new raw code.
scope_t *scope_new(scope_kind_t kind, qn_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
id_info_t *scope_find(scope_t *scope, qstr qst);
// The existing identifier, or a new one with the given kind, no flags and slot 0.
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind);
id_info_t *scope_find_global(scope_t *scope, qstr qst);
// The identifier a store or delete of qst uses, classified on first modification.
id_info_t *qn_emit_common_get_id_for_modification(scope_t *scope, qstr qst);
