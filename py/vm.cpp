// The bytecode interpreter: frames over the opcode table (a call of a bytecode function from bytecode pushes
// its frame and runs on in the same loop), try/finally/with blocks on each frame's exception stack,
// pending-event checks at jumps, method calls and returns. Relies on py/codestate.h, py/bc.h, py/runtime.h.
#include "py/bc.h"
#include "py/qnhost.h"
#include "py/codestate.h"
#include "py/methodcache.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/pystack.h"
#include "py/runtime.h"

// Operand decoding; every macro advances ip past what it reads.
#define DECODE_UINT                       \
    qn_uint_t unum = 0;                   \
    do {                                  \
        unum = (unum << 7) | (*ip & 0x7f); \
    } while (*ip++ & 0x80)
#define DECODE_ULABEL                                       \
    size_t ulab = *ip++;                                    \
    if (ulab & 0x80) {                                      \
        ulab = (ulab & 0x7f) | ((size_t)*ip++ << 7);        \
    }
#define DECODE_SLABEL                                                           \
    qn_int_t slab;                                                              \
    if (*ip & 0x80) {                                                           \
        slab = (qn_int_t)((*ip & 0x7f) | ((size_t)ip[1] << 7)) - QN_BC_LABEL_SIGNED_2_EXCESS; \
        ip += 2;                                                                \
    } else {                                                                    \
        slab = (qn_int_t)*ip++ - QN_BC_LABEL_SIGNED_1_EXCESS;                   \
    }
#define DECODE_QSTR                   \
    DECODE_UINT;                      \
    qstr qst = qstr_table[unum]

// The next instruction, from inside a handler: the same as its break, without the jump back to the loop.
#define DISPATCH()                    \
    do {                              \
        code_state->ip = ip;          \
        op = *ip++;                   \
        goto *dispatch_table[op];     \
    } while (0)

// After the loop moves into another frame (code_state): its module's names and globals, and its locals.
#define ENTER_FRAME_REGISTERS()                                      \
    do {                                                             \
        context = code_state->fun_bc->context;                       \
        qstr_table = context->constants.qstr_table;                  \
        qn_state_ctx.thread.dict_globals = context->module.globals;  \
        fastn = &code_state->state[code_state->n_state - 1];         \
    } while (0)

#define PUSH(val) (*++sp = (val))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(val) (*sp = (val))

#define ENTRY_IS_FINALLY(e) (((uintptr_t)(e)->val_sp & QN_EXC_STACK_FINALLY_FLAG) != 0)
// The frame's exception-stack base, recomputed where needed rather than held in a local across the
// handler's set-up (which a longjmp may clobber).
#define EXC_STACK (qn_code_state_exc_stack(code_state))
#define ENTRY_SP(e) ((qn_obj_t *)((uintptr_t)(e)->val_sp & ~(uintptr_t)3))

QN_NORETURN static void local_name_error(void) {
    qn_raise_msg(&qn_type_NameError, QN_ERROR_TEXT("local variable referenced before assignment"));
}

// Bytecode that breaks the interpreter's structural rules (only a malformed compiled file can).
QN_NORETURN static void malformed(void) {
    qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("malformed bytecode"));
}

// The exception being handled: the nearest entry, from e outward, that records one.
static qn_obj_t handled_exception(const qn_exc_stack_t *e, const qn_exc_stack_t *exc_stack) {
    for (; e >= exc_stack; --e) {
        // prev_exc is null while a try body runs and is filled in when its handler is entered. A
        // try nested inside an except block is therefore passed over, and the exception of the
        // enclosing handler is found.
        if (e->prev_exc != QN_OBJ_NULL) {
            return e->prev_exc;
        }
    }
    return QN_OBJ_NULL;
}

// One run of the interpreter in the chain of runs (a native call in between starts another), so that a
// bare `raise` in a function called from an except block finds the exception its caller handles. Its frames
// are base and the frames pushed for calls since, each holding its caller; the callers' exception-stack
// depths are saved in them, the current frame's is the interpreter's own variable.
typedef struct _qn_vm_frame_link_t {
    struct _qn_vm_frame_link_t *outer;
    qn_code_state_t *base;
    qn_code_state_t *volatile current;
    qn_exc_stack_t *volatile *exc_sp;
} qn_vm_frame_link_t;

// The frame that called a frame the interpreter pushed (or base itself).
static inline qn_code_state_t *caller_of(qn_code_state_t *frame, qn_code_state_t *base) {
    return frame->caller_distance == 0 ? base : (qn_code_state_t *)((byte *)frame - (size_t)frame->caller_distance * 8);
}

// The exception being handled by the innermost frame handling one, from the current frame outward.
static qn_obj_t reraise_target(const qn_vm_frame_link_t *link) {
    for (; link != nullptr; link = link->outer) {
        qn_code_state_t *frame = link->current;
        const qn_exc_stack_t *exc_sp = *link->exc_sp;
        for (;;) {
            qn_obj_t obj = handled_exception(exc_sp, qn_code_state_exc_stack(frame));
            if (obj != QN_OBJ_NULL) {
                return obj;
            }
            if (frame == link->base) {
                break;
            }
            frame = caller_of(frame, link->base);
            exc_sp = qn_code_state_exc_stack(frame) + frame->exc_sp_idx - 1;
        }
    }
    return QN_OBJ_NULL;
}

// The frame for a call of a bytecode function or of a closure over one, pushed on the Python stack with
// the arguments bound, or null for any other callable (which the call slot runs).
#define CLOSURE_FRAME_ARGS (8)
static qn_code_state_t *push_call_frame(qn_obj_t fun, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    if (!qn_obj_is_obj(fun) || fun == QN_OBJ_NULL) {
        return nullptr;
    }
    const qn_obj_type_t *type = ((const qn_obj_base_t *)QN_OBJ_TO_PTR(fun))->type;
    if (type == &qn_type_fun_bc) {
        return qn_fun_bc_push_frame((qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(fun), n_args, n_kw, args);
    }
    if (type != &qn_type_closure) {
        return nullptr;
    }
    // A closure passes its cells ahead of the arguments.
    const qn_obj_closure_t *closure = (const qn_obj_closure_t *)QN_OBJ_TO_PTR(fun);
    size_t n_words = closure->n_closed + n_args + 2 * n_kw;
    if (n_words > CLOSURE_FRAME_ARGS || !qn_obj_is_type(closure->fun, &qn_type_fun_bc)) {
        return nullptr;
    }
    qn_obj_t all[CLOSURE_FRAME_ARGS];
    for (size_t i = 0; i < closure->n_closed; i++) {
        all[i] = closure->closed[i];
    }
    for (size_t i = 0; i < n_args + 2 * n_kw; i++) {
        all[closure->n_closed + i] = args[i];
    }
    return qn_fun_bc_push_frame((qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(closure->fun), closure->n_closed + n_args, n_kw, all);
}

// The Python-stack top while a pushed frame runs: just past its block.
static byte *frame_end(qn_code_state_t *frame) {
    qn_bytecode_signature_t sig;
    const byte *p = frame->fun_bc->bytecode;
    qn_bytecode_decode_signature(&p, &sig);
    return (byte *)frame + qn_pystack_block_size(qn_code_state_size(frame->n_state, sig.n_exc_stack));
}

// Links the exception being handled to the new one. Reraising the same object must not link it to
// itself, or a walk along the context chain would not end.
static void set_context(qn_obj_t exc, qn_obj_t prev) {
    if (prev != QN_OBJ_NULL && prev != exc) {
        qn_obj_exception_get_native(exc)->context = (qn_obj_exception_t *)QN_OBJ_TO_PTR(prev);
    }
}

// Leaving a finally that is running: drop its marker (None, an exception, or a small int with the
// destination or return value under it) and keep TOS.
static qn_obj_t *cancel_active_finally(qn_obj_t *sp) {
    // The stack is (value, marker, TOS). For a return or jump in progress, both the marker and the
    // value below it are dropped, so TOS moves down two slots; a None or exception marker has
    // nothing below it and costs one. The new jump or return replaces whatever the finally was
    // going to resume.
    if (qn_obj_is_small_int(sp[-1])) {
        sp[-2] = sp[0];
        return sp - 2;
    }
    if (sp[-1] != qn_const_none && !qn_obj_is_exception_instance(sp[-1])) {
        malformed();
    }
    sp[-1] = sp[0];
    return sp - 1;
}

// The four-slot iterator below sp (sp at its last slot).
static inline qn_obj_t stack_iterator(qn_obj_t *slots) {
    // QN_BC_GET_ITER_STACK leaves one of two layouts. A null first slot means the iterator lives
    // elsewhere and is referenced from the second slot; otherwise the iterator object itself
    // occupies the slots, beginning with its type pointer.
    return slots[0] == QN_OBJ_NULL ? slots[1] : QN_OBJ_FROM_PTR(slots);
}

static void add_traceback(qn_code_state_t *code_state, qn_obj_t exc) {
    const qn_obj_fun_bc_t *fun = code_state->fun_bc;
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(fun->bytecode, &prelude);
    const qstr_short_t *qstr_table = fun->context->constants.qstr_table;
    // code_state->ip still points at the opcode that raised, because the dispatch loop saves it
    // before decoding. Its distance from the first opcode is what the line table is searched with.
    size_t offset = (size_t)(code_state->ip - prelude.opcodes);
    size_t line = qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, offset);
    qn_obj_exception_add_traceback(exc, qstr_table[0], line, qstr_table[prelude.qstr_block_name_idx]);
}

// An instance of a Python class served by the generic instance attributes (its class has no special
// accessors when setting), or null: the object the attribute instructions may answer from the members.
static inline qn_obj_instance_t *plain_instance(qn_obj_t o, qn_uint_t refused_flags) {
    if (!qn_obj_is_obj(o) || o == QN_OBJ_NULL) {
        return nullptr;
    }
    const qn_obj_type_t *type = ((const qn_obj_base_t *)QN_OBJ_TO_PTR(o))->type;
    // One masked compare proves two things: the user-class flag is set, and none of the refused
    // flags is. A class whose attr slot is something other than qn_obj_instance_attr is turned
    // away too, since its members may not be the first place to look.
    if ((type->flags & (QN_TYPE_FLAG_USER_CLASS | refused_flags)) != QN_TYPE_FLAG_USER_CLASS ||
        !QN_OBJ_TYPE_HAS_SLOT(type, attr) || QN_OBJ_TYPE_GET_SLOT(type, attr) != qn_obj_instance_attr) {
        return nullptr;
    }
    return (qn_obj_instance_t *)QN_OBJ_TO_PTR(o);
}

// obj[index] for an exact list or tuple and a small-int index inside it, or null: the commonest
// subscription answered without the type's slot (anything else, errors included, takes the slot).
static inline qn_obj_t sequence_item_fast(qn_obj_t obj, qn_obj_t index) {
    if (!qn_obj_is_small_int(index) || !qn_obj_is_obj(obj) || obj == QN_OBJ_NULL) {
        return QN_OBJ_NULL;
    }
    const qn_obj_type_t *type = ((const qn_obj_base_t *)QN_OBJ_TO_PTR(obj))->type;
    size_t len;
    const qn_obj_t *items;
    // The test is for the exact type. A subclass may define its own subscription, so it must go
    // through the slot.
    if (type == &qn_type_list) {
        const qn_obj_list_t *list = (const qn_obj_list_t *)QN_OBJ_TO_PTR(obj);
        len = list->len;
        items = list->items;
    } else if (type == &qn_type_tuple) {
        const qn_obj_tuple_t *tuple = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(obj);
        len = tuple->len;
        items = tuple->items;
    } else {
        return QN_OBJ_NULL;
    }
    qn_int_t i = QN_OBJ_SMALL_INT_VALUE(index);
    // With length 5, index -2 becomes 3 and is answered here. Index -6 becomes -1, fails the range
    // test and returns null, which leaves the error to the general path.
    if (i < 0) {
        i += (qn_int_t)len;
    }
    return i >= 0 && (size_t)i < len ? items[i] : QN_OBJ_NULL;
}

QN_NORETURN static void yield_in_call(void) {
    qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("yield from a function frame"));
}

// A block set-up that would overrun the frame's exception stack (only malformed bytecode can) stops.
static void check_exc_stack_room(const qn_code_state_t *code_state, const qn_exc_stack_t *exc_sp) {
    qn_bytecode_signature_t sig;
    const byte *p = code_state->fun_bc->bytecode;
    qn_bytecode_decode_signature(&p, &sig);
    const qn_exc_stack_t *exc_stack = (const qn_exc_stack_t *)(code_state->state + code_state->n_state);
    if (exc_sp + 1 >= exc_stack + sig.n_exc_stack) {
        malformed();
    }
}

#define PENDING_CHECK()                                                      \
    do {                                                                     \
        qn_host_background_work();                                           \
        if (qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL) {       \
            qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);   \
        }                                                                    \
    } while (0)

qn_vm_return_kind_t qn_execute_bytecode(qn_code_state_t *base, qn_obj_t inject_exc_in) {
    // Locals that change after the handler is armed and are read once an exception arrives are volatile
    // (a longjmp does not restore registers), or live in the frame link, whose address is published.
    volatile qn_obj_t inject_exc = inject_exc_in;
    qn_exc_stack_t *volatile exc_sp = qn_code_state_exc_stack(base) + base->exc_sp_idx - 1;
    // The Python-stack top while base runs; frames pushed for calls go above it.
    byte *const pystack_base = qn_state_ctx.thread.pystack_cur;
    // Every return below unlinks the run again.
    qn_vm_frame_link_t frame_link = {qn_state_ctx.thread.vm_frames, base, base, &exc_sp};
    qn_state_ctx.thread.vm_frames = &frame_link;

#include "py/vm_dispatch_table.h"

outer_dispatch_loop:
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // The current frame's registers, reloaded whenever the loop enters or leaves a frame.
        qn_code_state_t *code_state = frame_link.current;
        qn_obj_t *fastn = &code_state->state[code_state->n_state - 1];
        const qn_module_context_t *context = code_state->fun_bc->context;
        const qstr_short_t *qstr_table = context->constants.qstr_table;
        const byte *ip = code_state->ip;
        qn_obj_t *sp = qn_code_state_sp(code_state);
        qn_code_state_t *callee;
        qn_uint_t unwind_count;
        if (inject_exc != QN_OBJ_NULL && *ip != QN_BC_YIELD_FROM) {
            qn_obj_t exc = inject_exc;
            inject_exc = QN_OBJ_NULL;
            nlr_jump(QN_OBJ_TO_PTR(qn_make_raise_obj(exc)));
        }

        for (;;) {
        dispatch_loop:
            code_state->ip = ip;
            byte op = *ip++;
            // Straight to the instruction's label; the switch is only the frame around the handlers, and a
            // handler's break comes back here.
            goto *dispatch_table[op];
            switch (op) {
                case QN_BC_LOAD_CONST_FALSE: op_LOAD_CONST_FALSE:
                    PUSH(qn_const_false);
                    break;
                case QN_BC_LOAD_CONST_NONE: op_LOAD_CONST_NONE:
                    PUSH(qn_const_none);
                    break;
                case QN_BC_LOAD_CONST_TRUE: op_LOAD_CONST_TRUE:
                    PUSH(qn_const_true);
                    break;
                case QN_BC_LOAD_CONST_SMALL_INT: op_LOAD_CONST_SMALL_INT: {
                    qn_uint_t num = (*ip & 0x40) ? (qn_uint_t)-1 : 0;
                    do {
                        num = (num << 7) | (*ip & 0x7f);
                    } while (*ip++ & 0x80);
                    PUSH(QN_OBJ_NEW_SMALL_INT((qn_int_t)num));
                    break;
                }
                case QN_BC_LOAD_CONST_STRING: op_LOAD_CONST_STRING: {
                    DECODE_QSTR;
                    PUSH(QN_OBJ_NEW_QSTR(qst));
                    break;
                }
                case QN_BC_LOAD_CONST_OBJ: op_LOAD_CONST_OBJ: {
                    DECODE_UINT;
                    PUSH(context->constants.obj_table[unum]);
                    break;
                }
                case QN_BC_LOAD_NULL: op_LOAD_NULL:
                    PUSH(QN_OBJ_NULL);
                    break;
                case QN_BC_LOAD_FAST_N: op_LOAD_FAST_N: {
                    DECODE_UINT;
                    qn_obj_t obj = fastn[-(qn_int_t)unum];
                    if (obj == QN_OBJ_NULL) {
                        local_name_error();
                    }
                    PUSH(obj);
                    break;
                }
                case QN_BC_LOAD_DEREF: op_LOAD_DEREF: {
                    DECODE_UINT;
                    qn_obj_t obj = qn_obj_cell_get(fastn[-(qn_int_t)unum]);
                    if (obj == QN_OBJ_NULL) {
                        local_name_error();
                    }
                    PUSH(obj);
                    break;
                }
                case QN_BC_LOAD_NAME: op_LOAD_NAME: {
                    DECODE_QSTR;
                    PUSH(qn_load_name(qst));
                    break;
                }
                case QN_BC_LOAD_GLOBAL: op_LOAD_GLOBAL: {
                    DECODE_QSTR;
                    PUSH(qn_load_global(qst));
                    DISPATCH();
                }
                case QN_BC_LOAD_ATTR: op_LOAD_ATTR: {
                    DECODE_QSTR;
                    // The instance's own members first, where the general lookup would start too
                    // (__class__ is the one name answered before them).
                    qn_obj_instance_t *inst = qst != QN_QSTR___class__ ? plain_instance(TOP(), 0) : nullptr;
                    if (inst != nullptr) {
                        qn_map_elem_t *elem = qn_map_lookup(&inst->members, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
                        if (elem != nullptr) {
                            SET_TOP(elem->value);
                            break;
                        }
                    }
                    SET_TOP(qn_load_attr(TOP(), qst));
                    break;
                }
                case QN_BC_LOAD_METHOD: op_LOAD_METHOD: {
                    DECODE_QSTR;
                    // On an instance of a Python class: its own members, then the method cache, then the
                    // full lookup, whose answer may fill the cache (the two names the general lookup answers
                    // before the members go the general way). Special accessors change what a lookup does
                    // with properties and descriptors, which are never cached, not with functions.
                    qn_obj_instance_t *inst =
                        qst != QN_QSTR___class__ && qst != QN_QSTR___next__ ? plain_instance(TOP(), 0) : nullptr;
                    if (inst != nullptr) {
                        qn_map_elem_t *elem = qn_map_lookup(&inst->members, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP);
                        if (elem != nullptr) {
                            sp[0] = elem->value;
                            sp[1] = QN_OBJ_NULL;
                            sp += 1;
                            break;
                        }
                        qn_obj_t fun = qn_method_cache_get(inst->base.type, qst);
                        if (fun != QN_OBJ_NULL) {
                            sp[1] = sp[0];
                            sp[0] = fun;
                            sp += 1;
                            break;
                        }
                        qn_load_method(*sp, qst, sp);
                        if (sp[1] == QN_OBJ_FROM_PTR(inst)) {
                            qn_method_cache_put(inst->base.type, qst, sp[0]);
                        }
                        sp += 1;
                        break;
                    }
                    qn_load_method(*sp, qst, sp);
                    sp += 1;
                    break;
                }
                case QN_BC_LOAD_SUPER_METHOD: op_LOAD_SUPER_METHOD: {
                    DECODE_QSTR;
                    sp -= 1;
                    qn_load_super_method(qst, sp - 1);
                    break;
                }
                case QN_BC_LOAD_BUILD_CLASS: op_LOAD_BUILD_CLASS:
                    PUSH(qn_load_build_class());
                    break;
                case QN_BC_LOAD_SUBSCR: op_LOAD_SUBSCR: {
                    qn_obj_t index = POP();
                    qn_obj_t item = sequence_item_fast(TOP(), index);
                    SET_TOP(item != QN_OBJ_NULL ? item : qn_obj_subscr(TOP(), index, QN_OBJ_SENTINEL));
                    break;
                }
                case QN_BC_STORE_FAST_N: op_STORE_FAST_N: {
                    DECODE_UINT;
                    fastn[-(qn_int_t)unum] = POP();
                    break;
                }
                case QN_BC_STORE_DEREF: op_STORE_DEREF: {
                    DECODE_UINT;
                    qn_obj_cell_set(fastn[-(qn_int_t)unum], POP());
                    break;
                }
                case QN_BC_STORE_NAME: op_STORE_NAME: {
                    DECODE_QSTR;
                    qn_store_name(qst, POP());
                    break;
                }
                case QN_BC_STORE_GLOBAL: op_STORE_GLOBAL: {
                    DECODE_QSTR;
                    qn_store_global(qst, POP());
                    break;
                }
                case QN_BC_STORE_ATTR: op_STORE_ATTR: {
                    DECODE_QSTR;
                    // Without special accessors a store goes straight into the members (a null value
                    // is a delete, which goes the general way).
                    qn_obj_instance_t *inst =
                        sp[-1] != QN_OBJ_NULL ? plain_instance(sp[0], QN_TYPE_FLAG_SPECIAL_ACCESSORS) : nullptr;
                    if (inst != nullptr) {
                        qn_map_lookup(&inst->members, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = sp[-1];
                    } else {
                        qn_store_attr(sp[0], qst, sp[-1]);
                    }
                    sp -= 2;
                    break;
                }
                case QN_BC_STORE_SUBSCR: op_STORE_SUBSCR: {
                    // An exact list with a small-int index inside it takes the value in place (a null
                    // value is a delete, which goes the general way).
                    qn_obj_t obj = sp[-1], index = sp[0];
                    if (sp[-2] != QN_OBJ_NULL && qn_obj_is_small_int(index) && qn_obj_is_type(obj, &qn_type_list)) {
                        qn_obj_list_t *list = (qn_obj_list_t *)QN_OBJ_TO_PTR(obj);
                        qn_int_t i = QN_OBJ_SMALL_INT_VALUE(index);
                        if (i < 0) {
                            i += (qn_int_t)list->len;
                        }
                        if (i >= 0 && (size_t)i < list->len) {
                            list->items[i] = sp[-2];
                            sp -= 3;
                            break;
                        }
                    }
                    qn_obj_subscr(obj, index, sp[-2]);
                    sp -= 3;
                    break;
                }
                case QN_BC_DELETE_FAST: op_DELETE_FAST: {
                    DECODE_UINT;
                    if (fastn[-(qn_int_t)unum] == QN_OBJ_NULL) {
                        local_name_error();
                    }
                    fastn[-(qn_int_t)unum] = QN_OBJ_NULL;
                    break;
                }
                case QN_BC_DELETE_DEREF: op_DELETE_DEREF: {
                    DECODE_UINT;
                    qn_obj_t cell = fastn[-(qn_int_t)unum];
                    if (qn_obj_cell_get(cell) == QN_OBJ_NULL) {
                        local_name_error();
                    }
                    qn_obj_cell_set(cell, QN_OBJ_NULL);
                    break;
                }
                case QN_BC_DELETE_NAME: op_DELETE_NAME: {
                    DECODE_QSTR;
                    qn_delete_name(qst);
                    break;
                }
                case QN_BC_DELETE_GLOBAL: op_DELETE_GLOBAL: {
                    DECODE_QSTR;
                    qn_delete_global(qst);
                    break;
                }

                case QN_BC_DUP_TOP: op_DUP_TOP:
                    sp[1] = sp[0];
                    sp += 1;
                    break;
                case QN_BC_DUP_TOP_TWO: op_DUP_TOP_TWO:
                    sp[1] = sp[-1];
                    sp[2] = sp[0];
                    sp += 2;
                    break;
                case QN_BC_POP_TOP: op_POP_TOP:
                    sp -= 1;
                    break;
                case QN_BC_ROT_TWO: op_ROT_TWO: {
                    qn_obj_t top = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = top;
                    break;
                }
                case QN_BC_ROT_THREE: op_ROT_THREE: {
                    qn_obj_t top = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = sp[-2];
                    sp[-2] = top;
                    break;
                }

                case QN_BC_JUMP: op_JUMP: {
                    DECODE_SLABEL;
                    ip += slab;
                    PENDING_CHECK();
                    break;
                }
                case QN_BC_POP_JUMP_IF_TRUE: op_POP_JUMP_IF_TRUE: {
                    DECODE_SLABEL;
                    if (qn_obj_is_true_fast(POP())) {
                        ip += slab;
                    }
                    PENDING_CHECK();
                    break;
                }
                case QN_BC_POP_JUMP_IF_FALSE: op_POP_JUMP_IF_FALSE: {
                    DECODE_SLABEL;
                    if (!qn_obj_is_true_fast(POP())) {
                        ip += slab;
                    }
                    PENDING_CHECK();
                    break;
                }
                case QN_BC_JUMP_IF_TRUE_OR_POP: op_JUMP_IF_TRUE_OR_POP: {
                    DECODE_ULABEL;
                    if (qn_obj_is_true_fast(TOP())) {
                        ip += ulab;
                    } else {
                        sp -= 1;
                    }
                    PENDING_CHECK();
                    break;
                }
                case QN_BC_JUMP_IF_FALSE_OR_POP: op_JUMP_IF_FALSE_OR_POP: {
                    DECODE_ULABEL;
                    if (qn_obj_is_true_fast(TOP())) {
                        sp -= 1;
                    } else {
                        ip += ulab;
                    }
                    PENDING_CHECK();
                    break;
                }

                case QN_BC_BUILD_TUPLE: op_BUILD_TUPLE: {
                    DECODE_UINT;
                    sp -= (qn_int_t)unum - 1;
                    SET_TOP(qn_obj_new_tuple(unum, sp));
                    break;
                }
                case QN_BC_BUILD_LIST: op_BUILD_LIST: {
                    DECODE_UINT;
                    sp -= (qn_int_t)unum - 1;
                    SET_TOP(qn_obj_new_list(unum, sp));
                    break;
                }
                case QN_BC_BUILD_MAP: op_BUILD_MAP: {
                    DECODE_UINT;
                    PUSH(qn_obj_new_dict(unum));
                    break;
                }
                case QN_BC_STORE_MAP: op_STORE_MAP:
                    sp -= 2;
                    qn_obj_dict_store(sp[0], sp[2], sp[1]);
                    break;
                case QN_BC_BUILD_SET: op_BUILD_SET: {
                    DECODE_UINT;
                    sp -= (qn_int_t)unum - 1;
                    SET_TOP(qn_obj_new_set(unum, sp));
                    break;
                }
                case QN_BC_BUILD_SLICE: op_BUILD_SLICE: {
                    DECODE_UINT;
                    qn_obj_t step = qn_const_none;
                    if (unum == 3) {
                        step = POP();
                    }
                    qn_obj_t stop = POP();
                    qn_obj_t start = TOP();
                    if ((*ip == QN_BC_LOAD_SUBSCR || *ip == QN_BC_STORE_SUBSCR) &&
                        (qn_obj_get_type(sp[-1])->flags & QN_TYPE_FLAG_STACK_SLICE)) {
                        // The subscription takes the slice at once, so it need not outlive this frame.
                        qn_obj_slice_t slice = {{&qn_type_slice}, start, stop, step};
                        if (*ip++ == QN_BC_LOAD_SUBSCR) {
                            sp -= 1;
                            SET_TOP(qn_obj_subscr(TOP(), QN_OBJ_FROM_PTR(&slice), QN_OBJ_SENTINEL));
                        } else {
                            qn_obj_subscr(sp[-1], QN_OBJ_FROM_PTR(&slice), sp[-2]);
                            sp -= 3;
                        }
                    } else {
                        SET_TOP(qn_obj_new_slice(start, stop, step));
                    }
                    break;
                }
                case QN_BC_STORE_COMP: op_STORE_COMP: {
                    DECODE_UINT;
                    qn_obj_t target = sp[-(qn_int_t)(unum >> 2)];
                    switch (unum & 3) {
                        case 0:
                            qn_obj_list_append(target, sp[0]);
                            sp -= 1;
                            break;
                        case 1:
                            qn_obj_dict_store(target, sp[0], sp[-1]);
                            sp -= 2;
                            break;
                        case 2:
                            qn_obj_set_store(target, sp[0]);
                            sp -= 1;
                            break;
                        default:
                            malformed();
                    }
                    break;
                }
                case QN_BC_UNPACK_SEQUENCE: op_UNPACK_SEQUENCE: {
                    DECODE_UINT;
                    qn_obj_t seq = POP();
                    qn_unpack_sequence(seq, unum, sp + 1);
                    sp += unum;
                    break;
                }
                case QN_BC_UNPACK_EX: op_UNPACK_EX: {
                    DECODE_UINT;
                    qn_obj_t seq = POP();
                    qn_unpack_ex(seq, unum, sp + 1);
                    sp += (unum & 0xff) + ((unum >> 8) & 0xff) + 1;
                    break;
                }

                case QN_BC_MAKE_FUNCTION: op_MAKE_FUNCTION: {
                    DECODE_UINT;
                    PUSH(qn_make_function_from_proto_fun(code_state->fun_bc->child_table[unum], context, nullptr));
                    break;
                }
                case QN_BC_MAKE_FUNCTION_DEFARGS: op_MAKE_FUNCTION_DEFARGS: {
                    DECODE_UINT;
                    sp -= 1;
                    qn_obj_t def_args[2] = {sp[0] == qn_const_none ? QN_OBJ_NULL : sp[0],
                                            sp[1] == qn_const_none ? QN_OBJ_NULL : sp[1]};
                    SET_TOP(qn_make_function_from_proto_fun(code_state->fun_bc->child_table[unum], context, def_args));
                    break;
                }
                case QN_BC_MAKE_CLOSURE: op_MAKE_CLOSURE: {
                    DECODE_UINT;
                    size_t n_closed = *ip++;
                    sp -= (qn_int_t)n_closed - 1;
                    SET_TOP(qn_make_closure_from_proto_fun(code_state->fun_bc->child_table[unum], context, n_closed, sp));
                    break;
                }
                case QN_BC_MAKE_CLOSURE_DEFARGS: op_MAKE_CLOSURE_DEFARGS: {
                    DECODE_UINT;
                    size_t n_closed = *ip++;
                    sp -= n_closed + 1;
                    for (int i = 0; i < 2; i++) {
                        if (sp[i] == qn_const_none) {
                            sp[i] = QN_OBJ_NULL;
                        }
                    }
                    SET_TOP(qn_make_closure_from_proto_fun(code_state->fun_bc->child_table[unum], context,
                                                           n_closed | QN_CLOSURE_HAS_DEFARGS, sp));
                    break;
                }
                case QN_BC_CALL_FUNCTION: op_CALL_FUNCTION: {
                    DECODE_UINT;
                    size_t n_pos = unum & 0xff;
                    size_t n_kw = (unum >> 8) & 0xff;
                    sp -= n_pos + 2 * n_kw;
                    callee = push_call_frame(*sp, n_pos, n_kw, sp + 1);
                    if (callee != nullptr) {
                        goto enter_frame;
                    }
                    SET_TOP(qn_call_function_n_kw(*sp, n_pos, n_kw, sp + 1));
                    break;
                }
                case QN_BC_CALL_FUNCTION_VAR_KW: op_CALL_FUNCTION_VAR_KW: {
                    DECODE_UINT;
                    sp -= (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 1;
                    SET_TOP(qn_call_method_n_kw_var(false, unum, sp));
                    break;
                }
                case QN_BC_CALL_METHOD: op_CALL_METHOD: {
                    DECODE_UINT;
                    size_t n_pos = unum & 0xff;
                    size_t n_kw = (unum >> 8) & 0xff;
                    sp -= n_pos + 2 * n_kw + 1;
                    callee = sp[1] == QN_OBJ_NULL ? push_call_frame(sp[0], n_pos, n_kw, sp + 2)
                                                  : push_call_frame(sp[0], n_pos + 1, n_kw, sp + 1);
                    if (callee != nullptr) {
                        goto enter_frame;
                    }
                    SET_TOP(qn_call_method_n_kw(n_pos, n_kw, sp));
                    PENDING_CHECK();
                    break;
                }
                enter_frame:
                    // The caller waits on its call instruction with the callable's slot on top, which
                    // takes the result; nothing between here and the callee's first instruction raises.
                    qn_code_state_save_sp(code_state, sp);
                    code_state->exc_sp_idx = (uint16_t)(exc_sp - EXC_STACK + 1);
                    if (code_state == base) {
                        callee->caller_distance = 0;
                    } else {
                        // Frames are 8-byte aligned; one further away than the link reaches cannot be
                        // built on a board-sized stack, so it counts as running out of depth.
                        size_t distance = (size_t)((byte *)callee - (byte *)code_state) / 8;
                        if (distance > UINT16_MAX) {
                            qn_raise_recursion_depth();
                        }
                        callee->caller_distance = (uint16_t)distance;
                    }
                    code_state = callee;
                    frame_link.current = code_state;
                    exc_sp = EXC_STACK - 1;
                    ENTER_FRAME_REGISTERS();
                    ip = code_state->ip;
                    sp = qn_code_state_sp(code_state);
                    break;
                case QN_BC_CALL_METHOD_VAR_KW: op_CALL_METHOD_VAR_KW: {
                    DECODE_UINT;
                    sp -= (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 2;
                    if (sp[1] == QN_OBJ_NULL) {
                        // No self: move the function into the empty slot so the block starts there.
                        sp[1] = sp[0];
                        SET_TOP(qn_call_method_n_kw_var(false, unum, sp + 1));
                    } else {
                        SET_TOP(qn_call_method_n_kw_var(true, unum, sp));
                    }
                    break;
                }

                case QN_BC_IMPORT_NAME: op_IMPORT_NAME: {
                    DECODE_QSTR;
                    qn_obj_t fromlist = POP();
                    SET_TOP(qn_import_name(qst, fromlist, TOP()));
                    break;
                }
                case QN_BC_IMPORT_FROM: op_IMPORT_FROM: {
                    DECODE_QSTR;
                    qn_obj_t obj = qn_import_from(TOP(), qst);
                    PUSH(obj);
                    break;
                }
                case QN_BC_IMPORT_STAR: op_IMPORT_STAR:
                    qn_import_all(POP());
                    break;

                case QN_BC_GET_ITER: op_GET_ITER:
                    SET_TOP(qn_getiter(TOP(), nullptr));
                    break;
                case QN_BC_GET_ITER_STACK: op_GET_ITER_STACK: {
                    qn_obj_t obj = TOP();
                    qn_obj_iter_buf_t *iter_buf = (qn_obj_iter_buf_t *)sp;
                    sp += 3;
                    qn_obj_t iter = qn_getiter(obj, iter_buf);
                    if (iter != QN_OBJ_FROM_PTR(iter_buf)) {
                        sp[-3] = QN_OBJ_NULL;
                        sp[-2] = iter;
                    }
                    break;
                }
                case QN_BC_FOR_ITER: op_FOR_ITER: {
                    DECODE_ULABEL;
                    qn_code_state_save_sp(code_state, sp);
                    qn_obj_t value = qn_iternext_allow_raise(stack_iterator(sp - 3));
                    if (value == QN_OBJ_NULL) {
                        sp -= 4;
                        ip += ulab;
                    } else {
                        PUSH(value);
                    }
                    break;
                }

                case QN_BC_SETUP_WITH: op_SETUP_WITH: {
                    DECODE_ULABEL;
                    check_exc_stack_room(code_state, exc_sp);
                    qn_obj_t obj = TOP();
                    qn_load_method(obj, QN_QSTR___exit__, sp);
                    // __enter__ is called from here: the value stack has room for only two more slots.
                    qn_obj_t enter[2];
                    qn_load_method(obj, QN_QSTR___enter__, enter);
                    qn_obj_t result = qn_call_method_n_kw(0, 0, enter);
                    qn_exc_stack_t *e = exc_sp + 1;
                    e->handler = ip + ulab;
                    e->val_sp = (qn_obj_t *)((uintptr_t)(sp + 1) | QN_EXC_STACK_FINALLY_FLAG);
                    e->prev_exc = QN_OBJ_NULL;
                    exc_sp = e;
                    sp += 2;
                    SET_TOP(result);
                    break;
                }
                case QN_BC_WITH_CLEANUP: op_WITH_CLEANUP: {
                    qn_obj_t x = TOP();
                    if (x == qn_const_none) {
                        // (exit, self, None): exit(None, None, None), leaving None.
                        sp[1] = qn_const_none;
                        sp[2] = qn_const_none;
                        qn_call_method_n_kw(3, 0, sp - 2);
                        sp -= 2;
                        SET_TOP(qn_const_none);
                    } else if (qn_obj_is_small_int(x)) {
                        // (exit, self, value, marker) -> (value, marker) after exit(None, None, None).
                        qn_obj_t value = sp[-1];
                        sp[-1] = qn_const_none;
                        sp[0] = qn_const_none;
                        sp[1] = qn_const_none;
                        qn_call_method_n_kw(3, 0, sp - 3);
                        sp[-3] = value;
                        sp[-2] = x;
                        sp -= 2;
                    } else if (qn_obj_is_exception_instance(x)) {
                        // (exit, self, exc): a true result from exit(type, exc, None) swallows it.
                        sp[0] = QN_OBJ_FROM_PTR(qn_obj_get_type(x));
                        sp[1] = x;
                        sp[2] = qn_const_none;
                        qn_obj_t ret = qn_call_method_n_kw(3, 0, sp - 2);
                        sp -= 2;
                        SET_TOP(qn_obj_is_true(ret) ? qn_const_none : x);
                    } else {
                        malformed();
                    }
                    break;
                }
                case QN_BC_SETUP_EXCEPT: op_SETUP_EXCEPT:
                case QN_BC_SETUP_FINALLY: op_SETUP_FINALLY: {
                    DECODE_ULABEL;
                    check_exc_stack_room(code_state, exc_sp);
                    qn_exc_stack_t *e = exc_sp + 1;
                    e->handler = ip + ulab;
                    e->val_sp = (qn_obj_t *)((uintptr_t)sp | (op == QN_BC_SETUP_FINALLY ? QN_EXC_STACK_FINALLY_FLAG : 0));
                    e->prev_exc = QN_OBJ_NULL;
                    exc_sp = e;
                    break;
                }
                case QN_BC_END_FINALLY: op_END_FINALLY: {
                    if (exc_sp < EXC_STACK) {
                        malformed();
                    }
                    exc_sp = exc_sp - 1;
                    qn_obj_t top = TOP();
                    if (top == qn_const_none) {
                        sp -= 1;
                    } else if (qn_obj_is_small_int(top)) {
                        sp -= 1;
                        qn_int_t cause = QN_OBJ_SMALL_INT_VALUE(top);
                        if (cause < 0) {
                            goto unwind_return;
                        }
                        unwind_count = (qn_uint_t)cause;
                        goto unwind_jump;
                    } else if (qn_obj_is_exception_instance(top)) {
                        nlr_jump(QN_OBJ_TO_PTR(top));
                    } else {
                        malformed();
                    }
                    break;
                }
                case QN_BC_POP_EXCEPT_JUMP: op_POP_EXCEPT_JUMP: {
                    DECODE_ULABEL;
                    if (exc_sp < EXC_STACK) {
                        malformed();
                    }
                    exc_sp = exc_sp - 1;
                    ip += ulab;
                    PENDING_CHECK();
                    break;
                }
                case QN_BC_UNWIND_JUMP: op_UNWIND_JUMP: {
                    DECODE_SLABEL;
                    // The label counts from the byte after it, which holds the block count.
                    PUSH((qn_obj_t)(ip + slab));
                    unwind_count = *ip;
                    goto unwind_jump;
                }
                unwind_jump:
                    // unwind_count: blocks still to leave (low 7 bits), bit 7 set when a for iterator sits
                    // under the destination, which is TOS.
                    while ((unwind_count & 0x7f) > 0) {
                        unwind_count -= 1;
                        if (exc_sp < EXC_STACK) {
                            malformed();
                        }
                        if (ENTRY_IS_FINALLY(exc_sp)) {
                            if (exc_sp->handler > code_state->ip) {
                                // Run this finally first; its END_FINALLY resumes the jump.
                                PUSH(QN_OBJ_NEW_SMALL_INT(unwind_count));
                                ip = exc_sp->handler;
                                goto dispatch_loop;
                            }
                            sp = cancel_active_finally(sp);
                        }
                        exc_sp = exc_sp - 1;
                    }
                    ip = (const byte *)POP();
                    if (unwind_count & 0x80) {
                        sp -= 4;
                    }
                    PENDING_CHECK();
                    break;

                case QN_BC_RAISE_LAST: op_RAISE_LAST: {
                    qn_obj_t obj = reraise_target(&frame_link);
                    if (obj == QN_OBJ_NULL) {
                        obj = qn_obj_new_exception_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("no active exception to reraise"));
                    }
                    nlr_jump(QN_OBJ_TO_PTR(obj));
                }
                case QN_BC_RAISE_OBJ: op_RAISE_OBJ: {
                    qn_obj_t obj = qn_make_raise_obj(TOP());
                    set_context(obj, handled_exception(exc_sp, EXC_STACK));
                    nlr_jump(QN_OBJ_TO_PTR(obj));
                }
                case QN_BC_RAISE_FROM: op_RAISE_FROM: {
                    qn_obj_t cause = POP();
                    if (qn_obj_is_exception_type(cause)) {
                        cause = qn_call_function_0(cause);  // `from SomeError` names an instance of it
                    }
                    qn_obj_t obj = qn_make_raise_obj(TOP());
                    set_context(obj, handled_exception(exc_sp, EXC_STACK));
                    qn_store_attr(obj, QN_QSTR___cause__, cause);
                    nlr_jump(QN_OBJ_TO_PTR(obj));
                }

                case QN_BC_RETURN_VALUE: op_RETURN_VALUE:
                unwind_return:
                    while (exc_sp >= EXC_STACK) {
                        if (ENTRY_IS_FINALLY(exc_sp)) {
                            if (exc_sp->handler > code_state->ip) {
                                // Run the finally with (return value, -1) just above its saved stack top;
                                // its END_FINALLY resumes the return.
                                qn_obj_t *finally_sp = ENTRY_SP(exc_sp);
                                finally_sp[1] = sp[0];
                                sp = &finally_sp[2];
                                SET_TOP(QN_OBJ_NEW_SMALL_INT(-1));
                                ip = exc_sp->handler;
                                goto dispatch_loop;
                            }
                            sp = cancel_active_finally(sp);
                        }
                        exc_sp = exc_sp - 1;
                    }
                    if (code_state != base) {
                        // Back into the caller, whose call instruction takes the value and ends.
                        qn_obj_t value = *sp;
                        qn_code_state_t *caller = caller_of(code_state, base);
                        qn_pystack_free(code_state);
                        code_state = caller;
                        frame_link.current = code_state;
                        exc_sp = EXC_STACK + code_state->exc_sp_idx - 1;
                        ENTER_FRAME_REGISTERS();
                        sp = qn_code_state_sp(code_state);
                        SET_TOP(value);
                        ip = code_state->ip;
                        bool method_call = *ip++ == QN_BC_CALL_METHOD;
                        while (*ip++ & 0x80) {
                        }
                        if (method_call) {
                            PENDING_CHECK();
                        } else {
                            qn_host_background_work();
                        }
                        break;
                    }
                    nlr_pop();
                    qn_code_state_save_sp(code_state, sp);
                    qn_host_background_work();
                    qn_state_ctx.thread.vm_frames = frame_link.outer;
                    return QN_VM_RETURN_NORMAL;

                case QN_BC_YIELD_VALUE: op_YIELD_VALUE:
                    if (code_state != base) {
                        yield_in_call();
                    }
                    nlr_pop();
                    code_state->ip = ip;
                    qn_code_state_save_sp(code_state, sp);
                    code_state->exc_sp_idx = (uint16_t)(exc_sp - EXC_STACK + 1);
                    qn_state_ctx.thread.vm_frames = frame_link.outer;
                    return QN_VM_RETURN_YIELD;

                case QN_BC_YIELD_FROM: op_YIELD_FROM: {
                    if (code_state != base) {
                        yield_in_call();
                    }
                    qn_obj_t t_exc = inject_exc;
                    inject_exc = QN_OBJ_NULL;
                    qn_obj_t send_value = POP();
                    qn_code_state_save_sp(code_state, sp);
                    qn_obj_t ret_value;
                    qn_vm_return_kind_t kind = t_exc != QN_OBJ_NULL ? qn_resume(TOP(), QN_OBJ_NULL, t_exc, &ret_value)
                                                                    : qn_resume(TOP(), send_value, QN_OBJ_NULL, &ret_value);
                    if (kind == QN_VM_RETURN_YIELD) {
                        // Suspend on this instruction, so the next resume sends its value on.
                        PUSH(ret_value);
                        nlr_pop();
                        qn_code_state_save_sp(code_state, sp);
                        code_state->exc_sp_idx = (uint16_t)(exc_sp - EXC_STACK + 1);
                        qn_state_ctx.thread.vm_frames = frame_link.outer;
                        return QN_VM_RETURN_YIELD;
                    }
                    if (kind == QN_VM_RETURN_NORMAL) {
                        SET_TOP(ret_value);
                        if (t_exc != QN_OBJ_NULL && qn_obj_exception_match(t_exc, &qn_type_GeneratorExit)) {
                            nlr_jump(QN_OBJ_TO_PTR(qn_make_raise_obj(t_exc)));
                        }
                        break;
                    }
                    nlr_jump(QN_OBJ_TO_PTR(ret_value));
                }

                // The one-byte forms carry their argument in the opcode; ranges keep them in the jump table.
                case QN_BC_LOAD_CONST_SMALL_INT_MULTI ... QN_BC_LOAD_CONST_SMALL_INT_MULTI + QN_BC_LOAD_CONST_SMALL_INT_MULTI_NUM - 1: op_LOAD_CONST_SMALL_INT_MULTI:
                    PUSH(QN_OBJ_NEW_SMALL_INT((qn_int_t)op - QN_BC_LOAD_CONST_SMALL_INT_MULTI -
                                              QN_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS));
                    DISPATCH();
                case QN_BC_LOAD_FAST_MULTI ... QN_BC_LOAD_FAST_MULTI + QN_BC_FAST_MULTI_NUM - 1: op_LOAD_FAST_MULTI: {
                    qn_obj_t obj = fastn[-(qn_int_t)(op - QN_BC_LOAD_FAST_MULTI)];
                    if (obj == QN_OBJ_NULL) {
                        local_name_error();
                    }
                    PUSH(obj);
                    DISPATCH();
                }
                case QN_BC_STORE_FAST_MULTI ... QN_BC_STORE_FAST_MULTI + QN_BC_FAST_MULTI_NUM - 1: op_STORE_FAST_MULTI:
                    fastn[-(qn_int_t)(op - QN_BC_STORE_FAST_MULTI)] = POP();
                    DISPATCH();
                case QN_BC_UNARY_OP_MULTI ... QN_BC_UNARY_OP_MULTI + QN_BC_UNARY_OP_MULTI_NUM - 1: op_UNARY_OP_MULTI:
                    SET_TOP(qn_unary_op((qn_unary_op_t)(op - QN_BC_UNARY_OP_MULTI), TOP()));
                    break;
                case QN_BC_BINARY_OP_MULTI ... QN_BC_BINARY_OP_MULTI + QN_BC_BINARY_OP_MULTI_NUM - 1: op_BINARY_OP_MULTI: {
                    qn_obj_t rhs = POP();
                    qn_binary_op_t bop = (qn_binary_op_t)(op - QN_BC_BINARY_OP_MULTI);
                    qn_obj_t result = qn_binary_op_small_int_fast(bop, TOP(), rhs);
                    SET_TOP(result != QN_OBJ_NULL ? result : qn_binary_op(bop, TOP(), rhs));
                    DISPATCH();
                }

                default:
                op_default: {
                    // Not an opcode: the frame ends with the error (a pushed frame raises it in its caller).
                    qn_obj_t exc = qn_obj_new_exception_msg(&qn_type_NotImplementedError, QN_ERROR_TEXT("opcode"));
                    if (code_state != base) {
                        nlr_jump(QN_OBJ_TO_PTR(exc));
                    }
                    nlr_pop();
                    code_state->state[0] = exc;
                    qn_state_ctx.thread.vm_frames = frame_link.outer;
                    return QN_VM_RETURN_EXCEPTION;
                }
            }
        }
    } else {
        // An exception arrived while the current frame ran; its ip is the instruction that raised. The jump
        // dropped the Python stack to where the handler was armed: give the current frame its block back.
        qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
        qn_code_state_t *code_state = frame_link.current;
        qn_state_ctx.thread.pystack_cur = code_state == base ? pystack_base : frame_end(code_state);
    handle_in_frame:
        const byte *ip = code_state->ip;
        if (qn_obj_exception_match(exc, &qn_type_StopIteration)) {
            if (*ip == QN_BC_FOR_ITER) {
                // A raising __next__ ends the loop.
                const byte *p = ip + 1;
                size_t ulab = *p++;
                if (ulab & 0x80) {
                    ulab = (ulab & 0x7f) | ((size_t)*p++ << 7);
                }
                code_state->ip = p + ulab;
                code_state->n_stack -= 4;
                goto outer_dispatch_loop;
            }
            if (*ip == QN_BC_YIELD_FROM) {
                *qn_code_state_sp(code_state) = qn_obj_exception_get_value(exc);
                code_state->ip = ip + 1;
                goto outer_dispatch_loop;
            }
        }
        if (*ip != QN_BC_END_FINALLY && *ip != QN_BC_RAISE_LAST) {
            add_traceback(code_state, exc);
        }
        // An exception that arrives while this frame handles another one (raised by anything the
        // handler calls, not by a raise statement) gets that one as its context, unless it has one
        // from where it was raised. The handler's entry is about to go, so look before popping.
        if (qn_obj_exception_get_native(exc)->context == nullptr) {
            set_context(exc, handled_exception(exc_sp, EXC_STACK));
        }
        while (exc_sp >= EXC_STACK && exc_sp->handler <= ip) {
            exc_sp = exc_sp - 1;
        }
        if (exc_sp >= EXC_STACK) {
            qn_exc_stack_t *e = exc_sp;
            e->prev_exc = exc;
            qn_obj_t *sp = ENTRY_SP(e);
            *++sp = exc;
            code_state->ip = e->handler;
            qn_code_state_save_sp(code_state, sp);
            goto outer_dispatch_loop;
        }
        if (code_state != base) {
            // Not handled here: leave the frame and raise again at the caller's call instruction.
            qn_code_state_t *caller = caller_of(code_state, base);
            qn_pystack_free(code_state);
            code_state = caller;
            frame_link.current = code_state;
            exc_sp = EXC_STACK + code_state->exc_sp_idx - 1;
            qn_state_ctx.thread.dict_globals = code_state->fun_bc->context->module.globals;
            goto handle_in_frame;
        }
        code_state->state[0] = exc;
        qn_state_ctx.thread.vm_frames = frame_link.outer;
        return QN_VM_RETURN_EXCEPTION;
    }
}
