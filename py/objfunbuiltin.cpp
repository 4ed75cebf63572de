// Native (built-in) function objects: fixed arity 0..3 and variable arity with an argument-count
// signature and optional keywords. Relies on py/runtime.h.
#include "py/runtime.h"

// Adapts the general call form, counts plus one argument array, to native C functions. Each
// fixed-arity handler checks the counts first and only then reads args and calls through the
// matching member of the fun union. The variable-arity handler checks against a packed signature
// and then calls with or without a keyword map. Each handler is installed in the call slot of its
// own type object, so the type decides which member is used.
static qn_obj_t fun_builtin_0_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 0, false);
    return ((const qn_obj_fun_builtin_fixed_t *)QN_OBJ_TO_PTR(self_in))->fun._0();
}

static qn_obj_t fun_builtin_1_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    return ((const qn_obj_fun_builtin_fixed_t *)QN_OBJ_TO_PTR(self_in))->fun._1(args[0]);
}

static qn_obj_t fun_builtin_2_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 2, 2, false);
    return ((const qn_obj_fun_builtin_fixed_t *)QN_OBJ_TO_PTR(self_in))->fun._2(args[0], args[1]);
}

static qn_obj_t fun_builtin_3_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 3, 3, false);
    return ((const qn_obj_fun_builtin_fixed_t *)QN_OBJ_TO_PTR(self_in))->fun._3(args[0], args[1], args[2]);
}

static qn_obj_t fun_builtin_var_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_fun_builtin_var_t *self = (const qn_obj_fun_builtin_var_t *)QN_OBJ_TO_PTR(self_in);
    qn_arg_check_num_sig(n_args, n_kw, self->sig);
    if (!(self->sig & 1)) {
        return self->fun.var(n_args, args);
    }
    // The keyword pairs follow the positional values; a fixed map is laid over them, not copied.
    qn_map_t kw_args;
    qn_arg_kw_map_init(&kw_args, n_kw, args + n_args);
    return self->fun.kw(n_args, args, &kw_args);
}

#define NATIVE_FUN_FLAGS (QN_TYPE_FLAG_METHOD_BINDING | QN_TYPE_FLAG_NATIVE_FUN)
QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_builtin_0, QN_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_0_call);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_builtin_1, QN_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_1_call);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_builtin_2, QN_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_2_call);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_builtin_3, QN_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_3_call);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_builtin_var, QN_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_var_call);
