// The `gc` module's functions: collection control and heap figures for Python code.
#pragma once
#include "py/obj.h"

qn_obj_t py_gc_collect(void);
qn_obj_t py_gc_disable(void);
qn_obj_t py_gc_enable(void);
qn_obj_t py_gc_isenabled(void);
qn_obj_t py_gc_mem_free(void);
qn_obj_t py_gc_mem_alloc(void);

