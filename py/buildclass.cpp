// __build_class__(body, name, *bases): runs a class body into a fresh namespace and makes the class
// from it. Relies on py/objtype.h, py/runtime.h (current locals, calls), py/nlr.h (unwind callbacks).
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

typedef struct _saved_locals_node_t {
    nlr_jump_callback_node_t callback;
    qn_obj_dict_t *locals;
} saved_locals_node_t;

static void restore_locals(void *ctx) {
    qn_locals_set(((saved_locals_node_t *)ctx)->locals);
}

static qn_obj_t builtin___build_class__(size_t n_args, const qn_obj_t *args) {
    qn_obj_t body = args[0];
    qn_obj_t name = args[1];
    qn_obj_t bases = qn_obj_new_tuple(n_args - 2, args + 2);

    // The body's name stores land in the class dictionary; the caller's locals come back even when
    // the body raises.
    qn_obj_t class_locals = qn_obj_new_dict(0);
    saved_locals_node_t saved;
    saved.locals = qn_locals_get();
    nlr_push_jump_callback(&saved.callback, restore_locals);
    qn_locals_set((qn_obj_dict_t *)QN_OBJ_TO_PTR(class_locals));
    qn_obj_t cell = qn_call_function_0(body);
    nlr_pop_jump_callback(true);

    qn_obj_t meta = n_args == 2 ? QN_OBJ_FROM_PTR(&qn_type_type) : QN_OBJ_FROM_PTR(qn_obj_get_type(args[2]));
    qn_obj_t make_args[3] = {name, bases, class_locals};
    qn_obj_t cls = qn_call_function_n_kw(meta, 3, 0, make_args);

    // A body whose methods use super() hands back the __class__ cell for the new class.
    if (qn_obj_is_type(cell, &qn_type_cell)) {
        ((qn_obj_cell_t *)QN_OBJ_TO_PTR(cell))->obj = cls;
    }
    return cls;
}
QN_DEFINE_CONST_FUN_OBJ_VAR(qn_builtin___build_class___obj, 2, builtin___build_class__);
