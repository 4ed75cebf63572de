// Reload and auto-reload state: a few volatile words the main thread's wait reads and any thread writes.
// Relies on the interpreter state's pending-exception slot, the supervisor clock and the port's wake-up.
#include "supervisor/shared/reload.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/qnstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Turns a reload request into an exception pending for the main thread, and for auto-reload adds a
// quiet period. The first autoreload_trigger posts the exception; further ones move the stored
// time on, which autoreload_ready measures from, until autoreload_reset or autoreload_enable
// clears it. Triggers that come while disabled or suspended are dropped, not kept for later.
static volatile bool autoreload_enabled;
static volatile uint32_t autoreload_suspended;
static volatile uint32_t last_autoreload_trigger;  // 0: no reload pending

supervisor_next_code_info_t *next_code_configuration;

void reload_initiate(supervisor_run_reason_t run_reason) {
    supervisor_set_run_reason(run_reason);
    qn_obj_exception_t *reload = &qn_state_ctx.vm.qn_reload_exception;
    reload->traceback = (qn_obj_traceback_t *)&qn_const_empty_traceback_obj;  // reused: no stale frames
    // The exception is stored before the wake-up, so a main thread roused from its sleep finds it
    // pending.
    __atomic_store_n(&qn_state_ctx.thread.qn_pending_exception, QN_OBJ_FROM_PTR(reload), __ATOMIC_SEQ_CST);
    port_wake_main_task();
}

void autoreload_enable(void) {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable(void) {
    autoreload_enabled = false;
}

bool autoreload_is_enabled(void) {
    return autoreload_enabled;
}

void autoreload_suspend(uint32_t suspend_reason_mask) {
    __atomic_fetch_or(&autoreload_suspended, suspend_reason_mask, __ATOMIC_SEQ_CST);
}

// Reasons are separate bits: with 0x1 and 0x4 suspended, resuming 0x1 leaves 0x4 and triggers stay
// blocked.
void autoreload_resume(uint32_t suspend_reason_mask) {
    __atomic_fetch_and(&autoreload_suspended, ~suspend_reason_mask, __ATOMIC_SEQ_CST);
}

void autoreload_trigger(void) {
    if (!autoreload_enabled || autoreload_suspended != 0) {
        return;
    }
    uint32_t now = supervisor_ticks_ms32();
    uint32_t before = __atomic_exchange_n(&last_autoreload_trigger, now == 0 ? 1 : now, __ATOMIC_SEQ_CST);
    if (before == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

bool autoreload_ready(void) {
    uint32_t at = last_autoreload_trigger;
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    return at != 0 && autoreload_suspended == 0 && supervisor_ticks_ms32() - at > AUTORELOAD_QUIET_MS;
}

bool autoreload_pending(void) {
    return last_autoreload_trigger != 0;
}

void autoreload_reset(void) {
    last_autoreload_trigger = 0;
}
