// exit and quit in builtins: typed at the prompt they say how to leave it; called, they raise SystemExit
// (at the prompt that is a soft reboot, as Ctrl-D). Relies on py/runtime.h.
#include "py/objmodule.h"
#include "py/runtime.h"

static void quitter_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    const qn_obj_singleton_t *self = (const qn_obj_singleton_t *)QN_OBJ_TO_PTR(o);
    qn_printf(print, "Use %q() or Ctrl-D (i.e. EOF) to exit", (qstr)self->name);
}

static qn_obj_t quitter_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    qn_raise_obj(qn_obj_new_exception_arg1(&qn_type_SystemExit, n_args == 1 ? args[0] : qn_const_none));
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(quitter_type, QN_QSTR_Quitter, QN_TYPE_FLAG_NONE, print, quitter_print, call,
                                quitter_call);

const qn_obj_singleton_t qn_builtin_exit_obj = {{&quitter_type}, QN_QSTR_exit};
const qn_obj_singleton_t qn_builtin_quit_obj = {{&quitter_type}, QN_QSTR_quit};
