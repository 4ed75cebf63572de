// Checked functions: a native method taken from a built-in type through the class (list.append) that
// checks its first argument before running, since native code assumes its own object layout.
// Relies on py/objtype.h (native part of Python subclasses) and py/runtime.h.
#include <string.h>
#include "py/objtype.h"
#include "py/runtime.h"

typedef struct _qn_obj_checked_fun_t {
    qn_obj_base_t base;
    const qn_obj_type_t *type;
    qn_obj_t fun;
} qn_obj_checked_fun_t;

static qn_obj_t checked_fun_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_checked_fun_t *self = (const qn_obj_checked_fun_t *)QN_OBJ_TO_PTR(self_in);
    if (n_args == 0) {
        return qn_call_function_n_kw(self->fun, n_args, n_kw, args);
    }
    qn_obj_t native = args[0];
    if (qn_obj_get_type(native) != self->type) {
        // An instance of a Python subclass stands for its native part.
        native = qn_obj_is_instance(args[0]) ? qn_obj_cast_to_native_base(args[0], self->type) : QN_NULL_OBJ;
        if (native == QN_NULL_OBJ) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)QN_QSTR_self,
                              (qstr)self->type->name, (qstr)qn_obj_get_type(args[0])->name);
        }
        qn_obj_assert_native_inited(native);
    }
    if (native == args[0]) {
        return qn_call_function_n_kw(self->fun, n_args, n_kw, args);
    }
    size_t n_words = n_args + 2 * n_kw;
    qn_obj_t *call_args = m_new(qn_obj_t, n_words);
    memcpy(call_args, args, n_words * sizeof(qn_obj_t));
    call_args[0] = native;
    qn_obj_t result = qn_call_function_n_kw(self->fun, n_args, n_kw, call_args);
    m_del(qn_obj_t, call_args, n_words);
    return result;
}

static void checked_fun_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const qn_obj_checked_fun_t *self = (const qn_obj_checked_fun_t *)QN_OBJ_TO_PTR(self_in);
    qn_printf(print, "<method of '%q' objects>", (qstr)self->type->name);
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_checked_fun, QN_QSTR_function, QN_TYPE_FLAG_NONE, call, checked_fun_call,
                                print, checked_fun_print);

qn_obj_t qn_obj_new_checked_fun(const qn_obj_type_t *type, qn_obj_t fun) {
    qn_obj_checked_fun_t *o = qn_obj_malloc(qn_obj_checked_fun_t, &qn_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return QN_OBJ_FROM_PTR(o);
}
