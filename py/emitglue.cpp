// Raw-code records: created for every scope before its code exists, filled when its bytecode is done.
// Relies on py/emitglue.h and the heap (py/misc.h).
#include "py/emitglue.h"
#include "py/bc.h"

qn_raw_code_t *qn_emit_glue_new_raw_code(void) {
    qn_raw_code_t *rc = m_new0(qn_raw_code_t, 1);
    rc->kind = QN_CODE_STATE_RESERVED;
    return rc;
}

void qn_emit_glue_assign_bytecode(qn_raw_code_t *rc, const byte *code, qn_raw_code_t **children, uint16_t scope_flags,
                                  size_t fun_data_len) {
    rc->kind = QN_CODE_STATE_BYTECODE;
    rc->is_generator = (scope_flags & QN_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & QN_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = code;
    rc->children = children;
    rc->fun_data_len = fun_data_len;
}
