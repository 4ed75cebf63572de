// libFuzzer target for lexer+parser: arbitrary bytes must give a tree whose nodes lie in its chunks with valid
// rule numbers, or an exception a parse may raise. Relies on the lexer, parser, collector and nlr.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnstate.h"
#include "py/qstr.h"

alignas(16) static byte heap[128 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

static bool in_chunks(const qn_parse_tree_t *tree, const void *p, size_t size) {
    for (const qn_parse_chunk_t *c = tree->chunk; c != nullptr; c = c->union_.next) {
        if ((const byte *)p >= c->data && (const byte *)p + size <= c->data + c->alloc) {
            return true;
        }
    }
    return false;
}

// Every struct node lies wholly inside a chunk and has a rule number; walked without recursion.
static void check_tree(const qn_parse_tree_t *tree) {
    static qn_parse_node_t stack[64 * 1024];
    size_t top = 0;
    stack[top++] = tree->root;
    while (top > 0) {
        qn_parse_node_t pn = stack[--top];
        if (!QN_PARSE_NODE_IS_STRUCT(pn)) {
            continue;
        }
        const qn_parse_node_struct_t *pns = (const qn_parse_node_struct_t *)pn;
        check(in_chunks(tree, pns, sizeof(*pns)));
        size_t kind = QN_PARSE_NODE_STRUCT_KIND(pns), n = QN_PARSE_NODE_STRUCT_NUM_NODES(pns);
        check(kind < PN_number_of);
        check(in_chunks(tree, pns, sizeof(*pns) + n * sizeof(qn_parse_node_t)));
        if (kind == PN_const_object) {
            check(n == 1);
            continue;  // the child is an object, not a node
        }
        for (size_t i = 0; i < n; ++i) {
            check(top < sizeof(stack) / sizeof(stack[0]));
            stack[top++] = pns->nodes[i];
        }
    }
}

// Syntax errors, running out of heap, "unicode name escapes", "name too long" (over 255 bytes), and the
// stand-ins for big integers and complex numbers.
static bool is_expected_exception(qn_obj_t exc) {
    static const qn_obj_type_t *const allowed[] = {&qn_type_SyntaxError,  &qn_type_IndentationError,
                                                   &qn_type_MemoryError,  &qn_type_NotImplementedError,
                                                   &qn_type_RuntimeError, &qn_type_OverflowError};
    for (const qn_obj_type_t *t : allowed) {
        if (qn_obj_get_type(exc) == t) {
            return true;
        }
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    // The first byte picks the input kind; the rest is the source.
    qn_parse_input_kind_t kind = (qn_parse_input_kind_t)(data[0] % 3);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(0, (const char *)data + 1, size - 1, 0);
        qn_parse_tree_t tree = qn_parse(lex, kind);
        nlr_pop();
        check(!QN_PARSE_NODE_IS_NULL(tree.root));
        check_tree(&tree);
        qn_parse_tree_clear(&tree);
    } else {
        check(is_expected_exception((qn_obj_t)nlr.ret_val));
    }
    qn_interp_stop();
    return 0;
}
