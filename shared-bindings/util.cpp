// The deinitialised error and the shared __exit__ of hardware-owning objects.
#include "shared-bindings/util.h"
#include "py/runtime.h"

void raise_deinited_error(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

static qn_obj_t default___exit__(size_t n_args, const qn_obj_t *args) {
    qn_obj_t dest[2];
    qn_load_method(args[0], QN_QSTR_deinit, dest);
    qn_call_method_n_kw(0, 0, dest);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj, 4, 4, default___exit__);

size_t normalize_buffer_bounds(qn_int_t *start, qn_int_t end, size_t length) {
    qn_int_t len = (qn_int_t)length;
    if (end < 0) {
        end += len;
    } else if (end > len) {
        end = len;
    }
    if (*start < 0) {
        *start += len;
        if (*start < 0) {
            *start = 0;
        }
    }
    return end < *start ? 0 : (size_t)(end - *start);
}
