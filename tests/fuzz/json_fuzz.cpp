// libFuzzer target for json.loads: arbitrary bytes are decoded over a small collected heap; the only
// acceptable failures are ValueError (malformed text, bad UTF-8) and MemoryError. Whatever decodes must
// encode again (or stop at the machine-stack limit) and decode from that text. ASan catches bad memory use.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/qnstate.h"
#include "py/runtime.h"

extern const qn_obj_module_t qn_module_json;

alignas(16) static byte heap[256 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static qn_obj_t json_fun(const char *name) {
    return qn_load_attr(QN_OBJ_FROM_PTR(&qn_module_json), qstr_from_str(name));
}

static bool raised(nlr_buf_t *nlr, const qn_obj_type_t *allowed) {
    qn_obj_t exc = QN_OBJ_FROM_PTR(nlr->ret_val);
    if (!qn_obj_exception_match(exc, allowed) && !qn_obj_exception_match(exc, &qn_type_MemoryError)) {
        abort();
    }
    return true;
}

// Decodes the bytes; null when they were refused.
static qn_obj_t decode(const uint8_t *data, size_t size) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        raised(&nlr, &qn_type_ValueError);
        return QN_OBJ_NULL;
    }
    qn_obj_t value = qn_call_function_1(json_fun("loads"), qn_obj_new_bytes(data, size));
    nlr_pop();
    return value;
}

// Our own text of a decoded value must decode again.
static void round_trip(qn_obj_t value) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        raised(&nlr, &qn_type_RuntimeError);
        return;
    }
    qn_obj_t text = qn_call_function_1(json_fun("dumps"), value);
    nlr_pop();
    if (nlr_push(&nlr) != 0) {
        raised(&nlr, &qn_type_MemoryError);
        return;
    }
    qn_call_function_1(json_fun("loads"), text);
    nlr_pop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    qn_obj_t value = decode(data, size);
    if (value != QN_OBJ_NULL) {
        round_trip(value);
    }
    qn_interp_stop();
    return 0;
}
