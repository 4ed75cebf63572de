// Module, import, builtins and iterator tests: Python source run in a fresh interpreter, printed text
// captured, module trees written to a fresh KORVY volume. Relies on the volume fixture of the vfs tests.
#pragma once
#include <string>
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "unit/vfs/vfs_fixture.h"

// Everything the console printed since the last take_output().
std::string &console_output();

constexpr size_t MODULES_TEST_HEAP_BYTES = 192 * 1024;

class ModulesTest : public VolumeTest<MODULES_TEST_HEAP_BYTES> {
protected:
    std::string tree_root;  // directory on the volume holding the modules a test writes

    void SetUp() override {
        VolumeTest::SetUp();
        console_output().clear();
    }

    // Runs statements in __main__.
    void exec(const char *src) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
        qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, &qn_state_ctx.vm.dict_main, &qn_state_ctx.vm.dict_main);
    }

    // The value of an expression evaluated in __main__.
    qn_obj_t eval(const char *src) {
        qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
        return qn_parse_compile_execute(lex, QN_PARSE_EVAL_INPUT, &qn_state_ctx.vm.dict_main,
                                        &qn_state_ctx.vm.dict_main);
    }

    // repr of the expression's value, or "Type: message" of what it raised.
    std::string value_of(const char *src) {
        std::string out;
        qn_obj_t exc = catch_raise([&] { out = text_of(eval(src)); });
        return exc == QN_NULL_OBJ ? out : raised(exc);
    }

    std::string value_of(const std::string &src) { return value_of(src.c_str()); }

    // "Type: message" of what the statements raised, "" when they ran through.
    std::string raised_by(const char *src) {
        return raised(catch_raise([&] { exec(src); }));
    }

    std::string take_output() {
        std::string out = console_output();
        console_output().clear();
        return out;
    }

    // Writes a file (making its directories) under a directory of the volume, which sys.path then holds.
    void write_file(const std::string &rel, const std::string &text) {
        if (tree_root.empty()) {
            tree_root = "/t";
            make_abs_dir(tree_root);
            set_path({tree_root});
        }
        std::string path = tree_root + "/" + rel;
        for (size_t i = tree_root.size() + 1; i < path.size(); i++) {
            if (path[i] == '/') {
                make_abs_dir(path.substr(0, i));
            }
        }
        qn_obj_t exc = catch_raise([&] {
            qn_obj_t f = open_file(path, "w");
            qn_stream_write(f, text.data(), text.size(), QN_STREAM_RW_WRITE);
            qn_stream_close(f);
        });
        ASSERT_EQ(raised(exc), "") << path;
    }

    void make_dir(const std::string &rel) {
        write_file(".keep", "");
        make_abs_dir(tree_root + "/" + rel);
    }

    // mkdir that accepts an existing directory.
    static void make_abs_dir(const std::string &path) {
        catch_raise([&] { qn_vfs_mkdir(str_obj(path)); });
    }

    static void set_path(std::initializer_list<std::string> entries) {
        qn_obj_t list = qn_obj_new_list(0, nullptr);
        for (const std::string &e : entries) {
            qn_obj_list_append(list, qn_obj_new_str(e.data(), e.size()));
        }
        qn_state_ctx.vm.sys_mutable = list;
    }

    static bool loaded(const char *name) {
        return qn_map_lookup(&qn_state_ctx.vm.qn_loaded_modules_dict.map, QN_OBJ_NEW_QSTR(qstr_from_str(name)),
                             QN_MAP_LOOKUP) != nullptr;
    }
};

// A table row: Python source and the repr of its value (or the "Type: message" it raises).
struct EvalCase {
    const char *src;
    const char *expected;
};

inline std::ostream &operator<<(std::ostream &os, const EvalCase &c) {
    return os << c.src;
}
