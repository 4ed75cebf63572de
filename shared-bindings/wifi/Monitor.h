// wifi.Monitor: the packet monitor, which this board's radio does not have; every object does nothing.
#pragma once
#include "py/obj.h"

extern const qn_obj_type_t wifi_monitor_type;
