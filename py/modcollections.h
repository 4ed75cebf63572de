// The types and factory the `collections` module offers: deque and namedtuple (OrderedDict is a dict
// type, py/obj.h). Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_deque;
// namedtuple(typename, field_names, *, rename=False, defaults=None, module=None).
extern const qn_obj_fun_builtin_var_t qn_collections_namedtuple_obj;
