// One import of a module in a fixed heap, as the board does it: from source (compile, then run) or from
// its .qnb file (load, then run). Usage: qnb_import_bench py|qnb FILE HEAP_BYTES. Exit status 0 done,
// 3 out of heap, 1 any other error. bench/qnb_import_bench.py drives it. Relies on the firmware library.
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
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "tools/host_file.h"

extern "C" void *__libc_stack_end;

alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

int main(int argc, char **argv) {
    std::string data;
    if (argc != 4 || (strcmp(argv[1], "py") != 0 && strcmp(argv[1], "qnb") != 0) || !host_read_file(argv[2], &data)) {
        fprintf(stderr, "usage: qnb_import_bench py|qnb FILE HEAP_BYTES\n");
        return 2;
    }
    bool from_source = strcmp(argv[1], "py") == 0;
    size_t heap_bytes = strtoul(argv[3], nullptr, 10);
    byte *heap = (byte *)aligned_alloc(16, (heap_bytes + 15) & ~(size_t)15);
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = heap_bytes,
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    qn_interp_start(&config);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t fun;
        if (from_source) {
            qstr name = qstr_from_str("big.py");
            qn_lexer_t *lex = qn_lexer_new_from_str_len(name, data.data(), data.size(), 0);
            qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
            fun = qn_compile(&tree, name, false);
        } else {
            qn_compiled_module_t cm;
            cm.context = m_new0(qn_module_context_t, 1);
            cm.context->module.base.type = &qn_type_module;
            cm.context->module.globals = &qn_state_ctx.vm.dict_main;
            qn_raw_code_load_mem((const byte *)data.data(), data.size(), &cm);
            fun = qn_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
        }
        qn_call_function_0(fun);
        nlr_pop();
        return 0;
    }
    qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
    if (qn_obj_is_type(exc, &qn_type_MemoryError)) {
        return 3;
    }
    qn_obj_print_exception(&qn_plat_print, exc);
    return 1;
}
