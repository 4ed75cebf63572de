// The record of containers being printed (see py/printguard.h): guards are the unwind-callback nodes that
// carry guard_unwound, so an unwind that passes a printer removes its record with nothing left to reset.
#include "py/printguard.h"
#include "py/qnstate.h"

static void guard_unwound(void *node) {
    (void)node;
}

bool qn_print_guard_enter(qn_print_guard_t *guard, qn_obj_t o) {
    for (const nlr_jump_callback_node_t *n = qn_state_ctx.thread.nlr_jump_callback_top; n != nullptr; n = n->prev) {
        if (n->fun == guard_unwound && ((const qn_print_guard_t *)n)->obj == o) {
            return false;
        }
    }
    guard->obj = o;
    nlr_push_jump_callback(&guard->callback, guard_unwound);
    return true;
}

void qn_print_guard_leave(void) {
    nlr_pop_jump_callback(false);
}
