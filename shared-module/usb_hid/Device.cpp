// usb_hid.Device's records: the three built-in devices byte-exact, construction, report-ID lookup, sending
// input reports and reading the host's output reports.
#include "shared-module/usb_hid/Device.h"
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/usb_hid.h"
#include "py/runtime.h"
#include "shared-module/usb_hid/__init__.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/tick.h"

// How long send_report waits for the host to configure the interface or take queued reports.
#define SEND_WAIT_MS 2000

static const uint8_t keyboard_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01, 0x05, 0x08,
    0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00,
    0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0,
};
static const uint8_t mouse_report_descriptor[] = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x85, 0x02, 0x05, 0x09, 0x19, 0x01, 0x29, 0x05,
    0x15, 0x00, 0x25, 0x01, 0x95, 0x05, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x03, 0x81, 0x01, 0x05, 0x01,
    0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0x09, 0x38, 0x15, 0x81,
    0x25, 0x7F, 0x75, 0x08, 0x95, 0x01, 0x81, 0x06, 0xC0, 0xC0,
};
static const uint8_t consumer_control_report_descriptor[] = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x10, 0x95, 0x01, 0x15, 0x01,
    0x26, 0x8C, 0x02, 0x19, 0x01, 0x2A, 0x8C, 0x02, 0x81, 0x00, 0xC0,
};

#define BUILTIN_DEVICE(descriptor, page, use, id, in_len, out_len)                                            \
    {{&usb_hid_device_type}, descriptor, {}, {}, {}, sizeof descriptor, {id}, {in_len}, {out_len}, page, use, 1, \
     nullptr}
const usb_hid_device_obj_t usb_hid_device_keyboard_obj = BUILTIN_DEVICE(keyboard_report_descriptor, 0x01, 0x06, 1, 8, 1);
const usb_hid_device_obj_t usb_hid_device_mouse_obj = BUILTIN_DEVICE(mouse_report_descriptor, 0x01, 0x02, 2, 4, 0);
const usb_hid_device_obj_t usb_hid_device_consumer_control_obj =
    BUILTIN_DEVICE(consumer_control_report_descriptor, 0x0C, 0x01, 3, 2, 0);

void common_hal_usb_hid_device_construct(usb_hid_device_obj_t *self, const uint8_t *descriptor, uint16_t length,
                                         uint16_t usage_page, uint16_t usage, size_t n_ids, const uint8_t *ids,
                                         const uint8_t *in_lengths, const uint8_t *out_lengths) {
    uint8_t *copy = (uint8_t *)m_malloc(length > 0 ? length : 1);
    memcpy(copy, descriptor, length);
    self->report_descriptor = copy;
    self->report_descriptor_length = length;
    self->usage_page = usage_page;
    self->usage = usage;
    self->num_report_ids = (uint8_t)n_ids;
    memcpy(self->report_ids, ids, n_ids);
    memcpy(self->in_report_lengths, in_lengths, n_ids);
    memcpy(self->out_report_lengths, out_lengths, n_ids);
}

size_t common_hal_usb_hid_device_validate_report_id(const usb_hid_device_obj_t *self, qn_obj_t report_id) {
    if (report_id == qn_const_none || report_id == QN_OBJ_NULL) {
        if (self->num_report_ids == 1) {
            return 0;
        }
    } else if (qn_obj_is_int(report_id)) {
        qn_int_t id = qn_obj_get_int(report_id);
        for (size_t i = 0; i < self->num_report_ids; i++) {
            if (self->report_ids[i] == id) {
                return i;
            }
        }
    }
    qn_arg_error_invalid(QN_QSTR_report_id);
}

void common_hal_usb_hid_device_send_report(const usb_hid_device_obj_t *self, const uint8_t *report, size_t len,
                                           size_t index) {
    const usb_hid_device_obj_t *record = usb_hid_active_record(self);
    uint8_t id = self->report_ids[index];
    uint8_t packet[HID_REPORT_MAX];
    size_t n = 0;
    if (id != 0) {
        packet[n++] = id;
    }
    memcpy(packet + n, report, len);
    n += len;
    usb_hid_lock();
    if (record->in_report_buffers[index] != nullptr) {
        memcpy(record->in_report_buffers[index], report, len);  // what GET_REPORT answers
    }
    usb_hid_unlock();
    // Waits, running background work, for the host to configure the interface and to take queued reports.
    uint64_t start = supervisor_ticks_ms64();
    int err;
    while ((err = hid_device_submit_report(packet, (uint16_t)n)) != 0 && err != -EINVAL &&
           supervisor_ticks_ms64() - start < SEND_WAIT_MS) {
        qn_hal_delay_ms(1);
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    if (err != 0) {
        qn_raise_OSError_msg(QN_ERROR_TEXT("USB error"));
    }
}

qn_obj_t common_hal_usb_hid_device_get_last_received_report(const usb_hid_device_obj_t *self, size_t index) {
    const usb_hid_device_obj_t *record = usb_hid_active_record(self);
    uint8_t report[HID_REPORT_MAX];
    size_t n = 0;
    bool fresh = false;
    usb_hid_lock();
    if (record->out_report_buffers[index] != nullptr && record->out_report_buffers_updated[index]) {
        n = record->out_report_lengths[index];
        memcpy(report, record->out_report_buffers[index], n);
        ((usb_hid_device_obj_t *)record)->out_report_buffers_updated[index] = 0;
        fresh = true;
    }
    usb_hid_unlock();
    return fresh ? qn_obj_new_bytes(report, n) : qn_const_none;
}
