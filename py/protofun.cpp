// Function and closure objects made from raw code at run time (MAKE_FUNCTION, MAKE_CLOSURE, module
// bodies). Relies on py/emitglue.h and on the constructors of the bytecode function objects; kept apart
// from the raw-code records so that code using only those does not need the function objects linked in.
#include "py/emitglue.h"
#include "py/objexcept.h"

qn_obj_t qn_make_function_from_proto_fun(qn_proto_fun_t proto, const qn_module_context_t *context,
                                         const qn_obj_t *def_args) {
    // Default objects come from bytecode, which a compiled file may carry in any shape.
    if (def_args != nullptr) {
        if ((def_args[0] != QN_OBJ_NULL && !qn_obj_is_type(def_args[0], &qn_type_tuple)) ||
            (def_args[1] != QN_OBJ_NULL && !qn_obj_is_type(def_args[1], &qn_type_dict))) {
            qn_raise_TypeError(QN_ERROR_TEXT("function defaults must be a tuple and a dict"));
        }
    }
    const qn_raw_code_t *rc;
    const byte *code;
    qn_raw_code_t *const *children = nullptr;
    if (qn_proto_fun_is_bytecode(proto)) {
        code = (const byte *)proto;
    } else {
        rc = (const qn_raw_code_t *)proto;
        if (rc->kind != QN_CODE_STATE_BYTECODE) {
            qn_raise_RuntimeError(QN_ERROR_TEXT("function has no code"));
        }
        code = rc->fun_data;
        children = rc->children;
    }
    qn_obj_t fun = qn_obj_new_fun_bc(def_args, code, context, children);
    if (!qn_proto_fun_is_bytecode(proto)) {
        rc = (const qn_raw_code_t *)proto;
        if (rc->is_generator) {
            ((qn_obj_base_t *)QN_OBJ_TO_PTR(fun))->type = rc->is_async ? &qn_type_coro_wrap : &qn_type_gen_wrap;
        }
    }
    return fun;
}

qn_obj_t qn_make_closure_from_proto_fun(qn_proto_fun_t proto, const qn_module_context_t *context,
                                        qn_uint_t n_closed_over, const qn_obj_t *args) {
    size_t n_cells = n_closed_over & 0xff;
    qn_obj_t fun;
    if (n_closed_over & QN_CLOSURE_HAS_DEFARGS) {
        fun = qn_make_function_from_proto_fun(proto, context, args);
        args += 2;
    } else {
        fun = qn_make_function_from_proto_fun(proto, context, nullptr);
    }
    return qn_obj_new_closure(fun, n_cells, args);
}
