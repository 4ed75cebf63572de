// Method calls on a duck-typed bus and the lock wait both device helpers share.
#include "shared-module/halvern_bus_device/bus_calls.h"
#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"

qn_obj_t bus_call(qn_obj_t bus, qstr name, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_t call[2 + 12];  // at most three positional values and four keywords
    qn_load_method(bus, name, call);
    for (size_t i = 0; i < n_args + 2 * n_kw; i++) {
        call[2 + i] = args[i];
    }
    return qn_call_method_n_kw(n_args, n_kw, call);
}

void bus_wait_for_lock(qn_obj_t bus) {
    while (!qn_obj_is_true(bus_call(bus, QN_QSTR_try_lock, 0, 0, nullptr))) {
        background_callback_run_all();
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}
