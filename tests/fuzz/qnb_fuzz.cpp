// libFuzzer target for the .qnb loader and its verifier: any bytes either load or raise a Python
// exception; a module that loads must be well formed enough to disassemble every instruction of every
// function (ASan catches bad memory use, the run's time-out a loop that never ends).
#include <stdint.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/nlr.h"
#include "py/persistentcode.h"
#include "py/qnprint.h"
#include "py/showbc.h"

alignas(16) static byte heap[256 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_compiled_module_t cm;
        cm.context = m_new0(qn_module_context_t, 1);
        cm.context->module.base.type = &qn_type_module;
        qn_raw_code_load_mem(data, size, &cm);
        qn_bytecode_print(&qn_null_print, cm.rc, &cm.context->constants);
        nlr_pop();
    }
    qn_interp_stop();
    return 0;
}
