// placeholder
#include "py/objmodule.h"
qn_obj_t qn_builtin___import__(size_t n_args, const qn_obj_t *args) { return qn_const_none; }
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin___import___obj, 1, 5, qn_builtin___import__);
