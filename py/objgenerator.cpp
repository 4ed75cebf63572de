// Generators and coroutines: generator-function wrappers, frames suspended on the heap, send/throw/close
// and `yield from` delegation. Relies on py/codestate.h (frames, the interpreter), py/bc.h, py/runtime.h.
#include "py/bc.h"
#include "py/codestate.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// ---------------------------------------------------------------------------------------------------
// Generator functions.

static qn_obj_t gen_wrap_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_fun_bc_t *fun = (qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(self_in);
    qn_bytecode_signature_t sig;
    const byte *p = fun->bytecode;
    qn_bytecode_decode_signature(&p, &sig);
    const qn_obj_type_t *type = qn_obj_is_type(self_in, &qn_type_coro_wrap) ? &qn_type_coro_instance : &qn_type_gen_instance;
    size_t size = sizeof(qn_obj_gen_instance_t) + qn_code_state_size(sig.n_state, sig.n_exc_stack) - sizeof(qn_code_state_t);
    qn_obj_gen_instance_t *gen = (qn_obj_gen_instance_t *)qn_obj_malloc_helper(size, type);
    gen->pend_exc = qn_const_none;
    gen->code_state.fun_bc = fun;
    gen->code_state.n_state = (uint16_t)sig.n_state;
    gen->code_state.caller_distance = 0;
    qn_setup_code_state(&gen->code_state, n_args, n_kw, args);
    return QN_OBJ_FROM_PTR(gen);
}

static void gen_wrap_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_printf(print, "<function %q at %p>", qn_obj_fun_get_name(o), QN_OBJ_TO_PTR(o));
}

static void gen_wrap_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;
    }
    if (attr == QN_QSTR___name__) {
        dest[0] = QN_OBJ_NEW_QSTR(qn_obj_fun_get_name(self_in));
    } else if (attr == QN_QSTR___globals__) {
        const qn_obj_fun_bc_t *self = (const qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(self_in);
        dest[0] = QN_OBJ_FROM_PTR(self->context->module.globals);
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_gen_wrap, QN_QSTR_function, QN_TYPE_FLAG_METHOD_BINDING, print, gen_wrap_print, call,
                         gen_wrap_call, attr, gen_wrap_attr);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_coro_wrap, QN_QSTR_function, QN_TYPE_FLAG_METHOD_BINDING, print, gen_wrap_print, call,
                         gen_wrap_call, attr, gen_wrap_attr);

// ---------------------------------------------------------------------------------------------------
// Resumption.

static bool is_gen_instance(qn_obj_t o) {
    // Both types use the same instance struct, so one set of functions handles them.
    return qn_obj_is_type(o, &qn_type_gen_instance) || qn_obj_is_type(o, &qn_type_coro_instance);
}

// A StopIteration escaping from the body would look to the caller like a normal end of iteration,
// so it is replaced by a RuntimeError. Other exceptions pass unchanged.
static qn_obj_t stop_iteration_to_runtime_error(qn_obj_t exc) {
    if (qn_obj_exception_match(exc, &qn_type_StopIteration)) {
        return qn_obj_new_exception_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("generator raised StopIteration"));
    }
    return exc;
}

qn_vm_return_kind_t qn_obj_gen_resume(qn_obj_t self_in, qn_obj_t send_value, qn_obj_t throw_value, qn_obj_t *ret_val) {
    qn_cstack_check();
    qn_obj_gen_instance_t *self = (qn_obj_gen_instance_t *)QN_OBJ_TO_PTR(self_in);
    qn_code_state_t *cs = &self->code_state;
    if (cs->ip == nullptr) {
        *ret_val = qn_const_none;
        return QN_VM_RETURN_NORMAL;
    }
    if (self->pend_exc == QN_OBJ_NULL) {
        qn_raise_ValueError(QN_ERROR_TEXT("generator already executing"));
    }
    if (cs->n_stack != 0) {
        *qn_code_state_sp(cs) = send_value != QN_OBJ_NULL ? send_value : qn_const_none;
    } else if (send_value != QN_OBJ_NULL && send_value != qn_const_none) {
        qn_raise_TypeError(QN_ERROR_TEXT("can't send non-None value to a just-started generator"));
    }
    qn_obj_t inject = self->pend_exc != qn_const_none ? self->pend_exc : throw_value;
    self->pend_exc = QN_OBJ_NULL;
    qn_obj_dict_t *old_globals = qn_globals_get();
    qn_globals_set(cs->fun_bc->context->module.globals);
    qn_vm_return_kind_t kind = qn_execute_bytecode(cs, inject);
    qn_globals_set(old_globals);
    self->pend_exc = qn_const_none;
    switch (kind) {
        case QN_VM_RETURN_YIELD:
            *ret_val = *qn_code_state_sp(cs);
            *qn_code_state_sp(cs) = qn_const_none;  // the frame need not keep the yielded value alive
            break;
        case QN_VM_RETURN_NORMAL:
            cs->ip = nullptr;
            *ret_val = *qn_code_state_sp(cs);
            break;
        default:
            cs->ip = nullptr;
            *ret_val = stop_iteration_to_runtime_error(cs->state[0]);
            break;
    }
    return kind;
}

qn_vm_return_kind_t qn_resume(qn_obj_t self_in, qn_obj_t send_value, qn_obj_t throw_value, qn_obj_t *ret_val) {
    if (is_gen_instance(self_in)) {
        return qn_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    const qn_obj_type_t *type = qn_obj_get_type(self_in);
    qn_iternext_fun_t iternext = qn_type_iternext(type);
    if (iternext != nullptr && send_value == qn_const_none) {
        qn_state_ctx.thread.stop_iteration_arg = QN_OBJ_NULL;
        qn_obj_t item = iternext(self_in);
        if (item != QN_OBJ_NULL) {
            *ret_val = item;
            return QN_VM_RETURN_YIELD;
        }
        qn_obj_t arg = qn_state_ctx.thread.stop_iteration_arg;
        *ret_val = arg != QN_OBJ_NULL ? arg : qn_const_none;
        return QN_VM_RETURN_NORMAL;
    }
    qn_obj_t dest[3];
    if (send_value != QN_OBJ_NULL) {
        if (send_value == qn_const_none) {
            qn_load_method_maybe(self_in, QN_QSTR___next__, dest);
            if (dest[0] != QN_OBJ_NULL) {
                *ret_val = qn_call_method_n_kw(0, 0, dest);
                return QN_VM_RETURN_YIELD;
            }
        }
        qn_load_method(self_in, QN_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = qn_call_method_n_kw(1, 0, dest);
        return QN_VM_RETURN_YIELD;
    }
    if (qn_obj_exception_match(throw_value, &qn_type_GeneratorExit)) {
        qn_load_method_maybe(self_in, QN_QSTR_close, dest);
        if (dest[0] != QN_OBJ_NULL) {
            *ret_val = qn_call_method_n_kw(0, 0, dest);
            return QN_VM_RETURN_NORMAL;
        }
    } else {
        qn_load_method_maybe(self_in, QN_QSTR_throw, dest);
        if (dest[0] != QN_OBJ_NULL) {
            dest[2] = throw_value;
            *ret_val = qn_call_method_n_kw(1, 0, dest);
            return QN_VM_RETURN_YIELD;
        }
    }
    *ret_val = stop_iteration_to_runtime_error(qn_make_raise_obj(throw_value));
    return QN_VM_RETURN_EXCEPTION;
}

// ---------------------------------------------------------------------------------------------------
// Generator objects.

// Resumes and turns the outcome into a value, raising StopIteration (with the return value, if not
// None) at the end and the generator's exception when it raised.
static qn_obj_t gen_resume_and_raise(qn_obj_t self_in, qn_obj_t send_value, qn_obj_t throw_value) {
    qn_obj_t ret;
    switch (qn_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case QN_VM_RETURN_YIELD:
            return ret;
        case QN_VM_RETURN_NORMAL:
            // None is passed on as null, so a plain return yields a StopIteration without a value.
            qn_raise_StopIteration(ret == qn_const_none ? QN_OBJ_NULL : ret);
        default:
            nlr_jump(QN_OBJ_TO_PTR(ret));
    }
}

// The for-loop form of next: the end is a null return with the value left in stop_iteration_arg,
// which saves creating an exception. After return 5 in the body, the argument is 5, where send
// would raise StopIteration(5).
static qn_obj_t gen_instance_iternext(qn_obj_t self_in) {
    qn_obj_t ret;
    switch (qn_obj_gen_resume(self_in, qn_const_none, QN_OBJ_NULL, &ret)) {
        case QN_VM_RETURN_YIELD:
            return ret;
        case QN_VM_RETURN_NORMAL:
            qn_state_ctx.thread.stop_iteration_arg = ret == qn_const_none ? QN_OBJ_NULL : ret;
            return QN_OBJ_NULL;
        default:
            nlr_jump(QN_OBJ_TO_PTR(ret));
    }
}

static qn_obj_t gen_instance_send(qn_obj_t self_in, qn_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, QN_OBJ_NULL);
}
static QN_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

// throw(exc) or throw(type, value[, traceback]): the value when given and not None, else the first.
static qn_obj_t gen_instance_throw(size_t n_args, const qn_obj_t *args) {
    // args[0] is the generator, so throw(E) has n_args 2 and uses args[1], while throw(E, e) uses
    // args[2]. A traceback in args[3] is not read.
    qn_obj_t exc = (n_args >= 3 && args[2] != qn_const_none) ? args[2] : args[1];
    // Sending None lets the throw also reach a generator that has not started.
    return gen_resume_and_raise(args[0], qn_const_none, exc);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

static qn_obj_t gen_instance_close(qn_obj_t self_in) {
    qn_obj_gen_instance_t *self = (qn_obj_gen_instance_t *)QN_OBJ_TO_PTR(self_in);
    qn_code_state_t *cs = &self->code_state;
    if (cs->ip != nullptr && cs->n_stack == 0 && self->pend_exc == qn_const_none) {
        cs->ip = nullptr;  // never started: nothing to unwind
        return qn_const_none;
    }
    // A fresh GeneratorExit: the raise records a traceback and a context in it, which the constant one
    // in read-only data cannot take.
    qn_obj_t ret;
    switch (qn_obj_gen_resume(self_in, qn_const_none, qn_obj_new_exception(&qn_type_GeneratorExit), &ret)) {
        case QN_VM_RETURN_YIELD:
            qn_raise_RuntimeError(QN_ERROR_TEXT("generator ignored GeneratorExit"));
        case QN_VM_RETURN_NORMAL:
            return qn_const_none;
        default:
            if (qn_obj_exception_match(ret, &qn_type_GeneratorExit)) {
                return qn_const_none;
            }
            nlr_jump(QN_OBJ_TO_PTR(ret));
    }
}
static QN_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

// Stores an exception for the next resume without running the generator, and returns what was
// stored before. Passing None withdraws a pending one.
static qn_obj_t gen_instance_pend_throw(qn_obj_t self_in, qn_obj_t exc_in) {
    qn_obj_gen_instance_t *self = (qn_obj_gen_instance_t *)QN_OBJ_TO_PTR(self_in);
    if (self->pend_exc == QN_OBJ_NULL) {
        qn_raise_ValueError(QN_ERROR_TEXT("generator already executing"));
    }
    qn_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
static QN_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static void gen_instance_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_obj_gen_instance_t *self = (qn_obj_gen_instance_t *)QN_OBJ_TO_PTR(self_in);
    const char *fmt = qn_obj_is_type(self_in, &qn_type_coro_instance) ? "<coroutine object '%q' at %p>"
                                                                        : "<generator object '%q' at %p>";
    qn_printf(print, fmt, qn_obj_fun_get_name(QN_OBJ_FROM_PTR(self->code_state.fun_bc)), QN_OBJ_TO_PTR(self_in));
}

static const qn_rom_map_elem_t gen_instance_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&gen_instance_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&gen_instance_send_obj)},
    {QN_ROM_QSTR(QN_QSTR_throw), QN_ROM_PTR(&gen_instance_throw_obj)},
    {QN_ROM_QSTR(QN_QSTR_pend_throw), QN_ROM_PTR(&gen_instance_pend_throw_obj)},
};
static QN_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);

// The generator's methods plus __await__.
static const qn_rom_map_elem_t coro_instance_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&gen_instance_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&gen_instance_send_obj)},
    {QN_ROM_QSTR(QN_QSTR_throw), QN_ROM_PTR(&gen_instance_throw_obj)},
    {QN_ROM_QSTR(QN_QSTR_pend_throw), QN_ROM_PTR(&gen_instance_pend_throw_obj)},
    {QN_ROM_QSTR(QN_QSTR___await__), QN_ROM_PTR(&qn_identity_obj)},
};
static QN_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

// With this flag the iter slot is the next function itself.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_gen_instance, QN_QSTR_generator, QN_TYPE_FLAG_ITER_NEXT, print, gen_instance_print, iter,
                         gen_instance_iternext, locals_dict, &gen_instance_locals_dict);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_coro_instance, QN_QSTR_coroutine, QN_TYPE_FLAG_ITER_NEXT, print, gen_instance_print,
                         iter, gen_instance_iternext, locals_dict, &coro_instance_locals_dict);
