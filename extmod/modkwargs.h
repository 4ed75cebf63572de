// Keyword arguments of the data modules' functions: refusing unknown names and fetching an argument
// given either by position or by keyword. Relies on py/map.h.
#pragma once
#include "py/obj.h"

// Raises TypeError "unexpected keyword argument '%q'" for any key not among the n allowed names.
void qn_kw_check(const qn_map_t *kw_args, const uint16_t *allowed, size_t n_allowed);
// args[i] when there are more than i positional arguments, else the keyword argument name, else null.
qn_obj_t qn_kw_arg(size_t n_args, const qn_obj_t *args, size_t i, qn_map_t *kw_args, qstr name);
