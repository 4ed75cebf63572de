// The HID class of the USB device stack as the firmware uses it: one HID interface with an interrupt IN and
// an interrupt OUT endpoint, over a report descriptor the firmware supplies, with callbacks for the host's
// report and protocol requests.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define HID_REPORT_TYPE_INPUT 1
#define HID_REPORT_TYPE_OUTPUT 2
#define HID_REPORT_TYPE_FEATURE 3
#define HID_PROTOCOL_BOOT 0
#define HID_PROTOCOL_REPORT 1
// The longest report (with its report-ID byte) that goes either way.
#define HID_REPORT_MAX 256

// Called on the USB stack's thread.
typedef struct {
    // The host configured the interface (true) or the configuration went away (false).
    void (*iface_ready)(bool ready);
    // GET_REPORT: fills up to len bytes of buf; the count, or a negative errno (-ENOTSUP, -EINVAL) to stall.
    int (*get_report)(uint8_t type, uint8_t id, uint8_t *buf, uint16_t len);
    // SET_REPORT, and output reports on the interrupt OUT endpoint (type output, id 0): 0 or a negative errno.
    int (*set_report)(uint8_t type, uint8_t id, const uint8_t *data, uint16_t len);
    // SET_PROTOCOL: HID_PROTOCOL_BOOT or HID_PROTOCOL_REPORT.
    void (*set_protocol)(uint8_t protocol);
} hid_device_ops_t;

// Before usbd_init: the report descriptor (kept, not copied), the boot interface's protocol code (0 none,
// 1 keyboard, 2 mouse) and the callbacks. 0 or a negative errno.
int hid_device_register(const uint8_t *report_descriptor, uint16_t length, uint8_t boot_protocol_code,
                        const hid_device_ops_t *ops);
// Queues an input report (its ID byte, when there is one, included) for the host's next interrupt IN
// transfer. 0; -EACCES while the interface is not configured; -EBUSY while the queue is full; -EINVAL for
// an empty or oversize report.
int hid_device_submit_report(const uint8_t *report, uint16_t length);
