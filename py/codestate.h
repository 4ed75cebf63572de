// The frame of a running bytecode function (code state), its exception-stack entries, the interpreter
// entry point and generator resumption. Relies on py/objfun.h (bytecode function objects).
#pragma once
#include "py/objfun.h"

// One active try/finally/with block.
typedef struct _qn_exc_stack_t {
    const byte *handler;  // the except/finally block, or the cleanup of a with
    qn_obj_t *val_sp;     // value-stack top to restore on entry to the handler; bit 1 set: finally or with
    qn_obj_t prev_exc;    // the exception this handler is handling, or null
} qn_exc_stack_t;
static_assert(sizeof(qn_exc_stack_t) == 12, "exception-stack entry layout");

#define QN_EXC_STACK_FINALLY_FLAG ((uintptr_t)2)

// A frame: this header, then state[n_state], then n_exc_stack exception-stack entries, in one block.
// Local i is state[n_state - 1 - i]; the value stack grows up from state[0]. The header is kept small:
// with calls from bytecode run in one loop, the frame stack's size is what bounds recursion.
typedef struct _qn_code_state_t {
    qn_obj_fun_bc_t *fun_bc;
    const byte *ip;  // while an instruction runs, its opcode byte; after a yield, the next instruction
    uint16_t n_state;
    uint16_t exc_sp_idx;  // active exception-stack entries, saved at a yield and at a call the interpreter runs
    // Items on the value stack (its top is state[n_stack - 1]), saved at yields, returns, calls the interpreter
    // runs, FOR_ITER and YIELD_FROM.
    uint16_t n_stack;
    // A frame the interpreter pushed for a call from bytecode: how far (in 8-byte units) above its caller's
    // frame it lies, or 0 when the caller is the frame the interpreter was started on.
    uint16_t caller_distance;
    qn_obj_t state[];
} qn_code_state_t;
static_assert(sizeof(qn_code_state_t) == 16, "the frame header is 16 bytes");

static inline size_t qn_code_state_size(size_t n_state, size_t n_exc_stack) {
    return sizeof(qn_code_state_t) + n_state * sizeof(qn_obj_t) + n_exc_stack * sizeof(qn_exc_stack_t);
}
// The saved value-stack top: the top item, or one word below state[0] when empty (never dereferenced then).
static inline qn_obj_t *qn_code_state_sp(qn_code_state_t *cs) {
    return (qn_obj_t *)((uintptr_t)cs->state + ((uintptr_t)cs->n_stack - 1) * sizeof(qn_obj_t));
}
static inline void qn_code_state_save_sp(qn_code_state_t *cs, const qn_obj_t *sp) {
    cs->n_stack = (uint16_t)(sp + 1 - cs->state);
}
static inline qn_exc_stack_t *qn_code_state_exc_stack(qn_code_state_t *cs) {
    return (qn_exc_stack_t *)(cs->state + cs->n_state);
}

typedef enum {
    QN_VM_RETURN_NORMAL = 0,     // the return value is the frame's top item
    QN_VM_RETURN_YIELD = 1,      // the yielded value is the frame's top item
    QN_VM_RETURN_EXCEPTION = 2,  // the exception is state[0]
} qn_vm_return_kind_t;

// Runs the frame until it returns, yields or lets an exception escape. inject_exc: null, or an exception
// (class or instance) raised at ip on entry (passed on to the delegate when ip is at YIELD_FROM).
qn_vm_return_kind_t qn_execute_bytecode(qn_code_state_t *code_state, qn_obj_t inject_exc);

// Allocates a frame for fun on the Python stack and binds the call's arguments into it.
qn_code_state_t *qn_fun_bc_push_frame(qn_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const qn_obj_t *args);

// Binds a call's arguments into a frame whose fun_bc and n_state are set; sets ip, n_stack and exc_sp_idx.
void qn_setup_code_state(qn_code_state_t *code_state, size_t n_args, size_t n_kw, const qn_obj_t *args);

// Generators and coroutines: the whole frame lives in the object. pend_exc is None while suspended,
// null while running, or an exception to inject at the next resume (pend_throw).
typedef struct _qn_obj_gen_instance_t {
    qn_obj_base_t base;
    qn_obj_t pend_exc;
    qn_code_state_t code_state;
} qn_obj_gen_instance_t;

extern const qn_obj_type_t qn_type_gen_instance;
extern const qn_obj_type_t qn_type_coro_instance;

// Exactly one of send_value and throw_value is non-null.
qn_vm_return_kind_t qn_obj_gen_resume(qn_obj_t self_in, qn_obj_t send_value, qn_obj_t throw_value, qn_obj_t *ret_val);
// Resumes a generator, or delegates to any iterator or object with send/throw/close (yield from).
qn_vm_return_kind_t qn_resume(qn_obj_t self_in, qn_obj_t send_value, qn_obj_t throw_value, qn_obj_t *ret_val);
