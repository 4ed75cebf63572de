// The `re` module object and the types of its compiled patterns and matches. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_module_t qn_module_re;
extern const qn_obj_type_t qn_type_re;     // compiled pattern
extern const qn_obj_type_t qn_type_match;  // match
