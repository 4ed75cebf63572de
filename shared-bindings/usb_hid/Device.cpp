// usb_hid.Device: the constructor's argument rules and messages, send_report, get_last_received_report,
// usage_page and usage, and the built-in devices as class attributes.
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "shared-module/usb_hid/Device.h"

// Each element of a sequence as a byte (0 to 255); arg_name names the sequence in messages.
static void bytes_of(qn_obj_t seq, size_t n, uint8_t *out, qstr arg_name) {
    for (size_t i = 0; i < n; i++) {
        qn_obj_t item = qn_obj_subscr(seq, QN_OBJ_NEW_SMALL_INT(i), QN_OBJ_SENTINEL);
        out[i] = (uint8_t)qn_arg_validate_int_range(qn_obj_get_int(item), 0, 255, arg_name);
    }
}

static size_t length_of(qn_obj_t seq) { return (size_t)qn_obj_get_int(qn_obj_len(seq)); }

static qn_obj_t usb_hid_device_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_report_descriptor, ARG_usage_page, ARG_usage, ARG_report_ids, ARG_in_report_lengths, ARG_out_report_lengths };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_report_descriptor, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_usage_page, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_usage, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_report_ids, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_in_report_lengths, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_out_report_lengths, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    size_t descriptor_len;
    const byte *descriptor = qn_bytes_like_arg(vals[ARG_report_descriptor].u_obj, &descriptor_len);
    qn_arg_validate_length_max(descriptor_len, 0xffff, QN_QSTR_report_descriptor);
    uint16_t usage_page = (uint16_t)qn_arg_validate_int_range(vals[ARG_usage_page].u_int, 1, 0xFFFF, QN_QSTR_usage_page);
    uint16_t usage = (uint16_t)qn_arg_validate_int_range(vals[ARG_usage].u_int, 0, 0xFFFF, QN_QSTR_usage);
    qn_obj_t ids_obj = vals[ARG_report_ids].u_obj;
    size_t n = qn_arg_validate_length_range(length_of(ids_obj), 1, USB_HID_MAX_REPORT_IDS, QN_QSTR_report_ids);
    if (length_of(vals[ARG_in_report_lengths].u_obj) != n || length_of(vals[ARG_out_report_lengths].u_obj) != n) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q, %q, and %q must all be the same length"), QN_QSTR_report_ids,
                                 QN_QSTR_in_report_lengths, QN_QSTR_out_report_lengths);
    }
    uint8_t ids[USB_HID_MAX_REPORT_IDS], in_lengths[USB_HID_MAX_REPORT_IDS], out_lengths[USB_HID_MAX_REPORT_IDS];
    bytes_of(ids_obj, n, ids, QN_QSTR_report_ids);
    bytes_of(vals[ARG_in_report_lengths].u_obj, n, in_lengths, QN_QSTR_in_report_lengths);
    bytes_of(vals[ARG_out_report_lengths].u_obj, n, out_lengths, QN_QSTR_out_report_lengths);
    for (size_t i = 0; i < n; i++) {
        if (ids[i] == 0 && n > 1) {
            qn_raise_ValueError_varg(QN_ERROR_TEXT("%q length must be %d"), QN_QSTR_report_id_space_0, 1);
        }
    }
    usb_hid_device_obj_t *self = qn_obj_malloc(usb_hid_device_obj_t, &usb_hid_device_type);
    common_hal_usb_hid_device_construct(self, descriptor, (uint16_t)descriptor_len, usage_page, usage, n, ids,
                                        in_lengths, out_lengths);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t usb_hid_device_send_report(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_report, ARG_report_id };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_report, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_report_id, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    const usb_hid_device_obj_t *self = (const usb_hid_device_obj_t *)QN_OBJ_TO_PTR(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    size_t index = common_hal_usb_hid_device_validate_report_id(self, vals[ARG_report_id].u_obj);
    size_t len;
    const byte *report = qn_bytes_like_arg(vals[ARG_report].u_obj, &len);
    qn_arg_validate_length(len, self->in_report_lengths[index], QN_QSTR_report);
    common_hal_usb_hid_device_send_report(self, report, len, index);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(usb_hid_device_send_report_obj, 2, usb_hid_device_send_report);

static qn_obj_t usb_hid_device_get_last_received_report(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const qn_arg_t allowed[] = {{QN_QSTR_report_id, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}}};
    const usb_hid_device_obj_t *self = (const usb_hid_device_obj_t *)QN_OBJ_TO_PTR(args[0]);
    qn_arg_val_t report_id;
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, 1, allowed, &report_id);
    size_t index = common_hal_usb_hid_device_validate_report_id(self, report_id.u_obj);
    return common_hal_usb_hid_device_get_last_received_report(self, index);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(usb_hid_device_get_last_received_report_obj, 1, usb_hid_device_get_last_received_report);

static qn_obj_t usb_hid_device_get_usage_page(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(((const usb_hid_device_obj_t *)QN_OBJ_TO_PTR(self_in))->usage_page);
}
KV_READ_ONLY_PROPERTY(usb_hid_device_usage_page, usb_hid_device_get_usage_page);

static qn_obj_t usb_hid_device_get_usage(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(((const usb_hid_device_obj_t *)QN_OBJ_TO_PTR(self_in))->usage);
}
KV_READ_ONLY_PROPERTY(usb_hid_device_usage, usb_hid_device_get_usage);

static const qn_rom_map_elem_t usb_hid_device_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_send_report), QN_ROM_PTR(&usb_hid_device_send_report_obj)},
    {QN_ROM_QSTR(QN_QSTR_get_last_received_report), QN_ROM_PTR(&usb_hid_device_get_last_received_report_obj)},
    {QN_ROM_QSTR(QN_QSTR_usage_page), QN_ROM_PTR(&usb_hid_device_usage_page_obj)},
    {QN_ROM_QSTR(QN_QSTR_usage), QN_ROM_PTR(&usb_hid_device_usage_obj)},
    {QN_ROM_QSTR(QN_QSTR_KEYBOARD), QN_ROM_PTR(&usb_hid_device_keyboard_obj)},
    {QN_ROM_QSTR(QN_QSTR_MOUSE), QN_ROM_PTR(&usb_hid_device_mouse_obj)},
    {QN_ROM_QSTR(QN_QSTR_CONSUMER_CONTROL), QN_ROM_PTR(&usb_hid_device_consumer_control_obj)},
};
static QN_DEFINE_CONST_DICT(usb_hid_device_locals, usb_hid_device_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(usb_hid_device_type, QN_QSTR_Device, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, usb_hid_device_make_new,
                         locals_dict, &usb_hid_device_locals);
