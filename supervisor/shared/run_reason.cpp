// The run reason: one byte of static storage, set at start-up, at every reload and when a prompt ends.
#include "supervisor/shared/run_reason.h"
#include <stdint.h>

static volatile uint8_t _run_reason = RUN_REASON_STARTUP;

supervisor_run_reason_t supervisor_get_run_reason(void) {
    return (supervisor_run_reason_t)_run_reason;
}

void supervisor_set_run_reason(supervisor_run_reason_t run_reason) {
    _run_reason = (uint8_t)run_reason;
}
