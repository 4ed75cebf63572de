// The control-line protocol: drivers that take a pin for a reset, command or chip-select line get a
// DigitalInOut they own (no finaliser: the driver deinitialises it).
#pragma once
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// None (when allowed) or a DigitalInOut on the free pin; use_port_allocation puts it on the port heap so
// that it outlives the interpreter. ValueError "<arg_name> init failed" when the pin cannot be set up.
qn_obj_t digitalinout_protocol_from_pin(qn_obj_t pin_or_dio, qstr arg_name, bool allow_none, bool use_port_allocation,
                                        bool *out_owns_pin);
int digitalinout_set_value(qn_obj_t obj, bool value);
digitalinout_result_t digitalinout_switch_to_output(qn_obj_t obj, bool value, digitalio_drive_mode_t drive_mode);
void digitalinout_deinit(qn_obj_t obj);
