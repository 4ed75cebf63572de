// The table-driven parser: one loop over explicit rule and result stacks (never recursing), nodes in
// heap chunks, the tree simplified as nodes are made. Relies on the grammar, lexer, number parser, runtime.
#include "py/parse.h"
#include "py/map.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------------------------------
// Grammar tables, built from the rule list.

static const uint8_t rule_act_table[] = {
#define QN_G_ACT(name, act, ...) (uint8_t)(act),
    QN_GRAMMAR_RULES(QN_G_ACT)
#undef QN_G_ACT
};

// The arguments of every rule, end to end in rule order. __VA_OPT__ writes the closing comma only
// for a rule that has arguments, so a rule without any adds nothing and later offsets stay right.
static const uint16_t rule_arg_combined_table[] = {
#define QN_G_ARGS(name, act, ...) __VA_ARGS__ __VA_OPT__(, )
    QN_GRAMMAR_RULES(QN_G_ARGS)
#undef QN_G_ARGS
};

// Counts a rule's arguments at compile time through the size of the parameter pack; an empty
// argument list gives 0.
template <typename... A>
static constexpr uint16_t count_args(A...) {
    return (uint16_t)sizeof...(A);
}

// Indexed by rule id like the action table, and needed only while the offsets below are computed.
static constexpr uint16_t rule_arg_count[] = {
#define QN_G_COUNT(name, act, ...) count_args(__VA_ARGS__),
    QN_GRAMMAR_RULES(QN_G_COUNT)
#undef QN_G_COUNT
};

// A rule's first argument; the offsets of rules 100 and up are stored less 256 to fit a byte.
struct rule_offsets_t {
    uint8_t offset[PN_number_of];
    // Cleared when an offset does not fit its biased byte; checked by a static_assert, so a
    // grammar that outgrows the encoding does not compile.
    bool fits;
    size_t total;
};

// A running sum of the argument counts gives each rule's start. A rule with id 100 or more that
// starts at word 300 is stored as 300 - 256 = 44, and rule_args adds the 256 back.
static constexpr rule_offsets_t make_rule_offsets() {
    rule_offsets_t t{};
    t.fits = true;
    size_t off = 0;
    for (size_t id = 0; id < PN_number_of; ++id) {
        size_t base = id >= 100 ? 256 : 0;
        // Both directions can fail: a rule below 100 may start past word 255, and a rule from 100
        // up may start before word 256 or past word 511.
        if (off < base || off - base > 255) {
            t.fits = false;
        }
        t.offset[id] = (uint8_t)(off - base);
        off += rule_arg_count[id];
    }
    t.total = off;
    return t;
}

static constexpr rule_offsets_t rule_arg_offset_table = make_rule_offsets();
static_assert(rule_arg_offset_table.fits, "every rule's argument offset fits its byte");
// Adding or removing a grammar argument changes this total. The count appears twice so that the
// summed counts and the real table are each checked against it.
static_assert(rule_arg_offset_table.total == 459 && QN_ARRAY_SIZE(rule_arg_combined_table) == 459,
              "the grammar has 459 argument words");
static_assert(QN_ARRAY_SIZE(rule_act_table) == PN_number_of, "one action byte per rule");

// Undoes the bias of make_rule_offsets. The result carries no length; the caller takes the count,
// or the list form, from the rule's action byte.
static const uint16_t *rule_args(size_t rule_id) {
    return &rule_arg_combined_table[rule_arg_offset_table.offset[rule_id] + (rule_id >= 100 ? 256 : 0)];
}

// ---------------------------------------------------------------------------------------------------
// Parser state.

#define RULE_STACK_INIT (64)
#define RESULT_STACK_INIT (32)
#define STACK_GROW (16)
// In bytes of node data, not counting the chunk header.
#define CHUNK_MIN (16)
#define SHORT_STRING_MAX (10)  // longer strings are not interned (doc strings are usually dropped later)

// One suspended or pending rule. The main loop pops it, and a rule that waits for a child goes
// back with arg_i one past that child, so on resumption the child's argument is arg_i - 1.
typedef struct _rule_stack_t {
    size_t src_line : 24;
    // Eight bits, so rule ids must stay below 256; the kind field of a node has the same limit.
    size_t rule_id : 8;
    size_t arg_i;  // the next argument of the rule to process
} rule_stack_t;

typedef struct _parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;
    size_t result_stack_alloc;
    size_t result_stack_top;
    // Children wait here until their rule finishes and replaces them by one node. A push may move
    // the array, so a pointer into it is good only until the next push.
    qn_parse_node_t *result_stack;
    qn_lexer_t *lexer;
    qn_parse_tree_t tree;
    // The chunk being filled. It joins tree.chunk only when it is retired or the parse ends, and
    // until then its union holds the used count instead of the list link.
    qn_parse_chunk_t *cur_chunk;
    qn_map_t consts;  // const() names (interned-string objects) to their values
    qn_parse_input_kind_t input_kind;
} parser_t;

// Nodes are carved from the current chunk, which grows in place while it can.
static void *parser_alloc(parser_t *parser, size_t num_bytes) {
    qn_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        // The chunk may only grow where it stands: nodes already handed out are addressed by
        // pointer, so moving it would leave the tree pointing at old memory.
        if (m_realloc_maybe(chunk, sizeof(qn_parse_chunk_t) + chunk->alloc + num_bytes, false) != nullptr) {
            chunk->alloc += num_bytes;
        } else {
            // Full: shrink it to what is used and retire it to the tree's list.
            (void)m_realloc_maybe(chunk, sizeof(qn_parse_chunk_t) + chunk->union_.used, false);
            // used and next share a union, so the used size has to be saved in alloc before the
            // link overwrites it.
            chunk->alloc = chunk->union_.used;
            chunk->union_.next = parser->tree.chunk;
            parser->tree.chunk = chunk;
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        // A request above the minimum gets a chunk of exactly its size; the next request then
        // tries to extend that chunk in place first.
        size_t alloc = num_bytes > CHUNK_MIN ? num_bytes : CHUNK_MIN;
        chunk = (qn_parse_chunk_t *)m_malloc(sizeof(qn_parse_chunk_t) + alloc);
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    // Bump allocation: with 16 bytes used, a request for 24 returns data + 16 and leaves 40 used.
    // Nothing is rounded, as the requests are a node header plus whole node or object words.
    byte *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

// A waiting parent must be pushed before its child, so that the child is popped and run first. The
// push may move the stack, so entries must not be held by pointer across it.
static void push_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        parser->rule_stack = m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc,
                                     parser->rule_stack_alloc + STACK_GROW);
        parser->rule_stack_alloc += STACK_GROW;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = src_line;
    rs->rule_id = rule_id;
    rs->arg_i = arg_i;
}

// Starts a child rule at its first argument. Its line is that of the current token, the first one
// the child can match, and it becomes the source line of the child's node.
static void push_rule_from_arg(parser_t *parser, size_t arg) {
    push_rule(parser, parser->lexer->tok_line, arg & QN_G_ARG_VALUE_MASK, 0);
}

static void push_result_node(parser_t *parser, qn_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        parser->result_stack = m_renew(qn_parse_node_t, parser->result_stack, parser->result_stack_alloc,
                                       parser->result_stack_alloc + STACK_GROW);
        parser->result_stack_alloc += STACK_GROW;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

// There is no check for an empty stack; the caller has to know how many children its rule left.
static qn_parse_node_t pop_result(parser_t *parser) {
    return parser->result_stack[--parser->result_stack_top];
}

// Position 0 is the newest result. With three children a, b, c on the stack, the first one, a, is
// at position 2, so a rule's first child is at num_args - 1.
static qn_parse_node_t peek_result(const parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// ---------------------------------------------------------------------------------------------------
// Node helpers.

static qn_parse_node_struct_t *as_struct(qn_parse_node_t pn) {
    return (qn_parse_node_struct_t *)pn;
}

static qn_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, qn_obj_t obj) {
    qn_parse_node_struct_t *pns =
        (qn_parse_node_struct_t *)parser_alloc(parser, sizeof(qn_parse_node_struct_t) + sizeof(qn_obj_t));
    pns->source_line = src_line;
    // The kind sits in the low byte and the child count above it, so 1 << 8 means one child.
    pns->kind_num_nodes = PN_const_object | (1 << 8);
    // This word is an object, not a parse node, so code walking a tree must test for this kind
    // before it descends into the children.
    pns->nodes[0] = (qn_parse_node_t)obj;
    return (qn_parse_node_t)pns;
}

// Small integers and interned strings are leaves (the same words); anything else needs a node.
static qn_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, qn_obj_t obj) {
    if (qn_obj_is_small_int(obj) || qn_obj_is_qstr(obj)) {
        return (qn_parse_node_t)obj;
    }
    return make_node_const_object(parser, src_line, obj);
}

// Constants come in four shapes: integer and string leaves, the tokens None, True, False and the
// ellipsis, object nodes, and the empty tuple written as (), an atom_paren with a null child.
bool qn_parse_node_is_const(qn_parse_node_t pn) {
    if (QN_PARSE_NODE_IS_SMALL_INT(pn) || QN_PARSE_NODE_IS_STRING(pn)) {
        return true;
    }
    if (QN_PARSE_NODE_IS_TOKEN(pn)) {
        size_t tok = QN_PARSE_NODE_LEAF_ARG(pn);
        return tok == QN_TOKEN_ELLIPSIS || tok == QN_TOKEN_KW_FALSE || tok == QN_TOKEN_KW_NONE ||
               tok == QN_TOKEN_KW_TRUE;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object)) {
        return true;
    }
    return QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_atom_paren) && QN_PARSE_NODE_IS_NULL(as_struct(pn)->nodes[0]);
}

// Valid only for a node that qn_parse_node_is_const accepts. The last cases are catch-alls: a
// token not listed becomes None, and a node of any unlisted kind becomes the empty tuple.
qn_obj_t qn_parse_node_convert_to_obj(qn_parse_node_t pn) {
    if (QN_PARSE_NODE_IS_SMALL_INT(pn) || QN_PARSE_NODE_IS_STRING(pn)) {
        return (qn_obj_t)pn;  // the leaf is the object word
    }
    if (QN_PARSE_NODE_IS_TOKEN(pn)) {
        switch (QN_PARSE_NODE_LEAF_ARG(pn)) {
            case QN_TOKEN_ELLIPSIS:
                return qn_const_ellipsis;
            case QN_TOKEN_KW_FALSE:
                return qn_const_false;
            case QN_TOKEN_KW_TRUE:
                return qn_const_true;
            default:
                return qn_const_none;
        }
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object)) {
        return (qn_obj_t)as_struct(pn)->nodes[0];
    }
    return qn_const_empty_tuple;
}

// A node that is not constant answers false here and in qn_parse_node_is_const_true, so a false
// answer from one does not imply the other: 0 is constant false, while a name is neither.
bool qn_parse_node_is_const_false(qn_parse_node_t pn) {
    return qn_parse_node_is_const(pn) && !qn_obj_is_true(qn_parse_node_convert_to_obj(pn));
}

bool qn_parse_node_is_const_true(qn_parse_node_t pn) {
    return qn_parse_node_is_const(pn) && qn_obj_is_true(qn_parse_node_convert_to_obj(pn));
}

// Accepts small integers as leaves and larger ones as object nodes. When it returns false, *o has
// not been written.
bool qn_parse_node_get_int_maybe(qn_parse_node_t pn, qn_obj_t *o) {
    if (QN_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = (qn_obj_t)pn;
        return true;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object) && qn_obj_is_int((qn_obj_t)as_struct(pn)->nodes[0])) {
        *o = (qn_obj_t)as_struct(pn)->nodes[0];
        return true;
    }
    return false;
}

// Lets a caller treat an absent part, a single item and a list alike: null gives 0 nodes, a node
// of kind pn_kind gives its children, and anything else counts as a list of one.
size_t qn_parse_node_extract_list(qn_parse_node_t *pn, size_t pn_kind, qn_parse_node_t **nodes) {
    if (QN_PARSE_NODE_IS_NULL(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(*pn, pn_kind)) {
        qn_parse_node_struct_t *pns = as_struct(*pn);
        *nodes = pns->nodes;
        return QN_PARSE_NODE_STRUCT_NUM_NODES(pns);
    }
    *nodes = pn;
    // The one-element array is the caller's own variable, so *nodes is valid only as long as pn
    // is.
    return 1;
}

// Frees every node at once, as nodes are never freed singly. The root is left as it was and must
// not be followed afterwards; a second call finds a null list and does nothing.
void qn_parse_tree_clear(qn_parse_tree_t *tree) {
    qn_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // The link lives inside the chunk, so it is read before the chunk is freed.
        qn_parse_chunk_t *next = chunk->union_.next;
        m_free(chunk);
        chunk = next;
    }
    tree->chunk = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Errors.

QN_NORETURN static void raise_at_line(qn_obj_t exc, qn_lexer_t *lex, size_t line) {
    // The source name is read before the jump, because the jump callback registered by qn_parse
    // frees the lexer on the way out.
    qn_obj_exception_add_traceback(exc, lex->source_name, line, 0);
    nlr_jump((void *)exc);
}

// Chooses the exception from the current token, the one that no rule could take. The reported line
// is that token's, not the line where the enclosing rule began.
QN_NORETURN static void raise_syntax_error(parser_t *parser) {
    qn_lexer_t *lex = parser->lexer;
    qn_obj_t exc;
    switch (lex->tok_kind) {
        case QN_TOKEN_INDENT:
            exc = qn_obj_new_exception_msg(&qn_type_IndentationError, QN_ERROR_TEXT("unexpected indent"));
            break;
        case QN_TOKEN_DEDENT_MISMATCH:
            exc = qn_obj_new_exception_msg(&qn_type_IndentationError,
                                           QN_ERROR_TEXT("unindent doesn't match any outer indent level"));
            break;
        case QN_TOKEN_MALFORMED_FSTRING:
            exc = qn_obj_new_exception_msg(&qn_type_SyntaxError, QN_ERROR_TEXT("malformed f-string"));
            break;
        default:
            exc = qn_obj_new_exception_msg(&qn_type_SyntaxError, QN_ERROR_TEXT("invalid syntax"));
            break;
    }
    raise_at_line(exc, lex, lex->tok_line);
}

// ---------------------------------------------------------------------------------------------------
// Leaves from tokens.

static void push_result_token(parser_t *parser, size_t rule_id) {
    // Everything is read from the lexer's current token, so this has to run before
    // qn_lexer_to_next.
    qn_lexer_t *lex = parser->lexer;
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    qn_parse_node_t pn;
    switch (lex->tok_kind) {
        case QN_TOKEN_NAME: {
            qstr id = qstr_from_strn(text, len);
            pn = qn_parse_node_new_leaf(QN_PARSE_NODE_ID, id);
            // Only a name matched by the atom rule stands for a value and may be replaced by its
            // constant; names matched directly by other rules stay identifiers. Replacement
            // happens as the token is read, so a constant affects only the code after its
            // declaration.
            if (rule_id == PN_atom) {
                qn_map_elem_t *elem = qn_map_lookup(&parser->consts, QN_OBJ_NEW_QSTR(id), QN_MAP_LOOKUP);
                if (elem != nullptr) {
                    pn = make_node_const_object_optimised(parser, lex->tok_line, elem->value);
                }
            }
            break;
        }
        case QN_TOKEN_INTEGER:
            pn = make_node_const_object_optimised(parser, lex->tok_line, qn_parse_num_integer(text, len, 0, lex));
            break;
        case QN_TOKEN_FLOAT_OR_IMAG:
            pn = make_node_const_object(parser, lex->tok_line, qn_parse_num_decimal(text, len, true, false, lex));
            break;
        case QN_TOKEN_STRING: {
            // A string of up to 10 bytes is interned at once. A longer one becomes a leaf only if
            // the same text is interned already; otherwise the search gives 0 and the text goes
            // into a string object.
            qstr q = len <= SHORT_STRING_MAX ? qstr_from_strn(text, len) : qstr_find_strn(text, len);
            if (q != 0) {
                pn = qn_parse_node_new_leaf(QN_PARSE_NODE_STRING, q);
            } else {
                pn = make_node_const_object(parser, lex->tok_line,
                                            qn_obj_new_str_copy(&qn_type_str, (const byte *)text, len));
            }
            break;
        }
        case QN_TOKEN_BYTES:
            pn = make_node_const_object(parser, lex->tok_line, qn_obj_new_bytes((const byte *)text, len));
            break;
        default:
            // Keywords and operators keep only their token kind; folding reads it back to choose
            // the operator.
            pn = qn_parse_node_new_leaf(QN_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

// ---------------------------------------------------------------------------------------------------
// Simplifications made while nodes are built.

// A number operand for folding: a small integer, or an int or float constant (never complex).
static bool get_number(qn_parse_node_t pn, qn_obj_t *o) {
    // True and False are token leaves, so they are not numbers here and an expression such as True
    // + 1 is not folded.
    if (QN_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = (qn_obj_t)pn;
        return true;
    }
    if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object)) {
        qn_obj_t obj = (qn_obj_t)as_struct(pn)->nodes[0];
        if (qn_obj_is_int(obj) || qn_obj_is_float(obj)) {
            *o = obj;
            return true;
        }
    }
    return false;
}

// The run-time operation on constants; false when it raises (the expression is then left for run time,
// where it raises again) or yields anything but an int or a float (a complex number).
static bool fold_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs, qn_obj_t *result) {
    nlr_buf_t nlr;
    // A nonzero return means that the operation raised and control came back here. For instance 1
    // / 0 ends this way and stays an expression.
    if (nlr_push(&nlr) == 0) {
        qn_obj_t value = qn_binary_op(op, lhs, rhs);
        nlr_pop();
        // The result is written only on success, so a caller may pass the same variable as left
        // operand and as result.
        if (!qn_obj_is_int(value) && !qn_obj_is_float(value)) {
            return false;
        }
        *result = value;
        return true;
    }
    return false;
}

// The result type is not checked, since the only caller passes a number and keeps ~ away from
// floats.
static bool fold_unary_op(qn_unary_op_t op, qn_obj_t arg, qn_obj_t *result) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        *result = qn_unary_op(op, arg);
        nlr_pop();
        return true;
    }
    return false;
}

// Relies on both enumerations keeping the same order: OP_PIPE is at distance 0 and gives OR, and
// inserting a member into one range alone would shift every operator after it.
static qn_binary_op_t binary_op_of_token(qn_parse_node_t tok) {
    // Token kinds OP_PIPE..OP_DBL_STAR come in the order of the operators OR..POWER.
    return (qn_binary_op_t)(QN_BINARY_OP_OR + (QN_PARSE_NODE_LEAF_ARG(tok) - QN_TOKEN_OP_PIPE));
}

// Folds arithmetic on number constants; true when the children were replaced by the result.
static bool fold_constants(parser_t *parser, size_t rule_id, size_t num_args) {
    // Nothing is popped until the whole expression has been computed in value, so giving up
    // halfway leaves the children as they were and an ordinary node can be built.
    qn_obj_t value, arg;
    // In these rules the operator follows from the rule itself, so the children are operands only.
    if (rule_id == PN_expr || rule_id == PN_xor_expr || rule_id == PN_and_expr || rule_id == PN_power) {
        qn_binary_op_t op = rule_id == PN_expr       ? QN_BINARY_OP_OR
                            : rule_id == PN_xor_expr ? QN_BINARY_OP_XOR
                            : rule_id == PN_and_expr ? QN_BINARY_OP_AND
                                                     : QN_BINARY_OP_POWER;
        if (!get_number(peek_result(parser, num_args - 1), &value)) {
            return false;
        }
        // Runs from the second operand to the last. For 1 | 2 | 4, value starts as 1, position 1
        // makes it 3 and position 0 makes it 7.
        for (size_t i = num_args - 1; i-- > 0;) {
            if (!get_number(peek_result(parser, i), &arg) || !fold_binary_op(op, value, arg, &value)) {
                return false;
            }
        }
    } else if (rule_id == PN_shift_expr || rule_id == PN_arith_expr || rule_id == PN_term) {
        // Children alternate operand, operator token, operand.
        if (!get_number(peek_result(parser, num_args - 1), &value)) {
            return false;
        }
        // Works left to right, two positions a step. For 8 - 3 - 2 there are five children: i = 4
        // takes the operator at 3 and the operand at 2, giving 5; i = 2 takes those at 1 and 0,
        // giving 3.
        for (size_t i = num_args - 1; i >= 2; i -= 2) {
            qn_binary_op_t op = binary_op_of_token(peek_result(parser, i - 1));
            if (!get_number(peek_result(parser, i - 2), &arg) || !fold_binary_op(op, value, arg, &value)) {
                return false;
            }
        }
    } else if (rule_id == PN_factor_2) {
        size_t tok = QN_PARSE_NODE_LEAF_ARG(peek_result(parser, 1));
        if (!get_number(peek_result(parser, 0), &arg)) {
            return false;
        }
        qn_unary_op_t op;
        if (tok == QN_TOKEN_OP_PLUS) {
            op = QN_UNARY_OP_POSITIVE;
        } else if (tok == QN_TOKEN_OP_MINUS) {
            op = QN_UNARY_OP_NEGATIVE;
        } else if (qn_obj_is_int(arg)) {
            op = QN_UNARY_OP_INVERT;
        } else {
            return false;  // ~ of a float is a run-time TypeError
        }
        if (!fold_unary_op(op, arg, &value)) {
            return false;
        }
    } else {
        return false;
    }
    parser->result_stack_top -= num_args;
    push_result_node(parser, make_node_const_object_optimised(parser, 0, value));
    return true;
}

// `or` and `and` with constant operands: operands that cannot decide the result are dropped, and the
// first one that decides it ends the expression. True when a single operand replaced the node.
static bool fold_logic_op(parser_t *parser, size_t rule_id, size_t *num_args) {
    // The operands are compacted in place: kept never runs ahead of i, so no operand is
    // overwritten before it is read.
    bool decides_on_true = rule_id == PN_or_test;
    size_t base = parser->result_stack_top - *num_args;
    size_t kept = 0;
    for (size_t i = 0; i < *num_args; ++i) {
        qn_parse_node_t pn = parser->result_stack[base + i];
        bool is_last = i + 1 == *num_args;
        if (qn_parse_node_is_const(pn)) {
            bool truth = qn_obj_is_true(qn_parse_node_convert_to_obj(pn));
            if (truth == decides_on_true) {
                // Later operands can never be evaluated, so they are dropped, but this one stays
                // because it is the value: x and 0 and y becomes x and 0.
                parser->result_stack[base + kept++] = pn;
                break;
            }
            // The last operand is kept even if it does not decide, since its value is then the
            // result: None or 0 gives 0, and 1 and 2 gives 2.
            if (!is_last) {
                continue;
            }
        }
        parser->result_stack[base + kept++] = pn;
    }
    parser->result_stack_top = base + kept;
    *num_args = kept;
    // At least one operand survives, because the last is kept unless an earlier one ended the
    // loop. When several survive, the caller builds the node with the reduced count.
    return kept == 1;
}

// A call `const(value)`: its argument node, else null.
static qn_parse_node_struct_t *const_call(qn_parse_node_t pn) {
    // The match is on syntax alone: the name const followed by a single parenthesised trailer.
    // What comes back is the whole call node; the caller reaches the argument through nodes[1].
    if (!QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_atom_expr_normal)) {
        return nullptr;
    }
    qn_parse_node_struct_t *pns = as_struct(pn);
    if (pns->nodes[0] != qn_parse_node_new_leaf(QN_PARSE_NODE_ID, QN_QSTR_const) ||
        !QN_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], PN_trailer_paren)) {
        return nullptr;
    }
    return pns;
}

// `name = const(value)` and `name: annotation = const(value)`: records the constant. True when the whole
// statement went away (a private name, which never exists at run time).
static bool handle_const_declaration(parser_t *parser, size_t src_line) {
    // The statement has two children: the target below, and on top what follows it, which is null
    // for a bare expression.
    qn_parse_node_t target = peek_result(parser, 1);
    qn_parse_node_t rhs = peek_result(parser, 0);
    qn_parse_node_t *value_slot;
    // The second child of an annotated assignment is its value. If there is none, const_call finds
    // no call in it and the statement is left alone.
    if (QN_PARSE_NODE_IS_STRUCT_KIND(rhs, PN_annassign)) {
        value_slot = &as_struct(rhs)->nodes[1];
    } else if (QN_PARSE_NODE_IS_NULL(rhs) || QN_PARSE_NODE_IS_STRUCT_KIND(rhs, PN_expr_stmt_augassign) ||
               QN_PARSE_NODE_IS_STRUCT_KIND(rhs, PN_expr_stmt_assign_list)) {
        return false;
    } else {
        value_slot = &parser->result_stack[parser->result_stack_top - 1];  // a plain assignment
    }
    qn_parse_node_struct_t *call = const_call(*value_slot);
    // Only a plain name can be recorded. A target such as a.b keeps its call to const for run
    // time.
    if (call == nullptr || !QN_PARSE_NODE_IS_ID(target)) {
        return false;
    }
    qn_parse_node_t value = as_struct(call->nodes[1])->nodes[0];
    // The argument was simplified when its own rule finished, so const(1 + 2) arrives here as 3.
    // What is still not constant now is an error, reported at the line of the call.
    if (!qn_parse_node_is_const(value)) {
        raise_at_line(qn_obj_new_exception_msg(&qn_type_SyntaxError, QN_ERROR_TEXT("not a constant")),
                      parser->lexer, call->source_line);
    }
    qstr id = QN_PARSE_NODE_LEAF_ARG(target);
    // The lookup adds the name if it is new and returns its entry, into which the value is
    // written; push_result_token finds it there for later uses.
    qn_map_lookup(&parser->consts, QN_OBJ_NEW_QSTR(id), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        qn_parse_node_convert_to_obj(value);
    if (qstr_str(id)[0] == '_') {
        // Both children go and an empty pass node replaces the statement, so the enclosing rule
        // still finds the one child it expects.
        parser->result_stack_top -= 2;
        qn_parse_node_struct_t *pass =
            (qn_parse_node_struct_t *)parser_alloc(parser, sizeof(qn_parse_node_struct_t));
        pass->source_line = src_line;
        pass->kind_num_nodes = PN_pass_stmt;
        push_result_node(parser, (qn_parse_node_t)pass);
        return true;
    }
    *value_slot = value;
    // A public name keeps its assignment, with the value in place of the call, and false lets the
    // caller build the statement. So _A = const(3) vanishes, while B = const(_A + 1) turns into B
    // = 4.
    return false;
}

// Modules whose integer and float attributes are compiled in as constants.
static const qn_rom_map_elem_t errno_constants_table[] = {
    {QN_ROM_QSTR(QN_QSTR_EPERM), QN_ROM_INT(QN_EPERM)},
    {QN_ROM_QSTR(QN_QSTR_ENOENT), QN_ROM_INT(QN_ENOENT)},
    {QN_ROM_QSTR(QN_QSTR_EIO), QN_ROM_INT(QN_EIO)},
    {QN_ROM_QSTR(QN_QSTR_EBADF), QN_ROM_INT(QN_EBADF)},
    {QN_ROM_QSTR(QN_QSTR_EAGAIN), QN_ROM_INT(QN_EAGAIN)},
    {QN_ROM_QSTR(QN_QSTR_ENOMEM), QN_ROM_INT(QN_ENOMEM)},
    {QN_ROM_QSTR(QN_QSTR_EACCES), QN_ROM_INT(QN_EACCES)},
    {QN_ROM_QSTR(QN_QSTR_EBUSY), QN_ROM_INT(QN_EBUSY)},
    {QN_ROM_QSTR(QN_QSTR_EEXIST), QN_ROM_INT(QN_EEXIST)},
    {QN_ROM_QSTR(QN_QSTR_ENODEV), QN_ROM_INT(QN_ENODEV)},
    {QN_ROM_QSTR(QN_QSTR_EISDIR), QN_ROM_INT(QN_EISDIR)},
    {QN_ROM_QSTR(QN_QSTR_EINVAL), QN_ROM_INT(QN_EINVAL)},
    {QN_ROM_QSTR(QN_QSTR_ENOSPC), QN_ROM_INT(QN_ENOSPC)},
    {QN_ROM_QSTR(QN_QSTR_EROFS), QN_ROM_INT(QN_EROFS)},
    {QN_ROM_QSTR(QN_QSTR_EOPNOTSUPP), QN_ROM_INT(QN_EOPNOTSUPP)},
    {QN_ROM_QSTR(QN_QSTR_ECONNRESET), QN_ROM_INT(QN_ECONNRESET)},
    {QN_ROM_QSTR(QN_QSTR_ENOBUFS), QN_ROM_INT(QN_ENOBUFS)},
    {QN_ROM_QSTR(QN_QSTR_ECONNREFUSED), QN_ROM_INT(QN_ECONNREFUSED)},
    {QN_ROM_QSTR(QN_QSTR_EADDRINUSE), QN_ROM_INT(QN_EADDRINUSE)},
    {QN_ROM_QSTR(QN_QSTR_ECONNABORTED), QN_ROM_INT(QN_ECONNABORTED)},
    {QN_ROM_QSTR(QN_QSTR_ETIMEDOUT), QN_ROM_INT(QN_ETIMEDOUT)},
    {QN_ROM_QSTR(QN_QSTR_EHOSTUNREACH), QN_ROM_INT(QN_EHOSTUNREACH)},
    {QN_ROM_QSTR(QN_QSTR_EINPROGRESS), QN_ROM_INT(QN_EINPROGRESS)},
    {QN_ROM_QSTR(QN_QSTR_EALREADY), QN_ROM_INT(QN_EALREADY)},
    {QN_ROM_QSTR(QN_QSTR_ENOTCONN), QN_ROM_INT(QN_ENOTCONN)},
};
static QN_DEFINE_CONST_MAP(errno_constants, errno_constants_table);

// A further module of constants needs its own map and an entry here. The name is held in 16 bits,
// so its interned-string number must fit them.
static const struct {
    uint16_t name;
    const qn_map_t *globals;
} const_module_table[] = {
    {QN_QSTR_errno, &errno_constants},
};

// `module.NAME` for a module of constants: true when the pair was replaced by the value.
static bool fold_module_constant(parser_t *parser) {
    // The module is recognised by its name alone; no import is looked for.
    qn_parse_node_t module = peek_result(parser, 1);
    qn_parse_node_t trailer = peek_result(parser, 0);
    if (!QN_PARSE_NODE_IS_ID(module) || !QN_PARSE_NODE_IS_STRUCT_KIND(trailer, PN_trailer_period)) {
        return false;
    }
    for (const auto &m : const_module_table) {
        if (m.name != QN_PARSE_NODE_LEAF_ARG(module)) {
            continue;
        }
        qn_obj_t attr = QN_OBJ_NEW_QSTR(QN_PARSE_NODE_LEAF_ARG(as_struct(trailer)->nodes[0]));
        // The cast drops const only to suit the lookup's signature; a plain lookup adds nothing to
        // the constant table.
        qn_map_elem_t *elem = qn_map_lookup((qn_map_t *)m.globals, attr, QN_MAP_LOOKUP);
        // An unknown attribute, or one that is not a number, is left as an ordinary attribute
        // access for run time.
        if (elem == nullptr || !(qn_obj_is_int(elem->value) || qn_obj_is_float(elem->value))) {
            return false;
        }
        parser->result_stack_top -= 2;
        push_result_node(parser, make_node_const_object_optimised(parser, 0, elem->value));
        return true;
    }
    return false;
}

// The current chunk's last node is handed back when it is dropped.
static void give_back_const_object(parser_t *parser, qn_parse_node_t pn) {
    // Only the newest node can be returned, since the chunk is a bump allocator. For (1.5, 2.5)
    // the node of 2.5 goes first, which makes that of 1.5 the newest, so it goes as well.
    qn_parse_chunk_t *chunk = parser->cur_chunk;
    const size_t size = sizeof(qn_parse_node_struct_t) + sizeof(qn_obj_t);
    if (chunk != nullptr && QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object) && chunk->union_.used >= size &&
        (byte *)pn == chunk->data + chunk->union_.used - size) {
        chunk->union_.used -= size;
    }
}

// The top num_args results as one tuple constant, when all of them are constants.
static bool fold_constant_tuple(parser_t *parser, size_t src_line, size_t num_args) {
    // All items are checked before the first is popped, because a failure must leave the stack
    // intact for an ordinary node.
    for (size_t i = 0; i < num_args; ++i) {
        if (!qn_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    // Made with empty slots, which the loop below fills from the last to the first, as the results
    // come off the stack.
    qn_obj_t tuple = qn_obj_new_tuple(num_args, nullptr);
    qn_obj_t *items = ((qn_obj_tuple_t *)QN_OBJ_TO_PTR(tuple))->items;
    for (size_t i = num_args; i > 0; --i) {
        qn_parse_node_t pn = pop_result(parser);
        // The object is taken out of the node before the node's space is given back.
        items[i - 1] = qn_parse_node_convert_to_obj(pn);
        give_back_const_object(parser, pn);
    }
    push_result_node(parser, make_node_const_object(parser, src_line, tuple));
    return true;
}

// Makes the node of a finished rule from its num_args children on the result stack, simplifying it.
static void push_result_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t num_args) {
    // The finished rule has already been popped, so the entry at rs_top - 1 is its parent. Some
    // simplifications depend on what encloses the rule.
    const rule_stack_t *rs = parser->rule_stack;
    size_t rs_top = parser->rule_stack_top;
    if (rule_id == PN_atom_paren) {
        // Parentheses around anything but a tuple add nothing; `()` keeps its node.
        qn_parse_node_t child = peek_result(parser, 0);
        if (!QN_PARSE_NODE_IS_NULL(child) && !QN_PARSE_NODE_IS_STRUCT_KIND(child, PN_testlist_comp)) {
            return;
        }
    } else if (rule_id == PN_testlist_comp) {
        qn_parse_node_t last = peek_result(parser, 0);
        if (QN_PARSE_NODE_IS_STRUCT_KIND(last, PN_testlist_comp_3b)) {
            // `(a,)`: the trailing comma only says "tuple".
            pop_result(parser);
            // The first item is now the only child, and the code below makes a one-item tuple of
            // it: a constant if the item is constant and in parentheses, otherwise a testlist_comp
            // node.
            --num_args;
        } else if (QN_PARSE_NODE_IS_STRUCT_KIND(last, PN_testlist_comp_3c)) {
            // The items node already holds the first item too: it becomes this node.
            pop_result(parser);
            // The items node was pushed twice by the end of this function, once in the first
            // item's slot. One copy has just been popped; the other is relabelled here, keeping
            // its child count.
            qn_parse_node_struct_t *pns = as_struct(peek_result(parser, 0));
            pns->kind_num_nodes = PN_testlist_comp | (QN_PARSE_NODE_STRUCT_NUM_NODES(pns) << 8);
            return;
        }
    } else if (rule_id == PN_testlist_comp_3c) {
        ++num_args;  // the first item, left on the stack by the enclosing testlist_comp
        // Pending above: testlist_comp_3b, testlist_comp, then the atom_paren of a parenthesised tuple.
        if (rs_top >= 3 && rs[rs_top - 3].rule_id == PN_atom_paren &&
            fold_constant_tuple(parser, src_line, num_args)) {
            // The two rules between this one and atom_paren are cancelled, as they would only wrap
            // the finished tuple. atom_paren then finds a constant as its child and leaves it in
            // place.
            parser->rule_stack_top -= 2;
            return;
        }
    } else if (rule_id == PN_or_test || rule_id == PN_and_test) {
        // The count is passed by address because dropped operands are gone from the stack; a node
        // built with the old count would take in results of other rules.
        if (fold_logic_op(parser, rule_id, &num_args)) {
            return;
        }
    } else if (rule_id == PN_not_test_2) {
        // The result of not is a bool whatever the operand's type, so not 0 becomes the token
        // True.
        qn_parse_node_t arg = peek_result(parser, 0);
        if (qn_parse_node_is_const(arg)) {
            bool truth = qn_obj_is_true(qn_parse_node_convert_to_obj(arg));
            pop_result(parser);
            push_result_node(parser,
                             qn_parse_node_new_leaf(QN_PARSE_NODE_TOKEN, truth ? QN_TOKEN_KW_FALSE : QN_TOKEN_KW_TRUE));
            return;
        }
    } else if (rule_id == PN_expr_stmt) {
        if (handle_const_declaration(parser, src_line)) {
            return;
        }
    } else if (rule_id == PN_atom_expr_normal) {
        if (num_args == 2 && fold_module_constant(parser)) {
            return;
        }
    }

    if (fold_constants(parser, rule_id, num_args)) {
        return;
    }

    // These rules stand for a tuple wherever they occur. testlist_comp does so only inside
    // parentheses, so it is folded only with atom_paren as its parent; in another context, such as
    // a list, the items must stay separate.
    if (rule_id == PN_testlist_star_expr || rule_id == PN_testlist || rule_id == PN_subscriptlist ||
        (rule_id == PN_testlist_comp && rs_top >= 1 && rs[rs_top - 1].rule_id == PN_atom_paren)) {
        if (fold_constant_tuple(parser, src_line, num_args)) {
            return;
        }
    }

    qn_parse_node_struct_t *pns = (qn_parse_node_struct_t *)parser_alloc(
        parser, sizeof(qn_parse_node_struct_t) + sizeof(qn_parse_node_t) * num_args);
    pns->source_line = src_line;
    // The child count starts at bit 8, so a node with three children has 0x300 above its rule id.
    pns->kind_num_nodes = (rule_id & 0xff) | (num_args << 8);
    // The last child is on top, so the array is filled from its end to keep source order.
    for (size_t i = num_args; i > 0; --i) {
        pns->nodes[i - 1] = pop_result(parser);
    }
    if (rule_id == PN_testlist_comp_3c) {
        // This rule consumed one result more than its own children. Without the extra push, the
        // pending testlist_comp would find one child too few.
        push_result_node(parser, (qn_parse_node_t)pns);  // stands in for the first item it took over
    }
    push_result_node(parser, (qn_parse_node_t)pns);
}

// ---------------------------------------------------------------------------------------------------
// The main loop.

typedef struct _lexer_guard_t {
    nlr_jump_callback_node_t node;  // first: the callback receives the node
    qn_lexer_t *lexer;
} lexer_guard_t;

// The callback gets the address of the node, which is also the address of the guard because the
// node is its first member.
static void free_lexer_callback(void *ctx) {
    qn_lexer_free(((lexer_guard_t *)ctx)->lexer);
}

// Allocates n entries of size bytes, halving n while memory is short; null when even that fails.
static void *alloc_stack(size_t *n, size_t size) {
    // n is updated in place so that the caller's capacity matches what was really obtained: 64
    // entries may become 32, 16 and so on down to 1. The push functions enlarge the stack later.
    for (;;) {
        void *p = m_malloc_maybe(*n * size);
        if (p != nullptr || *n <= 1) {
            return p;
        }
        *n /= 2;
    }
}

// An and-rule's arguments are done: build its node from the children they left.
static void finish_and_rule(parser_t *parser, const rule_stack_t *rule, size_t n, const uint16_t *args) {
    size_t rule_id = rule->rule_id;
    // A statement that is a lone constant (a doc string) does nothing, except at the prompt.
    if (parser->input_kind != QN_PARSE_SINGLE_INPUT && rule_id == PN_expr_stmt &&
        QN_PARSE_NODE_IS_NULL(peek_result(parser, 0))) {
        qn_parse_node_t pn = peek_result(parser, 1);
        // A name is excluded because evaluating it can raise NameError, so such a statement does
        // have an effect.
        if ((QN_PARSE_NODE_IS_LEAF(pn) && !QN_PARSE_NODE_IS_ID(pn)) ||
            QN_PARSE_NODE_IS_STRUCT_KIND(pn, PN_const_object)) {
            parser->result_stack_top -= 2;
            push_result_rule(parser, rule->src_line, PN_pass_stmt, 0);
            return;
        }
    }
    // Only NAME tokens and rules leave a child.
    size_t num = 0, num_not_nil = 0;
    // Walks the arguments backwards in step with the stack: num is both the count of children so
    // far and the position of the next one. Each rule argument left exactly one result, with null
    // for an absent optional one.
    for (size_t x = n; x > 0; --x) {
        uint16_t arg = args[x - 1];
        if ((arg & QN_G_ARG_KIND_MASK) == QN_G_ARG_TOK && (arg & QN_G_ARG_VALUE_MASK) != QN_TOKEN_NAME) {
            continue;
        }
        if (!QN_PARSE_NODE_IS_NULL(peek_result(parser, num))) {
            ++num_not_nil;
        }
        ++num;
    }
    uint8_t act = rule_act_table[rule_id];
    // A rule with a single real child and the collapse flag adds nothing to the tree, so the child
    // replaces it. All num results must still be popped, as the nulls may lie above or below that
    // child.
    if (num_not_nil == 1 && (act & QN_G_FLAG_COLLAPSE)) {
        qn_parse_node_t only = QN_PARSE_NODE_NULL;
        for (size_t x = 0; x < num; ++x) {
            qn_parse_node_t pn = pop_result(parser);
            if (!QN_PARSE_NODE_IS_NULL(pn)) {
                only = pn;
            }
        }
        push_result_node(parser, only);
        return;
    }
    // Such a node gets one more child than its grammar rule yields, a null at the end.
    if (act & QN_G_FLAG_EXTRA_BLANK) {
        push_result_node(parser, QN_PARSE_NODE_NULL);
        ++num;
    }
    push_result_rule(parser, rule->src_line, rule_id, num);
}

// Parses the whole input and returns a tree that the caller must release with qn_parse_tree_clear.
// A rule popped from the rule stack either finishes, fails by setting backtrack, or goes back on
// the stack beneath the child it needs. The lexer belongs to this function and must not be used
// after the call.
qn_parse_tree_t qn_parse(qn_lexer_t *lex, qn_parse_input_kind_t input_kind) {
    // The lexer is freed however the parse ends.
    lexer_guard_t guard;
    guard.lexer = lex;
    // The guard lives in this stack frame, so it has to be unregistered before a normal return,
    // which the last step does.
    nlr_push_jump_callback(&guard.node, free_lexer_callback);

    parser_t parser;
    parser.input_kind = input_kind;
    parser.lexer = lex;
    parser.tree.root = QN_PARSE_NODE_NULL;
    parser.tree.chunk = nullptr;
    parser.cur_chunk = nullptr;
    parser.rule_stack_top = 0;
    parser.result_stack_top = 0;
    parser.rule_stack_alloc = RULE_STACK_INIT;
    parser.rule_stack = (rule_stack_t *)alloc_stack(&parser.rule_stack_alloc, sizeof(rule_stack_t));
    parser.result_stack_alloc = RESULT_STACK_INIT;
    parser.result_stack = (qn_parse_node_t *)alloc_stack(&parser.result_stack_alloc, sizeof(qn_parse_node_t));
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("Unable to init parser"));
    }
    qn_map_init(&parser.consts, 0);

    size_t top_rule = input_kind == QN_PARSE_SINGLE_INPUT ? PN_single_input
                      : input_kind == QN_PARSE_EVAL_INPUT ? PN_eval_input
                                                          : PN_file_input;
    push_rule(&parser, lex->tok_line, top_rule, 0);

    // Set just before control returns to the parent, which clears it or passes it on. It is never
    // set when a child is pushed, so a rule that starts at argument 0 always sees it false.
    bool backtrack = false;  // the child rule just popped failed
    while (parser.rule_stack_top > 0) {
        // Taken as a copy, since push_rule may overwrite the popped slot or move the stack.
        rule_stack_t rule = parser.rule_stack[--parser.rule_stack_top];
        size_t rule_id = rule.rule_id;
        size_t i = rule.arg_i;
        uint8_t act = rule_act_table[rule_id];
        // For or-rules and and-rules these bits are the argument count; for list rules they hold
        // the form of the list.
        size_t n = act & QN_G_COUNT_MASK;
        const uint16_t *args = rule_args(rule_id);

        switch (act & QN_G_KIND_MASK) {
            case QN_G_KIND_OR: {
                if (i > 0 && !backtrack) {
                    break;  // an alternative succeeded
                }
                backtrack = false;
                for (; i < n; ++i) {
                    uint16_t arg = args[i];
                    if ((arg & QN_G_ARG_KIND_MASK) == QN_G_ARG_TOK) {
                        if (lex->tok_kind == (arg & QN_G_ARG_VALUE_MASK)) {
                            // Here every matching token leaves a leaf, unlike in an and-rule,
                            // where only names do. The leaf is made before the lexer moves on
                            // because it is read from the current token.
                            push_result_token(&parser, rule_id);
                            qn_lexer_to_next(lex);
                            goto next_rule;
                        }
                    } else {
                        // The last alternative needs no return to this rule: its success or
                        // failure is this rule's own and goes straight to the parent, which saves
                        // a stack entry.
                        if (i + 1 < n) {
                            push_rule(&parser, rule.src_line, rule_id, i + 1);  // to try the next one
                        }
                        push_rule_from_arg(&parser, arg);
                        goto next_rule;
                    }
                }
                backtrack = true;
                break;
            }

            case QN_G_KIND_AND: {
                // Parsing looks one token ahead and never moves the lexer back. That works because
                // a rule may fail only at its first argument, before anything was consumed; a
                // later mismatch is an error at once.
                if (backtrack) {
                    if ((args[i - 1] & QN_G_ARG_KIND_MASK) == QN_G_ARG_OPT_RULE) {
                        // The null keeps the child count fixed, so later code can find each part
                        // of the node by its index.
                        push_result_node(&parser, QN_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i > 1) {
                        raise_syntax_error(&parser);  // tokens were consumed: no other rule can match
                    } else {
                        break;  // fail to the parent
                    }
                }
                for (; i < n; ++i) {
                    uint16_t arg = args[i];
                    if ((arg & QN_G_ARG_KIND_MASK) == QN_G_ARG_TOK) {
                        if (lex->tok_kind == (arg & QN_G_ARG_VALUE_MASK)) {
                            if (lex->tok_kind == QN_TOKEN_NAME) {
                                push_result_token(&parser, rule_id);
                            }
                            // Punctuation and keywords are consumed without a trace, as their
                            // place in the rule implies them; finish_and_rule skips them when it
                            // counts children.
                            qn_lexer_to_next(lex);
                        } else if (i > 0) {
                            raise_syntax_error(&parser);
                        } else {
                            backtrack = true;
                            goto next_rule;
                        }
                    } else {
                        // Pushed back even after the last argument, unlike in an or-rule, because
                        // the node still has to be built once the child is done.
                        push_rule(&parser, rule.src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, arg);
                        goto next_rule;
                    }
                }
                finish_and_rule(&parser, &rule, n, args);
                break;
            }

            default: {  // list rules
                size_t form = n;
                // The one-or-more form has no separator, so args[1] must not be read for it.
                bool has_token_separator =
                    form != QN_G_FORM_ONE_OR_MORE && (args[1] & QN_G_ARG_KIND_MASK) == QN_G_ARG_TOK;
                if (!backtrack) {
                    for (;;) {
                        // Even positions are items and odd ones separators. This counts on the
                        // separated forms having their low bit set and the one-or-more form having
                        // it clear, so that the latter always selects args[0].
                        size_t which = i & 1 & form;  // 0: the item, 1: the separator
                        uint16_t arg = args[which];
                        if ((arg & QN_G_ARG_KIND_MASK) != QN_G_ARG_TOK) {
                            push_rule(&parser, rule.src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, arg);
                            goto next_rule;
                        }
                        // Advanced before the test, so that i - 1 is the failed argument whether a
                        // token failed here or a child rule did before a resumption.
                        ++i;
                        if (lex->tok_kind != (arg & QN_G_ARG_VALUE_MASK)) {
                            break;
                        }
                        // A separator token is dropped, but a separator that is a rule leaves its
                        // result on the stack, which is how operators come to stand between
                        // operands.
                        if (which == 0) {
                            push_result_token(&parser, rule_id);
                        }
                        qn_lexer_to_next(lex);
                    }
                }
                // Argument i - 1 failed.
                backtrack = false;
                bool trailing_separator = false;
                if (i == 1) {
                    backtrack = true;  // not even one item: fail to the parent
                    break;
                }
                // An odd i means that the failed position i - 1 is even, an item, and i > 1 here,
                // so a separator was consumed before it.
                if (form != QN_G_FORM_ONE_OR_MORE && (i & 1) == 1) {
                    // No item after a separator.
                    if (form != QN_G_FORM_LIST_WITH_END) {
                        raise_syntax_error(&parser);
                    }
                    trailing_separator = true;
                }
                // For a, b with a token separator, position 3 fails, so i is 4 and 4 / 2 gives 2
                // items. With a trailing comma i is 5, still 2. For a + b, whose separator is a
                // rule, i - 1 gives the 3 results a, + and b.
                size_t num = has_token_separator ? i / 2 : i - 1;
                // A single item stays on the stack as it is, without a list node around it. With a
                // trailing separator the node is needed, since a, is a tuple of one.
                if (num > 1 || trailing_separator) {
                    push_result_rule(&parser, rule.src_line, rule_id, num);
                }
                break;
            }
        }
    next_rule:;
    }

    qn_map_deinit(&parser.consts);
    // The last chunk is trimmed and joined to the tree's list, without which qn_parse_tree_clear
    // would not reach it.
    if (parser.cur_chunk != nullptr) {
        qn_parse_chunk_t *chunk = parser.cur_chunk;
        (void)m_realloc_maybe(chunk, sizeof(qn_parse_chunk_t) + chunk->union_.used, false);
        // As in parser_alloc, the used size is saved before the link overwrites the union.
        chunk->alloc = chunk->union_.used;
        chunk->union_.next = parser.tree.chunk;
        parser.tree.chunk = chunk;
        parser.cur_chunk = nullptr;
    }
    // Input left over, or nothing at all (an empty expression).
    if (lex->tok_kind != QN_TOKEN_END || parser.result_stack_top != 1) {
        raise_syntax_error(&parser);
    }
    // The root is copied out before the result stack that holds it is freed.
    parser.tree.root = parser.result_stack[0];
    m_free(parser.rule_stack);
    m_free(parser.result_stack);
    nlr_pop_jump_callback(true);  // frees the lexer
    return parser.tree;
}
