// Machine-stack accounting for the interpreter thread; relies on py/objexcept.h to raise.
#include "py/stackctrl.h"
#include "py/objexcept.h"
#include "py/qnstate.h"

// Measures machine-stack depth as the distance from a recorded top down to a fresh local, so both
// setters must run before a check means anything.
void qn_stack_set_top(void *top) {
    qn_state_ctx.thread.stack_top = (byte *)top;
}

void qn_stack_set_limit(size_t limit) {
    qn_state_ctx.thread.stack_limit = limit;
}

// noinline gives the probe local its own frame, below the caller's.
__attribute__((noinline)) size_t qn_stack_usage(void) {
    volatile int stack_dummy = 0;
    return (size_t)((uintptr_t)qn_state_ctx.thread.stack_top - (uintptr_t)&stack_dummy);
}

