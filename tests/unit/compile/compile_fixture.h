// A fresh interpreter for compiler tests, with helpers that compile source into a disassembly listing
// or into the text of what compiling raised. Relies on the lexer, parser, compiler and disassembler.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/bc.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/qnstate.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/vstr.h"

extern "C" void *__libc_stack_end;

template <typename F>
qn_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return QN_NULL_OBJ;
    }
    return (qn_obj_t)nlr.ret_val;
}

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

class CompileTest : public ::testing::Test {
public:
    alignas(16) static inline byte heap_buf[1 << 20];
    alignas(16) static inline byte pystack_buf[KORVY_PYSTACK_SIZE_DEFAULT];
    qn_compiled_module_t cm;

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qn_pystack_init(pystack_buf, pystack_buf + sizeof(pystack_buf));
        qn_init();
        // Compiled code is referenced from this fixture, outside the scanned roots.
        QN_STATE_MEM(gc_auto_collect_enabled) = 0;
    }

    void TearDown() override {
        qn_deinit();
        gc_deinit();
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
