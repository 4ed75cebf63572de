// The HID device record behind usb_hid.Device: report descriptor, report IDs with their input and output
// lengths, and the report buffers an interpreter run gives the stored records.
#pragma once
#include <stdint.h>
#include "py/obj.h"

#define USB_HID_MAX_REPORT_IDS 6

typedef struct usb_hid_device_obj {
    qn_obj_base_t base;
    const uint8_t *report_descriptor;  // cleared once copied into the combined descriptor
    uint8_t *in_report_buffers[USB_HID_MAX_REPORT_IDS];   // Python heap, or NULL
    uint8_t *out_report_buffers[USB_HID_MAX_REPORT_IDS];  // Python heap, or NULL
    uint8_t out_report_buffers_updated[USB_HID_MAX_REPORT_IDS];
    uint16_t report_descriptor_length;
    uint8_t report_ids[USB_HID_MAX_REPORT_IDS];
    uint8_t in_report_lengths[USB_HID_MAX_REPORT_IDS];   // without the report-ID byte
    uint8_t out_report_lengths[USB_HID_MAX_REPORT_IDS];  // without the report-ID byte
    uint16_t usage_page, usage;
    uint8_t num_report_ids;
    // A stored record: the object usb_hid.enable was given (so that its methods find this record).
    const struct usb_hid_device_obj *source;
} usb_hid_device_obj_t;

extern const qn_obj_type_t usb_hid_device_type;
extern const usb_hid_device_obj_t usb_hid_device_keyboard_obj;
extern const usb_hid_device_obj_t usb_hid_device_mouse_obj;
extern const usb_hid_device_obj_t usb_hid_device_consumer_control_obj;

// Fills a new record; the descriptor is copied onto the Python heap.
void common_hal_usb_hid_device_construct(usb_hid_device_obj_t *self, const uint8_t *descriptor, uint16_t length,
                                         uint16_t usage_page, uint16_t usage, size_t n_ids, const uint8_t *ids,
                                         const uint8_t *in_lengths, const uint8_t *out_lengths);
// The index of report_id among the device's IDs (None: its only one); ValueError "Invalid report_id".
size_t common_hal_usb_hid_device_validate_report_id(const usb_hid_device_obj_t *self, qn_obj_t report_id);
// Waits up to 2 s for the host to configure the interface, then queues the report; OSError("USB error").
void common_hal_usb_hid_device_send_report(const usb_hid_device_obj_t *self, const uint8_t *report, size_t len,
                                           size_t index);
// The output report the host sent for that ID since it was last read, as bytes, or None.
qn_obj_t common_hal_usb_hid_device_get_last_received_report(const usb_hid_device_obj_t *self, size_t index);
