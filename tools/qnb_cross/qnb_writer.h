// Writing a compiled module (string table, constants, raw code tree) as a .qnb file image, the layout
// the firmware's loader reads (py/qnb_format.h). Relies on the firmware library; runs in an interpreter.
#pragma once
#include <string>
#include "py/emitglue.h"

// The file image of cm, or false with *error set for a constant the format cannot carry.
bool qnb_write_module(const qn_compiled_module_t *cm, std::string *out, std::string *error);
