// Built-in names for scripts run on the host while the firmware has no builtins module yet: print,
// range and the handful of functions and types the test scripts use. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

// A dict of the stand-ins; print writes to qnrun_stand_in_output (the host's stdout unless a program
// that links the stand-ins, such as the simulated board, points it at its console).
qn_obj_dict_t *qnrun_stand_in_builtins(void);
extern const qn_print_t *qnrun_stand_in_output;
