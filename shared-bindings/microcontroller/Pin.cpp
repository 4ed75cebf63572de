// microcontroller.Pin: naming through the board table then the table of all pins, printing, validators.
#include "shared-bindings/microcontroller/Pin.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"

// Turns pin objects into printable names and checks pin arguments for other bindings. Names come
// from searching a module's globals for the entry whose value is the pin itself, first in board
// and then in the table of all pins. The validators build on one another: type check, then free
// check, with a variant that accepts None. The in-use error takes its name from the same lookup as
// printing.
static bool find_in(const qn_map_t *map, const mcu_pin_obj_t *pin, qstr *name) {
    for (size_t i = 0; i < map->alloc; i++) {
        if (map->table[i].value == QN_OBJ_FROM_PTR(pin)) {
            *name = qn_obj_str_get_qstr(map->table[i].key);
            return true;
        }
    }
    return false;
}

void mcu_pin_name(const mcu_pin_obj_t *pin, qstr *package, qstr *module, qstr *name) {
    *package = QN_QSTRnull;
    *module = QN_QSTR_board;
    if (find_in(&board_module_globals->map, pin, name)) {
        return;
    }
    *package = QN_QSTR_microcontroller;
    *module = QN_QSTR_pin;
    // A pin found in neither table still gets a name, the generic Pin, so name is set on every
    // path.
    if (!find_in(&mcu_pin_module.globals->map, pin, name)) {
        *name = QN_QSTR_Pin;
    }
}

static void mcu_pin_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qstr package, module, name;
    mcu_pin_name((const mcu_pin_obj_t *)QN_OBJ_TO_PTR(self_in), &package, &module, &name);
    if (package != QN_QSTRnull) {
        qn_printf(print, "%q.%q.%q", package, module, name);
    } else {
        qn_printf(print, "%q.%q", module, name);
    }
}

// No make_new is given, so scripts cannot construct pins and must use the existing constant
// objects.
QN_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, QN_QSTR_Pin, QN_TYPE_FLAG_NONE, print, mcu_pin_print);

const mcu_pin_obj_t *validate_obj_is_pin(qn_obj_t obj, qstr arg_name) {
    return (const mcu_pin_obj_t *)QN_OBJ_TO_PTR(qn_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

void assert_pin_free(const mcu_pin_obj_t *pin) {
    // A null pin or None counts as free, so callers can pass an optional pin without testing it
    // first.
    if (pin != nullptr && QN_OBJ_FROM_PTR(pin) != qn_const_none && !common_hal_mcu_pin_is_free(pin)) {
        qstr package, module, name;
        mcu_pin_name(pin, &package, &module, &name);
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q in use"), name);
    }
}

const mcu_pin_obj_t *validate_obj_is_free_pin(qn_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

// None is tested first because the type check would reject it; the caller receives a null pointer
// and must handle it.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(qn_obj_t obj, qstr arg_name) {
    return obj == qn_const_none ? nullptr : validate_obj_is_free_pin(obj, arg_name);
}

void raise_ValueError_invalid_pins(void) {
    qn_arg_error_invalid(QN_QSTR_pins);
}
