// The Python stack: a strict stack of 8-byte-aligned chunks for interpreter frames, carved from one
// region obtained by the run loop. Pointers live in the thread part of the interpreter state.
#pragma once
#include "py/qnconfig.h"
#include "py/qnstate.h"

void qn_pystack_init(void *start, void *end);
// The room an allocation of n_bytes takes.
static inline size_t qn_pystack_block_size(size_t n_bytes) {
    return (n_bytes + 7) & ~(size_t)7;
}
// Raises RuntimeError("pystack exhausted") when the chunk does not fit.
void *qn_pystack_alloc(size_t n_bytes);
// The same, inline where the room is there.
static inline void *qn_pystack_alloc_fast(size_t n_bytes) {
    byte *cur = qn_state_ctx.thread.pystack_cur;
    size_t block = qn_pystack_block_size(n_bytes);
    if (block < n_bytes || block > (size_t)(qn_state_ctx.thread.pystack_end - cur)) {
        return qn_pystack_alloc(n_bytes);  // raises
    }
    qn_state_ctx.thread.pystack_cur = cur + block;
    return cur;
}
// Frees ptr and everything allocated after it.
void qn_pystack_free(void *ptr);
