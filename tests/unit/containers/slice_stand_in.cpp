// A stand-in slice type for these tests, used only while the firmware defines none (weak symbol).
#include "containers_fixture.h"

extern const qn_obj_type_n_t<0> slice_stand_in __asm__("qn_type_slice") __attribute__((weak));
const qn_obj_type_n_t<0> slice_stand_in = {{&qn_type_type}, 0, (uint16_t)QN_QSTR_object, {}};
