// The control-line protocol over DigitalInOut: a pin argument becomes a DigitalInOut the caller owns.
#include "shared-bindings/digitalio/DigitalInOutProtocol.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"

// Turns a pin argument into a DigitalInOut for a driver and forwards the driver's set, switch and
// deinit calls to the port operations. The argument passes a type check and a free-pin check
// before memory is taken and the port constructs the object. *out_owns_pin ends up true only when
// a constructed object is returned; the None returns and the failures leave it false.
qn_obj_t digitalinout_protocol_from_pin(qn_obj_t pin_or_dio, qstr arg_name, bool allow_none, bool use_port_allocation,
                                        bool *out_owns_pin) {
    *out_owns_pin = false;
    if (allow_none && pin_or_dio == qn_const_none) {
        return qn_const_none;
    }
    // A DigitalInOut that already exists is refused here as well, because only a bare pin object
    // gets through.
    if (!qn_obj_is_type(pin_or_dio, &mcu_pin_type)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("'%q' object does not support '%q'"),
                                (qstr)qn_obj_get_type(pin_or_dio)->name, QN_QSTR_DigitalInOut);
    }
    const mcu_pin_obj_t *pin = allow_none ? validate_obj_is_free_pin_or_none(pin_or_dio, arg_name)
                                          : validate_obj_is_free_pin(pin_or_dio, arg_name);
    if (pin == nullptr) {
        return qn_const_none;
    }
    size_t size = common_hal_digitalio_digitalinout_size();
    digitalio_digitalinout_obj_t *self = use_port_allocation ? (digitalio_digitalinout_obj_t *)port_malloc(size, false)
                                                             : (digitalio_digitalinout_obj_t *)m_malloc(size);
    if (self == nullptr) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q init failed"), arg_name);
    }
    ((qn_obj_base_t *)self)->type = &digitalio_digitalinout_type;
    *out_owns_pin = true;
    // A busy pin and other port failures end in the same ValueError. The flag and the port heap
    // block must be dealt with first, since the raise does not return and the garbage collector
    // does not manage port memory.
    if (common_hal_digitalio_digitalinout_construct(self, pin) != DIGITALINOUT_OK) {
        *out_owns_pin = false;
        if (use_port_allocation) {
            port_free(self);
        }
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q init failed"), arg_name);
    }
    return QN_OBJ_FROM_PTR(self);
}

// The port operation yields no result, so the return value is 0 every time.
int digitalinout_set_value(qn_obj_t obj, bool value) {
    common_hal_digitalio_digitalinout_set_value((digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(obj), value);
    return 0;
}

digitalinout_result_t digitalinout_switch_to_output(qn_obj_t obj, bool value, digitalio_drive_mode_t drive_mode) {
    return common_hal_digitalio_digitalinout_switch_to_output((digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(obj), value,
                                                              drive_mode);
}

void digitalinout_deinit(qn_obj_t obj) {
    common_hal_digitalio_digitalinout_deinit((digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(obj));
}
