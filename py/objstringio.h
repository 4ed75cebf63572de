// The in-memory stream types of the io module. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t qn_type_stringio;
extern const qn_obj_type_t qn_type_bytesio;
