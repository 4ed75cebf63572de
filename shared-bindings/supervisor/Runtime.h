// supervisor.Runtime: the type of supervisor.runtime, the supervisor's state as properties.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t supervisor_runtime_type;
extern const qn_obj_base_t supervisor_runtime_obj;
