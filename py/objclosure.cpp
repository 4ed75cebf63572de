// Closures: a bytecode function together with the cells it captured; calling one passes the cells
// ahead of the positional arguments. Relies on py/objfun.h and py/runtime.h.
#include <string.h>
#include "py/objfun.h"
#include "py/runtime.h"

// Joins a function and the variables it captured into one callable object, with the cell words
// stored inline after the header so that a single allocation holds both. A call copies those words
// and then the caller's arguments into one array, and the wrapped function receives the cells as
// its first positional arguments. Printing takes its name from that function, and attribute
// lookups can fall through to it.
qn_obj_t qn_obj_new_closure(qn_obj_t fun, size_t n_closed, const qn_obj_t *closed) {
    qn_obj_closure_t *o = (qn_obj_closure_t *)qn_obj_malloc_helper(sizeof(qn_obj_closure_t) + n_closed * sizeof(qn_obj_t),
                                                                   &qn_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    memcpy(o->closed, closed, n_closed * sizeof(qn_obj_t));
    return QN_OBJ_FROM_PTR(o);
}

// Small calls build the combined argument array here rather than on the heap.
#define CLOSURE_STACK_ARGS (5)

static qn_obj_t closure_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_closure_t *self = (qn_obj_closure_t *)QN_OBJ_TO_PTR(self_in);
    // A keyword takes two words, name and value: 2 cells, 1 positional and 1 keyword make 5 words,
    // which still fit the stack array.
    size_t n_words = self->n_closed + n_args + 2 * n_kw;
    qn_obj_t stack_args[CLOSURE_STACK_ARGS];
    qn_obj_t *all = n_words <= CLOSURE_STACK_ARGS ? stack_args : m_new(qn_obj_t, n_words);
    memcpy(all, self->closed, self->n_closed * sizeof(qn_obj_t));
    // With no arguments args is not touched, so it may be null then.
    if (n_args + n_kw != 0) {
        memcpy(all + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(qn_obj_t));
    }
    qn_obj_t result = qn_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, all);
    if (all != stack_args) {
        m_del(qn_obj_t, all, n_words);
    }
    return result;
}

static void closure_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_closure_t *self = (qn_obj_closure_t *)QN_OBJ_TO_PTR(o);
    // The address is the closure's own, so two closures over one function print differently.
    qn_printf(print, "<function %q at %p>", qn_obj_fun_get_name(self->fun), QN_OBJ_TO_PTR(o));
}

static void closure_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    // The wrapped function is asked only while dest[0] is still null.
    if (qn_fun_attr(self_in, attr, dest) || dest[0] != QN_OBJ_NULL) {
        return;
    }
    qn_obj_closure_t *self = (qn_obj_closure_t *)QN_OBJ_TO_PTR(self_in);
    qn_load_method_maybe(self->fun, attr, dest);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_closure, QN_QSTR_closure, QN_TYPE_FLAG_METHOD_BINDING, print, closure_print, call,
                         closure_call, attr, closure_attr);
