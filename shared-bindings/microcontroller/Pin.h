// microcontroller.Pin: constant pin objects (from the board description), their print names and the
// validators every binding that takes pins uses.
#pragma once
#include "py/obj.h"

// A pin: its package number (GPIO controller index x 32 + line; 0xFFFF: not connected).
typedef struct {
    qn_obj_base_t base;
    uint16_t package_pin;
} mcu_pin_obj_t;

extern const qn_obj_type_t mcu_pin_type;

// TypeError "%q must be of type %q, not %q" naming Pin unless obj is a pin.
const mcu_pin_obj_t *validate_obj_is_pin(qn_obj_t obj, qstr arg_name);
// As above, then ValueError "<name> in use" when another user holds it.
const mcu_pin_obj_t *validate_obj_is_free_pin(qn_obj_t obj, qstr arg_name);
// None gives the null pin.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(qn_obj_t obj, qstr arg_name);
void assert_pin_free(const mcu_pin_obj_t *pin);
QN_NORETURN void raise_ValueError_invalid_pins(void);
// The pin's name as printed: "board.GP0" or "microcontroller.pin.PGPIO0_23" (module qstrs and name).
void mcu_pin_name(const mcu_pin_obj_t *pin, qstr *package, qstr *module, qstr *name);

// Port operation: true for the null pin, else whether no one holds it.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
