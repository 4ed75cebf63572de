// libFuzzer target for the .qnb loader and its verifier: any bytes either load or raise a Python
// exception; a module that loads must be well formed enough to disassemble every instruction of every
// function (ASan catches bad memory use, the run's time-out a loop that never ends).
#include <stdint.h>
#include <string.h>
#include "py/interpreter.h"
#include "py/nlr.h"
#include "py/persistentcode.h"
#include "py/qnprint.h"
#include "py/showbc.h"

extern "C" void *__libc_stack_end;

alignas(16) static byte heap[256 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qn_interp_config_t config = {.parts = QN_INTERP_FULL, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                 .heap = heap, .heap_size = sizeof(heap),
                                 .pystack = pystack, .pystack_size = sizeof(pystack)};
    qn_interp_start(&config);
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
