// The board module's globals (generated from the board description): board_id and the printed pin names,
// several of which may name one pin; searched first when a pin is named.
#pragma once
#include "py/obj.h"

extern const qn_obj_dict_t *const board_module_globals;
// microcontroller.pin: every pin of every controller (no __name__ entry).
extern const qn_obj_module_t mcu_pin_module;
