// The compile, eval and exec built-ins and the code objects compile returns. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_code;

QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_compile_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_eval_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_exec_obj);
