// .qnb tests: compiling source as the board does, writing it with qnb-cross's writer, loading images
// with the firmware's loader and disassembling both. Relies on the interpreter fixture.
#pragma once
#include <string>
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "support/interp_fixture.h"
#include "tools/qnb_cross/qnb_writer.h"

// A file image from byte values.
inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) {
        s.push_back((char)b);
    }
    return s;
}

constexpr size_t QNB_TEST_HEAP_BYTES = 2 * 1024 * 1024;

class QnbTest : public InterpreterTest<QNB_TEST_HEAP_BYTES> {
protected:
    static qn_module_context_t *new_context() {
        qn_module_context_t *context = m_new0(qn_module_context_t, 1);
        context->module.base.type = &qn_type_module;
        context->module.globals = &qn_state_ctx.vm.dict_main;
        return context;
    }

    // The board's own compile of src under the given source name.
    static qn_compiled_module_t compile(const std::string &src, const char *name = "fx.py") {
        qn_compiled_module_t cm;
        cm.context = new_context();
        cm.rc = nullptr;
        qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str(name), src.data(), src.size(), 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        qn_compile_to_raw_code(&tree, qstr_from_str(name), false, &cm);
        return cm;
    }

    static std::string image_of(const qn_compiled_module_t &cm) {
        std::string out;
        std::string error;
        EXPECT_TRUE(qnb_write_module(&cm, &out, &error)) << error;
        return out;
    }

    static std::string image_of_source(const std::string &src, const char *name = "fx.py") {
        return image_of(compile(src, name));
    }

    static qn_compiled_module_t load(const std::string &image) {
        qn_compiled_module_t cm;
        cm.context = new_context();
        cm.rc = nullptr;
        qn_raw_code_load_mem((const byte *)image.data(), image.size(), &cm);
        return cm;
    }

    // "" when the image loads, else "Type: message" of what the loader raised.
    static std::string refusal(const std::string &image) {
        return raised(catch_raise([&] { load(image); }));
    }

    static std::string disassembly(const qn_compiled_module_t &cm) {
        vstr_t vstr;
        qn_print_t print;
        vstr_init_print(&vstr, 256, &print);
        qn_bytecode_print(&print, cm.rc, &cm.context->constants);
        return std::string(vstr.buf, vstr.len);
    }

    // The value of an expression in __main__.
    static qn_obj_t eval_in_main(const char *src) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
        return qn_parse_compile_execute(lex, QN_PARSE_EVAL_INPUT, &qn_state_ctx.vm.dict_main,
                                        &qn_state_ctx.vm.dict_main);
    }

    // Runs the module's code in __main__; "" or what it raised.
    static std::string run(const qn_compiled_module_t &cm) {
        return raised(catch_raise([&] {
            qn_call_function_0(qn_make_function_from_proto_fun(cm.rc, cm.context, nullptr));
        }));
    }
};
