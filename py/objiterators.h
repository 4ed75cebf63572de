// The simple iterator types the builtins module offers: enumerate, zip, map, filter and reversed
// (range is declared with the other built-in types in py/obj.h). Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_enumerate;
extern const qn_obj_type_t qn_type_zip;
extern const qn_obj_type_t qn_type_map;
extern const qn_obj_type_t qn_type_filter;
extern const qn_obj_type_t qn_type_reversed;
extern const qn_obj_type_t qn_type_range_iter;

// range(start, stop, step) with step != 0, for native code.
qn_obj_t qn_obj_new_range(qn_int_t start, qn_int_t stop, qn_int_t step);
