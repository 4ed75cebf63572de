// The parser face: parse-node words, chunk-allocated nodes, the tree, qn_parse and the node accessors.
// Relies on py/lexer.h, py/grammar.h (rule numbers) and py/obj.h (constants in the tree are objects).
#pragma once
#include "py/grammar.h"
#include "py/lexer.h"
#include "py/obj.h"

// A parse node is one word. 0: no node. ...1: small integer (the small-int object word). ..0010: an
// identifier, ..0110: a string (both with the qstr in bits 4 and up; a string leaf is the interned-string
// object word). ..1010: a token (qn_token_kind_t in bits 4 and up). ...00: a qn_parse_node_struct_t.
typedef uintptr_t qn_parse_node_t;

#define QN_PARSE_NODE_NULL ((qn_parse_node_t)0)
#define QN_PARSE_NODE_SMALL_INT (0x1)
#define QN_PARSE_NODE_ID (0x02)
#define QN_PARSE_NODE_STRING (0x06)
#define QN_PARSE_NODE_TOKEN (0x0a)

typedef struct _qn_parse_node_struct_t {
    uint32_t source_line;    // line of the rule's first token (0 for folded constants)
    uint32_t kind_num_nodes; // rule id in bits 0-7, number of children in bits 8-31
    qn_parse_node_t nodes[]; // the children in grammar order; for PN_const_object one qn_obj_t
} qn_parse_node_struct_t;

#define QN_PARSE_NODE_IS_NULL(pn) ((pn) == QN_PARSE_NODE_NULL)
#define QN_PARSE_NODE_IS_LEAF(pn) ((pn) & 3)
#define QN_PARSE_NODE_IS_STRUCT(pn) ((pn) != QN_PARSE_NODE_NULL && ((pn) & 3) == 0)
#define QN_PARSE_NODE_IS_STRUCT_KIND(pn, k) \
    (QN_PARSE_NODE_IS_STRUCT(pn) && QN_PARSE_NODE_STRUCT_KIND((const qn_parse_node_struct_t *)(pn)) == (k))
#define QN_PARSE_NODE_IS_SMALL_INT(pn) (((pn) & 0x1) == QN_PARSE_NODE_SMALL_INT)
#define QN_PARSE_NODE_IS_ID(pn) (((pn) & 0x0f) == QN_PARSE_NODE_ID)
#define QN_PARSE_NODE_IS_STRING(pn) (((pn) & 0x0f) == QN_PARSE_NODE_STRING)
#define QN_PARSE_NODE_IS_TOKEN(pn) (((pn) & 0x0f) == QN_PARSE_NODE_TOKEN)
#define QN_PARSE_NODE_IS_TOKEN_KIND(pn, k) ((pn) == qn_parse_node_new_leaf(QN_PARSE_NODE_TOKEN, (k)))

#define QN_PARSE_NODE_LEAF_KIND(pn) ((pn) & 0x0f)
#define QN_PARSE_NODE_LEAF_ARG(pn) (((uintptr_t)(pn)) >> 4)
#define QN_PARSE_NODE_LEAF_SMALL_INT(pn) (((qn_int_t)(intptr_t)(pn)) >> 1)
#define QN_PARSE_NODE_STRUCT_KIND(pns) ((pns)->kind_num_nodes & 0xff)
#define QN_PARSE_NODE_STRUCT_NUM_NODES(pns) ((pns)->kind_num_nodes >> 8)

// A leaf of kind QN_PARSE_NODE_ID, _STRING or _TOKEN with its argument (a qstr or a token kind).
static inline qn_parse_node_t qn_parse_node_new_leaf(size_t kind, qn_int_t arg) {
    return (qn_parse_node_t)(kind | ((qn_uint_t)arg << 4));
}

// The node is a constant: a small integer, a string, `...`, False, None, True, a const_object node or
// the empty tuple `()`; and its value as an object.
bool qn_parse_node_is_const(qn_parse_node_t pn);
qn_obj_t qn_parse_node_convert_to_obj(qn_parse_node_t pn);
// A constant whose truth value is false (respectively true); false for anything that is not a constant.
bool qn_parse_node_is_const_false(qn_parse_node_t pn);
bool qn_parse_node_is_const_true(qn_parse_node_t pn);
// A small-integer leaf or a const_object node holding an int: sets *o and returns true.
bool qn_parse_node_get_int_maybe(qn_parse_node_t pn, qn_obj_t *o);
// Children of *pn when it is a node of kind pn_kind; else *pn itself as a one-item list (0 when empty).
size_t qn_parse_node_extract_list(qn_parse_node_t *pn, size_t pn_kind, qn_parse_node_t **nodes);

typedef enum {
    QN_PARSE_SINGLE_INPUT = 0,  // one interactive statement (the REPL): lone constants are kept
    QN_PARSE_FILE_INPUT = 1,    // a module
    QN_PARSE_EVAL_INPUT = 2,    // an expression
} qn_parse_input_kind_t;

// Node memory: nodes are packed into chunks; a chunk in the tree's list links to the next one.
typedef struct _qn_parse_chunk_t {
    size_t alloc;  // data bytes
    union {
        size_t used;                      // bytes used while the chunk is being filled
        struct _qn_parse_chunk_t *next;   // once it is in the tree's list
    } union_;
    byte data[];
} qn_parse_chunk_t;

typedef struct _qn_parse_tree_t {
    qn_parse_node_t root;
    qn_parse_chunk_t *chunk;  // every chunk holding the tree's nodes
} qn_parse_tree_t;

// Parses the whole input. Takes ownership of lex and frees it on return and on every error. Raises
// SyntaxError or IndentationError at the offending token, the lexer's NotImplementedError, MemoryError.
qn_parse_tree_t qn_parse(qn_lexer_t *lex, qn_parse_input_kind_t input_kind);
// Frees every chunk of the tree; the compiler calls it once it is done with the tree.
void qn_parse_tree_clear(qn_parse_tree_t *tree);
