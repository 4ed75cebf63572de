// Guard against machine-stack exhaustion: the interpreter thread's stack top and the bytes it may use,
// kept in the thread part of the interpreter state.
#pragma once
#include "py/qnconfig.h"
#include "py/qnstate.h"

void qn_stack_set_top(void *top);
void qn_stack_set_limit(size_t limit);
// Bytes of machine stack in use below the recorded top.
size_t qn_stack_usage(void);
// Raises RuntimeError("maximum recursion depth exceeded") once the usage reaches the limit. Inline: it runs
// at every recursion point of the runtime, and the caller's own local marks its depth.
static inline void qn_cstack_check(void) {
    volatile char here = 0;
    if ((size_t)((uintptr_t)qn_state_ctx.thread.stack_top - (uintptr_t)&here) >= qn_state_ctx.thread.stack_limit) {
        qn_raise_recursion_depth();
    }
}

// The top is the caller's own frame: always inlined so the local lives there.
__attribute__((always_inline)) static inline void qn_stack_ctrl_init(void) {
    volatile int stack_dummy = 0;
    qn_stack_set_top((void *)(uintptr_t)&stack_dummy);
}
