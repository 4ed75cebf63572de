// Non-local return over setjmp/longjmp: the handler chain and unwind callbacks live in the thread
// part of the interpreter state (py/qnstate.h); a jump also restores the Python-stack top.
#include "py/nlr.h"
#include "py/qnstate.h"

void nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = qn_state_ctx.thread.nlr_top;
    buf->ret_val = nullptr;
    buf->pystack = qn_state_ctx.thread.pystack_cur;
    buf->jump_callback_top = qn_state_ctx.thread.nlr_jump_callback_top;
    qn_state_ctx.thread.nlr_top = buf;
}

void nlr_pop(void) {
    qn_state_ctx.thread.nlr_top = qn_state_ctx.thread.nlr_top->prev;
}

void nlr_jump(void *val) {
    nlr_buf_t *top = qn_state_ctx.thread.nlr_top;
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    // Callbacks registered since the push belong to frames this jump abandons; run them innermost
    // first, each unlinked before it runs so that a callback which raises cannot run twice.
    nlr_jump_callback_node_t *node;
    while ((node = qn_state_ctx.thread.nlr_jump_callback_top) != nullptr && node != top->jump_callback_top) {
        qn_state_ctx.thread.nlr_jump_callback_top = node->prev;
        node->fun(node);
    }
    qn_state_ctx.thread.pystack_cur = top->pystack;
    qn_state_ctx.thread.nlr_top = top->prev;
    longjmp(top->jmpbuf, 1);
}

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun) {
    node->fun = fun;
    node->prev = qn_state_ctx.thread.nlr_jump_callback_top;
    qn_state_ctx.thread.nlr_jump_callback_top = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *node = qn_state_ctx.thread.nlr_jump_callback_top;
    qn_state_ctx.thread.nlr_jump_callback_top = node->prev;
    if (run_callback) {
        node->fun(node);
    }
}
