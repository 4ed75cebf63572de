// A small cache of the functions that method lookups on instances of Python classes find in the class
// hierarchy, keyed by class and name. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

// Forgets everything: called whenever a class is made or a class attribute changes (a change to one class
// can change what its subclasses find) and at the start of every run.
void qn_method_cache_clear(void);
// The function cached for (type, attr), or null.
qn_obj_t qn_method_cache_get(const qn_obj_type_t *type, qstr attr);
// Records what a full lookup found: a bytecode function or closure bound to the instance itself, from a class
// with no native base (anything else is not cached).
void qn_method_cache_put(const qn_obj_type_t *type, qstr attr, qn_obj_t fun);
