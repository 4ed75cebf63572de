// The usb_hid module: enable and disable with their checks, devices, get_boot_device, set_interface_name
// and the Device class.
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/usb_hid/__init__.h"

static qn_obj_t usb_hid_enable(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_devices, ARG_boot_device };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_devices, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_boot_device, QN_ARG_INT, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t devices = vals[ARG_devices].u_obj;
    size_t n = (size_t)qn_obj_get_int(qn_obj_len(devices));
    qn_arg_validate_length_max(n, USB_HID_MAX_DEVICES, QN_QSTR_devices);
    qn_obj_t items[USB_HID_MAX_DEVICES];
    for (size_t i = 0; i < n; i++) {
        items[i] = qn_obj_subscr(devices, QN_OBJ_NEW_SMALL_INT(i), QN_OBJ_SENTINEL);
        qn_arg_validate_type(items[i], &usb_hid_device_type, QN_QSTR_devices);
    }
    uint8_t boot_device = (uint8_t)qn_arg_validate_int_range(vals[ARG_boot_device].u_int, 0, 2, QN_QSTR_boot_device);
    common_hal_usb_hid_enable(n, items, boot_device);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(usb_hid_enable_obj, 1, usb_hid_enable);

static qn_obj_t usb_hid_disable(void) {
    common_hal_usb_hid_enable(0, nullptr, 0);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(usb_hid_disable_obj, usb_hid_disable);

static qn_obj_t usb_hid_get_boot_device(void) { return QN_OBJ_NEW_SMALL_INT(common_hal_usb_hid_get_boot_device()); }
static QN_DEFINE_CONST_FUN_OBJ_0(usb_hid_get_boot_device_obj, usb_hid_get_boot_device);

static qn_obj_t usb_hid_set_interface_name(qn_obj_t name_in) {
    if (!qn_obj_is_str(name_in)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_interface_name, QN_QSTR_str,
                                (qstr)qn_obj_get_type(name_in)->name);
    }
    size_t len;
    const char *name = qn_obj_str_get_data(name_in, &len);
    qn_arg_validate_length_range(len, 1, 126, QN_QSTR_interface_name);
    common_hal_usb_hid_set_interface_name(name, len);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(usb_hid_set_interface_name_obj, usb_hid_set_interface_name);

// usb_hid.devices changes with enable and with each run, so it is looked up when read.
static qn_obj_t usb_hid_getattr(qn_obj_t attr) {
    return QN_OBJ_QSTR_VALUE(attr) == QN_QSTR_devices ? common_hal_usb_hid_get_devices() : QN_OBJ_NULL;
}
static QN_DEFINE_CONST_FUN_OBJ_1(usb_hid_getattr_obj, usb_hid_getattr);

static const qn_rom_map_elem_t usb_hid_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_usb_hid)},
    {QN_ROM_QSTR(QN_QSTR_Device), QN_ROM_PTR(&usb_hid_device_type)},
    {QN_ROM_QSTR(QN_QSTR_enable), QN_ROM_PTR(&usb_hid_enable_obj)},
    {QN_ROM_QSTR(QN_QSTR_disable), QN_ROM_PTR(&usb_hid_disable_obj)},
    {QN_ROM_QSTR(QN_QSTR_get_boot_device), QN_ROM_PTR(&usb_hid_get_boot_device_obj)},
    {QN_ROM_QSTR(QN_QSTR_set_interface_name), QN_ROM_PTR(&usb_hid_set_interface_name_obj)},
    {QN_ROM_QSTR(QN_QSTR___getattr__), QN_ROM_PTR(&usb_hid_getattr_obj)},
};
QN_DEFINE_MODULE(qn_module_usb_hid, usb_hid_module_globals_table);
