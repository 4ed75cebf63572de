// supervisor.Runtime: the console and USB state, the run reason and the auto-reload switch as properties;
// those this board has no use for read as off and refuse writes. Relies on the serial console and reload state.
#include "shared-bindings/supervisor/Runtime.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"

// Exposes supervisor state to Python as properties of one constant object. That object holds
// nothing but its type pointer: getters ask the serial, run-reason, reload and display code at the
// moment of the read, and the writable ones pass the new value straight on. Properties without
// support here either return a fixed value or raise NotImplementedError.
const qn_obj_base_t supervisor_runtime_obj = {&supervisor_runtime_type};

// No USB device on this board yet: never configured by a host.
static qn_obj_t runtime_get_usb_connected(qn_obj_t self) {
    return qn_const_false;
}
KV_READ_ONLY_PROPERTY(runtime_usb_connected, runtime_get_usb_connected);

static qn_obj_t runtime_get_serial_connected(qn_obj_t self) {
    return qn_obj_new_bool(serial_connected());
}
KV_READ_ONLY_PROPERTY(runtime_serial_connected, runtime_get_serial_connected);

static qn_obj_t runtime_get_serial_bytes_available(qn_obj_t self) {
    // The count is unsigned, so it goes through the unsigned constructor and a large value can't
    // turn negative.
    return qn_obj_new_int_from_uint(serial_bytes_available());
}
KV_READ_ONLY_PROPERTY(runtime_serial_bytes_available, runtime_get_serial_bytes_available);

static qn_obj_t runtime_get_run_reason(qn_obj_t self) {
    return supervisor_run_reason_obj(supervisor_get_run_reason());
}
KV_READ_ONLY_PROPERTY(runtime_run_reason, runtime_get_run_reason);

// The property stays in the table, so the name is found, but reading it raises instead of giving a
// made-up reason.
static qn_obj_t runtime_get_safe_mode_reason(qn_obj_t self) {
    qn_raise_type(&qn_type_NotImplementedError);
}
KV_READ_ONLY_PROPERTY(runtime_safe_mode_reason, runtime_get_safe_mode_reason);

static qn_obj_t runtime_get_autoreload(qn_obj_t self) {
    return qn_obj_new_bool(autoreload_is_enabled());
}
static qn_obj_t runtime_set_autoreload(qn_obj_t self, qn_obj_t enabled) {
    // Goes by truth value, not by type: 1 or "x" switches reloading on, while 0, None or an empty
    // list switches it off.
    if (qn_obj_is_true(enabled)) {
        autoreload_enable();
    } else {
        autoreload_disable();
    }
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(runtime_autoreload, runtime_get_autoreload, runtime_set_autoreload);

// Shared setter of the properties with fixed values. It raises without looking at the value, so
// even writing back what was just read, such as ble_workflow = False, fails.
static qn_obj_t runtime_refuse_write(qn_obj_t self, qn_obj_t value) {
    qn_raise_type(&qn_type_NotImplementedError);
}

static qn_obj_t runtime_get_false(qn_obj_t self) {
    return qn_const_false;
}
KV_READ_WRITE_PROPERTY(runtime_ble_workflow, runtime_get_false, runtime_refuse_write);

static qn_obj_t runtime_get_zero(qn_obj_t self) {
    return QN_OBJ_NEW_SMALL_INT(0);
}
KV_READ_WRITE_PROPERTY(runtime_rgb_status_brightness, runtime_get_zero, runtime_refuse_write);

// The primary display (the one the supervisor's terminal uses): the display in the slot, or None.
static qn_obj_t runtime_get_display(qn_obj_t self) {
    return common_hal_displayio_get_primary_display();
}
static qn_obj_t runtime_set_display(qn_obj_t self, qn_obj_t display) {
    // The object is handed on as given, None included; no type check happens on this side.
    common_hal_displayio_set_primary_display(display);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(runtime_display, runtime_get_display, runtime_set_display);

// Each name points to the _obj that a property macro above defines, so a new property needs both
// the macro and a row here.
static const qn_rom_map_elem_t runtime_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_usb_connected), QN_ROM_PTR(&runtime_usb_connected_obj)},
    {QN_ROM_QSTR(QN_QSTR_serial_connected), QN_ROM_PTR(&runtime_serial_connected_obj)},
    {QN_ROM_QSTR(QN_QSTR_serial_bytes_available), QN_ROM_PTR(&runtime_serial_bytes_available_obj)},
    {QN_ROM_QSTR(QN_QSTR_run_reason), QN_ROM_PTR(&runtime_run_reason_obj)},
    {QN_ROM_QSTR(QN_QSTR_safe_mode_reason), QN_ROM_PTR(&runtime_safe_mode_reason_obj)},
    {QN_ROM_QSTR(QN_QSTR_autoreload), QN_ROM_PTR(&runtime_autoreload_obj)},
    {QN_ROM_QSTR(QN_QSTR_ble_workflow), QN_ROM_PTR(&runtime_ble_workflow_obj)},
    {QN_ROM_QSTR(QN_QSTR_rgb_status_brightness), QN_ROM_PTR(&runtime_rgb_status_brightness_obj)},
    {QN_ROM_QSTR(QN_QSTR_display), QN_ROM_PTR(&runtime_display_obj)},
};
static QN_DEFINE_CONST_DICT(runtime_locals, runtime_locals_table);

// The special-accessors flag makes attribute reads and writes run the property getters and
// setters. No make_new slot is given, so programs use the existing object and can't construct
// another.
QN_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, QN_QSTR_Runtime, QN_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &runtime_locals);
