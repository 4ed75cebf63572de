// supervisor.StatusBar: the type of supervisor.status_bar, with its console and display properties,
// ready for the supervisor module's table. Relies on the status bar (supervisor/shared/status_bar.h).
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t supervisor_status_bar_type;
