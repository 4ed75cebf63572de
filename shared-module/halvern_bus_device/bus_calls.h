// Calling a duck-typed bus through its Python methods, as both device helpers do.
#pragma once
#include "py/obj.h"

// bus.name(*args, **kw): n_args positional values, then n_kw (interned name, value) pairs.
qn_obj_t bus_call(qn_obj_t bus, qstr name, size_t n_args, size_t n_kw, const qn_obj_t *args);
// Calls bus.try_lock() until it returns true, running background work and raising a pending Ctrl-C.
void bus_wait_for_lock(qn_obj_t bus);
