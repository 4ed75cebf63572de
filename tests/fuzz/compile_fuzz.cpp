// libFuzzer target: lexes, parses, compiles and disassembles arbitrary bytes over a small collected heap;
// only a clean result or a Python exception is acceptable (ASan catches bad memory use).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "py/compile.h"
#include "tests/fuzz/fresh_interpreter.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/qnprint.h"
#include "py/qnstate.h"
#include "py/showbc.h"

alignas(16) static byte heap[256 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_compiled_module_t cm;
        cm.context = m_new_obj(qn_module_context_t);
        memset(cm.context, 0, sizeof(*cm.context));
        qn_lexer_t *lex = qn_lexer_new_from_str_len(qstr_from_str("fuzz.py"), (const char *)data, size, 0);
        qn_parse_tree_t tree = qn_parse(lex, QN_PARSE_FILE_INPUT);
        qn_compile_to_raw_code(&tree, qstr_from_str("fuzz.py"), false, &cm);
        // The result must be well-formed enough to walk every instruction of every function.
        qn_bytecode_print(&qn_null_print, cm.rc, &cm.context->constants);
        nlr_pop();
    }
    qn_interp_stop();
    return 0;
}
