// The Python stack over [pystack_start, pystack_end) of the interpreter state; exhaustion raises
// through the exception helpers of py/objexcept.h.
#include "py/pystack.h"
#include <stdio.h>
#include <stdlib.h>
#include "py/objexcept.h"
#include "py/qnstate.h"

void qn_pystack_init(void *start, void *end) {
    qn_state_ctx.thread.pystack_start = (byte *)start;
    qn_state_ctx.thread.pystack_end = (byte *)end;
    qn_state_ctx.thread.pystack_cur = (byte *)start;
}

void *qn_pystack_alloc(size_t n_bytes) {
    byte *cur = qn_state_ctx.thread.pystack_cur;
    size_t room = (size_t)(qn_state_ctx.thread.pystack_end - cur);
    // Compare before rounding so that a huge request cannot wrap around.
    if (n_bytes > room || qn_pystack_block_size(n_bytes) > room) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("pystack exhausted"));
    }
    qn_state_ctx.thread.pystack_cur = cur + qn_pystack_block_size(n_bytes);
    return cur;
}

void qn_pystack_free(void *ptr) {
    byte *p = (byte *)ptr;
    if (p < qn_state_ctx.thread.pystack_start || p > qn_state_ctx.thread.pystack_cur) {
        fprintf(stderr, "qn_pystack_free: %p is not on the Python stack\n", ptr);
        abort();
    }
    qn_state_ctx.thread.pystack_cur = p;
}
