// The verifier of function data read from a compiled file: everything the interpreter trusts about
// bytecode (operands in range, jumps onto instructions, stack depth and slot kinds) is checked before
// the raw code exists. Relies on py/emitglue.h.
#pragma once
#include "py/emitglue.h"

// Raises ValueError "invalid .qnb file" unless the len bytes at fun_data are a function the interpreter
// can run safely: a prelude within the data, names and constants within the module's n_qstr strings and
// n_obj objects, child indexes within n_children (whose free-variable counts the closures must match),
// jumps onto instruction starts, and a value stack that stays within the declared state and holds what
// each instruction expects.
void qnb_verify_fun_data(const byte *fun_data, size_t len, const qn_module_constants_t *constants, size_t n_qstr,
                         size_t n_obj, qn_raw_code_t *const *children, size_t n_children);

// The number of leading positional slots that hold closed-over cells (verified function data only).
size_t qnb_free_var_count(const byte *fun_data, const qn_module_constants_t *constants);
