// The `warnings` module: warn and simplefilter over the one filter action the interpreter state keeps.
// Relies on the warnings_action field of the state.
#pragma once
#include "py/obj.h"

extern const qn_obj_module_t qn_module_warnings;
