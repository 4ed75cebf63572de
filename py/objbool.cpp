// The bool type: False and True are immediates that behave as the small integers 0 and 1.
// Relies on py/obj.h and the operators of py/runtime.h.
#include "py/runtime.h"

static qn_obj_t bool_as_int(qn_obj_t o) {
    return QN_OBJ_NEW_SMALL_INT(o == qn_const_true ? 1 : 0);
}

static void bool_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    bool value = self_in == qn_const_true;
    if (kind == PRINT_JSON) {
        qn_print_str(print, value ? "true" : "false");
    } else {
        qn_print_str(print, value ? "True" : "False");
    }
}

static qn_obj_t bool_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    return n_args == 0 ? qn_const_false : qn_obj_new_bool(qn_obj_is_true(args[0]));
}

static qn_obj_t bool_unary_op(qn_unary_op_t op, qn_obj_t o) {
    if (op == QN_UNARY_OP_LEN) {
        return QN_OBJ_NULL;
    }
    if (op == QN_UNARY_OP_BOOL) {
        return o;
    }
    return qn_unary_op(op, bool_as_int(o));
}

static qn_obj_t bool_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    return qn_obj_int_binary_op(op, bool_as_int(lhs), rhs);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_bool, QN_QSTR_bool, QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_JSON, make_new,
                         bool_make_new, print, bool_print, unary_op, bool_unary_op, binary_op, bool_binary_op,
                         parent, &qn_type_int);  // isinstance(True, int) and int's methods, as in Python
