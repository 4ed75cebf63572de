// Parse-tree dumps; the rule names come from the grammar's rule list. Relies on py/parse.h and object
// printing for the constants held in the tree.
#include "tree_dump.h"
#include "py/qstr.h"
#include "py/vstr.h"

// Expands the grammar's rule list to one string per rule, dropping the other macro arguments. The
// index serves as the rule id, so the list order must match the PN_ values.
static const char *const rule_names[] = {
#define RULE_NAME(name, ...) #name,
    QN_GRAMMAR_RULES(RULE_NAME)
#undef RULE_NAME
};

// An id beyond the list gives "?", so a damaged node can still be printed.
const char *tree_rule_name(size_t rule_id) {
    return rule_id < PN_number_of ? rule_names[rule_id] : "?";
}

// Token texts from ELLIPSIS (13) on, in token-kind order.
static const char *const token_texts[] = {
    "...", "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break", "class",
    "continue", "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
    "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield", ":=",
    "~", "<", ">", "==", "<=", ">=", "!=", "|", "^", "&", "<<", ">>", "+", "-", "*", "@", "//", "/", "%", "**",
    "|=", "^=", "&=", "<<=", ">>=", "+=", "-=", "*=", "@=", "//=", "/=", "%=", "**=", "(", ")", "[", "]", "{",
    "}", ",", ":", ".", ";", "=", "->"};
// Catches a missing or extra text, but not two texts in the wrong order.
static_assert(sizeof(token_texts) / sizeof(token_texts[0]) == QN_TOKEN_NUMBER_OF - QN_TOKEN_ELLIPSIS,
              "one text per token kind from ELLIPSIS on");

// Kinds from ELLIPSIS on are shifted down to index the table: 13 gives "..." and 14 gives "False".
static std::string token_text(size_t kind) {
    if (kind >= QN_TOKEN_ELLIPSIS && kind < QN_TOKEN_NUMBER_OF) {
        return token_texts[kind - QN_TOKEN_ELLIPSIS];
    }
    // Indexed by the kind directly, so its 13 entries must keep the order of the token kinds
    // before ELLIPSIS.
    static const char *const layout[] = {"END", "INVALID", "DEDENT_MISMATCH", "LONELY_STRING_OPEN",
                                         "MALFORMED_FSTRING", "NEWLINE", "INDENT", "DEDENT",
                                         "NAME", "INTEGER", "FLOAT_OR_IMAG", "STRING", "BYTES"};
    return std::string("<") + (kind < QN_TOKEN_ELLIPSIS ? layout[kind] : "?") + ">";
}

// The repr puts quotes around strings, which tells 'a' from the identifier a in a dump.
static std::string repr_of(qn_obj_t o) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, PRINT_REPR);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

// Recurses once per nesting level, so very deep trees need a large machine stack.
std::string tree_dump(qn_parse_node_t pn, bool with_lines) {
    if (QN_PARSE_NODE_IS_NULL(pn)) {
        return "_";
    }
    if (QN_PARSE_NODE_IS_SMALL_INT(pn)) {
        return std::to_string(QN_PARSE_NODE_LEAF_SMALL_INT(pn));
    }
    if (QN_PARSE_NODE_IS_ID(pn)) {
        return qstr_str(QN_PARSE_NODE_LEAF_ARG(pn));
    }
    if (QN_PARSE_NODE_IS_STRING(pn)) {
        // A string leaf is the same word as its string object, so a cast is enough.
        return repr_of((qn_obj_t)pn);
    }
    if (QN_PARSE_NODE_IS_TOKEN(pn)) {
        return token_text(QN_PARSE_NODE_LEAF_ARG(pn));
    }
    // The leaf forms have been ruled out above; what is left is taken as a pointer to a struct
    // node.
    const qn_parse_node_struct_t *pns = (const qn_parse_node_struct_t *)pn;
    size_t kind = QN_PARSE_NODE_STRUCT_KIND(pns);
    std::string out = tree_rule_name(kind);
    if (with_lines) {
        out += "@" + std::to_string(pns->source_line);
    }
    out += "(";
    // This child is an object, not a parse node, so it must be printed and not recursed into.
    if (kind == PN_const_object) {
        out += repr_of((qn_obj_t)pns->nodes[0]);
    } else {
        for (size_t i = 0; i < QN_PARSE_NODE_STRUCT_NUM_NODES(pns); ++i) {
            out += (i ? " " : "") + tree_dump(pns->nodes[i], with_lines);
        }
    }
    return out + ")";
}
