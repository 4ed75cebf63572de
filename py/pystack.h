// The Python stack: a strict stack of 8-byte-aligned chunks for interpreter frames, carved from one
// region obtained by the run loop. Pointers live in the thread part of the interpreter state.
#pragma once
#include "py/qnconfig.h"

void qn_pystack_init(void *start, void *end);
// The room an allocation of n_bytes takes.
static inline size_t qn_pystack_block_size(size_t n_bytes) {
    return (n_bytes + 7) & ~(size_t)7;
}
// Raises RuntimeError("pystack exhausted") when the chunk does not fit.
void *qn_pystack_alloc(size_t n_bytes);
// Frees ptr and everything allocated after it.
void qn_pystack_free(void *ptr);
