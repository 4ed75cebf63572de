// Non-local return: the jump that carries every Python exception out of nested C++ frames.
// Built on setjmp/longjmp. longjmp skips destructors, so a frame that an exception can cross
// must hold no object with a non-trivial destructor (no std::string, std::vector, lock guards).
#pragma once
#include <setjmp.h>
#include "py/qnconfig.h"

typedef struct _nlr_buf_t nlr_buf_t;
struct _nlr_buf_t {
    nlr_buf_t *prev;  // the enclosing handler
    void *ret_val;    // the exception object (a qn_obj_t as pointer) given to nlr_jump
    byte *pystack;    // Python-stack top at the push; a jump here frees everything allocated since
    struct _nlr_jump_callback_node_t *jump_callback_top;  // unwind callbacks registered before the push
    jmp_buf jmpbuf;
};

// An unwind callback runs when an nlr_jump passes the frame that registered it.
typedef struct _nlr_jump_callback_node_t nlr_jump_callback_node_t;
typedef void (*nlr_jump_callback_fun_t)(void *ctx);
struct _nlr_jump_callback_node_t {
    nlr_jump_callback_node_t *prev;
    nlr_jump_callback_fun_t fun;
};

// Push a handler: returns 0 on the way in, non-zero when an exception arrives (then nlr.ret_val is set
// and the handler is already popped). Must be a macro so that setjmp runs in the caller's frame.
#define nlr_push(buf) (nlr_push_tail(buf), setjmp((buf)->jmpbuf))
void nlr_push_tail(nlr_buf_t *buf);
void nlr_pop(void);
QN_NORETURN void nlr_jump(void *val);

// Raised with no handler: the run loop resets into safe mode (does not return).
QN_NORETURN void nlr_jump_fail(void *val);

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun);
void nlr_pop_jump_callback(bool run_callback);
