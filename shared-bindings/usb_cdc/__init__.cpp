// The usb_cdc module: enable and disable (boot.py's choice of serial ports, applied at the next USB
// start-up), console and data, and the Serial class.
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/usb_cdc/Serial.h"
#include "supervisor/shared/usb.h"

static qn_obj_t usb_cdc_enable(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_console, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_data, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    usb_cdc_set_enabled(vals[ARG_console].u_bool, vals[ARG_data].u_bool);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

static qn_obj_t usb_cdc_disable(void) {
    usb_cdc_set_enabled(false, false);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

// console and data are the ports USB start-up constructed, so they are looked up when read.
static qn_obj_t usb_cdc_getattr(qn_obj_t attr) {
    switch (QN_OBJ_QSTR_VALUE(attr)) {
        case QN_QSTR_console:
            return usb_cdc_console_constructed() ? QN_OBJ_FROM_PTR(&usb_cdc_console_obj) : qn_const_none;
        case QN_QSTR_data:
            return usb_cdc_data_constructed() ? QN_OBJ_FROM_PTR(&usb_cdc_data_obj) : qn_const_none;
        default:
            return QN_OBJ_NULL;
    }
}
static QN_DEFINE_CONST_FUN_OBJ_1(usb_cdc_getattr_obj, usb_cdc_getattr);

static const qn_rom_map_elem_t usb_cdc_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_usb_cdc)},
    {QN_ROM_QSTR(QN_QSTR_Serial), QN_ROM_PTR(&usb_cdc_serial_type)},
    {QN_ROM_QSTR(QN_QSTR_enable), QN_ROM_PTR(&usb_cdc_enable_obj)},
    {QN_ROM_QSTR(QN_QSTR_disable), QN_ROM_PTR(&usb_cdc_disable_obj)},
    {QN_ROM_QSTR(QN_QSTR___getattr__), QN_ROM_PTR(&usb_cdc_getattr_obj)},
};
QN_DEFINE_MODULE(qn_module_usb_cdc, usb_cdc_module_globals_table);
