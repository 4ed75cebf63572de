// The simple iterator types the builtins module offers: enumerate, zip, map, filter, reversed and the
// iterator over a callable's results
// (range is declared with the other built-in types in py/obj.h). Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_enumerate;
extern const qn_obj_type_t qn_type_zip;
extern const qn_obj_type_t qn_type_map;
extern const qn_obj_type_t qn_type_filter;
extern const qn_obj_type_t qn_type_reversed;
extern const qn_obj_type_t qn_type_range_iter;
extern const qn_obj_type_t qn_type_callable_iterator;

// iter(fun, sentinel): fun() for every item until the result equals sentinel.
qn_obj_t qn_obj_new_callable_iter(qn_obj_t fun, qn_obj_t sentinel);

// range(start, stop, step) with step != 0, for native code.
qn_obj_t qn_obj_new_range(qn_int_t start, qn_int_t stop, qn_int_t step);
