// memoryview: views of the items of another object's buffer. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_memoryview;
