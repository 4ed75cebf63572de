// supervisor.RunReason: why the current program started, as constant enum members.
#pragma once
#include "py/obj.h"
#include "supervisor/shared/run_reason.h"

extern const qn_obj_type_t supervisor_run_reason_type;
// The member for a run reason.
qn_obj_t supervisor_run_reason_obj(supervisor_run_reason_t reason);
