// qn_hal_delay_ms: sleep on the port until the deadline, waking for background work and stopping
// early for a pending exception. Relies on the supervisor clock, the port and the interpreter state.
#include "supervisor/shared/delay.h"
#include "py/qnstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"

#define SUBTICKS_PER_RAW_TICK (32)

static bool exception_pending(void) {
    return qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL;
}

void qn_hal_delay_ms(qn_uint_t ms) {
    uint64_t start = _get_raw_subticks();
    uint64_t duration = (uint64_t)ms * 32768 / 1000;
    uint64_t end = start + duration;
    int64_t remaining = (int64_t)duration;
    while (remaining > 0 && !exception_pending()) {
        background_callback_run_all();
        if (exception_pending()) {
            break;
        }
        remaining = (int64_t)(end - _get_raw_subticks());
        // Under one raw tick the port cannot time a sleep: the rest is spent running callbacks.
        if (remaining >= SUBTICKS_PER_RAW_TICK) {
            port_interrupt_after_ticks((uint64_t)remaining / SUBTICKS_PER_RAW_TICK);
            port_idle_until_interrupt();
        }
        remaining = (int64_t)(end - _get_raw_subticks());
    }
}
