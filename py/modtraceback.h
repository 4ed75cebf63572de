// The `traceback` module: print_exception and format_exception in the board's traceback format.
// Relies on the exception printer of py/objexcept.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_module_t qn_module_traceback;
