// Host compile-only driver: compiles one .py file with the firmware's compiler, exits 0 or prints the
// error and exits 1; `--repeat N` compiles it N times (benchmarks). Relies on the firmware library.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "py/compile.h"
#include "py/interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnprint.h"
#include "py/qnstate.h"
#include "tools/host_file.h"

extern "C" void *__libc_stack_end;

alignas(16) static byte heap[16 * 1024 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

// Returns the exception raised by compiling src, or null.
static qn_obj_t compile_source(const std::string &src, qstr name) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_compiled_module_t cm;
        cm.context = m_new_obj(qn_module_context_t);
        memset(cm.context, 0, sizeof(*cm.context));
        qn_lexer_t *lex = qn_lexer_new_from_str_len(name, src.data(), src.size(), 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        qn_compile_to_raw_code(&tree, name, false, &cm);
        nlr_pop();
        return QN_NULL_OBJ;
    }
    return (qn_obj_t)nlr.ret_val;
}

int main(int argc, char **argv) {
    const char *path = nullptr;
    long repeat = 1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = strtol(argv[++i], nullptr, 10);
        } else {
            path = argv[i];
        }
    }
    std::string src;
    if (path == nullptr || repeat < 1 || !host_read_file(path, &src)) {
        fprintf(stderr, "usage: compile_only [--repeat N] FILE.py\n");
        return 2;
    }
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = sizeof(heap),
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    for (long r = 0; r < repeat; r++) {
        // A fresh interpreter each time, as for every run on the board.
        qn_interp_start(&config);
        qn_obj_t exc = compile_source(src, qstr_from_str(path));
        if (exc != QN_NULL_OBJ) {
            qn_obj_print_exception_with_limit(&qn_plat_print, exc, 0);
            return 1;
        }
        qn_interp_stop();
    }
    return 0;
}
