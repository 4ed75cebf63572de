// The `supervisor` module: the supervisor's state and services for Python programs.
#pragma once
#include "py/obj.h"

extern const qn_obj_module_t qn_module_supervisor;
