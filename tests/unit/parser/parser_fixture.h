// A fresh interpreter for parser tests, and helpers that parse a source text into a tree dump or into
// the text of what the parse raised. Relies on the collector, nlr, the lexer and the exception objects.
#pragma once
#include <string.h>
#include <string>
#include "py/lexer.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/vstr.h"
#include "support/interp_fixture.h"
#include "tree_dump.h"

// "Type: message" of an exception, followed by " @line" when it carries a traceback entry.
inline std::string exception_text(qn_obj_t exc) {
    std::string s = qstr_str(qn_obj_get_type(exc)->name);
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    if (e->args != nullptr && e->args->len > 0 && qn_obj_is_str(e->args->items[0])) {
        s += std::string(": ") + qn_obj_str_get_str(e->args->items[0]);
    }
    size_t n;
    size_t *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    if (n >= 3) {
        s += " @" + std::to_string(values[1]);
    }
    return s;
}

class ParserTest : public InterpreterTest<256 * 1024> {
public:
    // The dump of src's tree (see tree_dump), or the text of what parsing raised. The source is copied
    // into a block of exactly its size, so the sanitizer sees any read past its end.
    static std::string parse(const std::string &src, qn_parse_input_kind_t kind = QN_PARSE_FILE_INPUT,
                             bool with_lines = false) {
        char *copy = new char[src.size() + 1];
        memcpy(copy, src.data(), src.size());
        std::string out;
        qn_obj_t exc = catch_raise([&] {
            qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str("<stdin>"), copy, src.size(), 0);
            qn_parse_tree_t tree = qn_parse(lex, kind);
            out = tree_dump(tree.root, with_lines);
            qn_parse_tree_clear(&tree);
        });
        delete[] copy;
        return exc == QN_NULL_OBJ ? out : exception_text(exc);
    }
    static std::string parse_eval(const std::string &src) { return parse(src, QN_PARSE_EVAL_INPUT); }
    static std::string parse_single(const std::string &src) { return parse(src, QN_PARSE_SINGLE_INPUT); }
};
