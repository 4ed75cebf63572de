// A fresh interpreter for compiler tests, with helpers that compile source into a disassembly listing
// or into the text of what compiling raised. Relies on the lexer, parser, compiler and disassembler.
#pragma once
#include <string.h>
#include <string>
#include "py/bc.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parse.h"
#include "py/showbc.h"
#include "py/vstr.h"
#include "support/interp_fixture.h"

// "Type: message" of an exception, then " @line" and " in block" from its first traceback entry.
inline std::string exception_text(qn_obj_t exc) {
    if (exc == QN_NULL_OBJ) {
        return "";
    }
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
        if (values[2] != 0) {
            s += std::string(" in ") + qstr_str(values[2]);
        }
    }
    return s;
}

class CompileTest : public InterpreterTest<1 << 20> {
public:
    qn_compiled_module_t cm;

    void SetUp() override {
        InterpreterTest::SetUp();
        // Compiled code is referenced from this fixture, outside the scanned roots.
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
    }

    // Parses and compiles src; returns what was raised (null when it compiled).
    qn_obj_t try_compile(const std::string &src, qn_parse_input_kind_t kind = QN_PARSE_FILE_INPUT,
                         bool is_repl = false) {
        cm.context = m_new_obj(qn_module_context_t);
        memset(cm.context, 0, sizeof(*cm.context));
        cm.rc = nullptr;
        return catch_raise([&] {
            qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str("test.py"), src.data(), src.size(), 0);
            qn_parse_tree_t tree = qn_parse(lex, kind);
            qn_compile_to_raw_code(&tree, qstr_from_str("test.py"), is_repl, &cm);
        });
    }

    // The disassembly of every raw code of the module, or the exception text.
    std::string listing(const std::string &src, qn_parse_input_kind_t kind = QN_PARSE_FILE_INPUT,
                        bool is_repl = false) {
        qn_obj_t exc = try_compile(src, kind, is_repl);
        if (exc != QN_NULL_OBJ) {
            return exception_text(exc);
        }
        vstr_t vstr;
        qn_print_t print;
        vstr_init_print(&vstr, 256, &print);
        qn_bytecode_print(&print, cm.rc, &cm.context->constants);
        return std::string(vstr.buf, vstr.len);
    }

    // The error text of compiling src ("" when it compiled).
    std::string error(const std::string &src) { return exception_text(try_compile(src)); }
};
