// The HID class driver: the interface, HID and endpoint descriptors, the report descriptor on request,
// GET/SET REPORT, GET/SET IDLE and GET/SET PROTOCOL, input reports queued for the interrupt IN endpoint and
// output reports from the interrupt OUT endpoint handed to the firmware.
#include "platform/usb_hid.h"
#include "platform/errno_codes.h"
#include <pthread.h>
#include <string.h>
#include "platform/usb/usb_class.h"

#define DESC_HID 0x21
#define DESC_REPORT 0x22
#define REQ_GET_DESCRIPTOR 0x06
#define REQ_GET_REPORT 0x01
#define REQ_GET_IDLE 0x02
#define REQ_GET_PROTOCOL 0x03
#define REQ_SET_REPORT 0x09
#define REQ_SET_IDLE 0x0a
#define REQ_SET_PROTOCOL 0x0b
#define HID_PACKET_SIZE 64
#define POLL_INTERVAL_MS 1
#define QUEUE_REPORTS 4

typedef struct {
    uint16_t len;
    uint8_t data[HID_REPORT_MAX];
} queued_report_t;

typedef struct {
    pthread_mutex_t lock;  // the queue: the firmware's thread against the USB stack's
    const uint8_t *report_descriptor;
    uint16_t report_descriptor_length;
    uint8_t boot_code;
    const hid_device_ops_t *ops;
    bool configured;  // atomic
    uint8_t in_ep;    // atomic; 0 until placed
    uint8_t idle, protocol;
    queued_report_t queue[QUEUE_REPORTS];
    uint8_t head, count;
} hid_t;

static hid_t hid = {PTHREAD_MUTEX_INITIALIZER, nullptr, 0, 0, nullptr, false, 0, 0, HID_PROTOCOL_REPORT, {}, 0, 0};

int hid_device_register(const uint8_t *report_descriptor, uint16_t length, uint8_t boot_protocol_code,
                        const hid_device_ops_t *ops) {
    if (report_descriptor == nullptr || length == 0 || boot_protocol_code > 2 || ops == nullptr) {
        return -EINVAL;
    }
    hid.report_descriptor = report_descriptor;
    hid.report_descriptor_length = length;
    hid.boot_code = boot_protocol_code;
    hid.ops = ops;
    return 0;
}

static void hid_descriptor(uint8_t out[9]) {
    const uint8_t d[9] = {9, DESC_HID, 0x11, 0x01, 0, 1, DESC_REPORT, (uint8_t)hid.report_descriptor_length,
                          (uint8_t)(hid.report_descriptor_length >> 8)};
    memcpy(out, d, sizeof d);
}

static size_t descriptors(const usbd_class_place_t *p, uint8_t *out, size_t room) {
    uint8_t ep = p->first_endpoint;
    __atomic_store_n(&hid.in_ep, (uint8_t)(0x80 | ep), __ATOMIC_SEQ_CST);
    uint8_t d[9 + 9 + 7 + 7] = {
        9, 0x04, p->first_interface, 0, 2, 0x03, (uint8_t)(hid.boot_code != 0), hid.boot_code,
        p->interface_string,
    };
    hid_descriptor(d + 9);
    const uint8_t eps[14] = {7, 0x05, (uint8_t)(0x80 | ep), 0x03, HID_PACKET_SIZE, 0, POLL_INTERVAL_MS,
                             7, 0x05, ep, 0x03, HID_PACKET_SIZE, 0, POLL_INTERVAL_MS};
    memcpy(d + 18, eps, sizeof eps);
    if (sizeof d > room) {
        return 0;
    }
    memcpy(out, d, sizeof d);
    return sizeof d;
}

static int copy_out(uint8_t *data, uint16_t room, const void *src, size_t len) {
    size_t n = len < room ? len : room;
    memcpy(data, src, n);
    return (int)n;
}

static int control(const usbd_class_place_t *p, const uint8_t setup[8], uint8_t *data, uint16_t len) {
    uint8_t type = setup[0] & USB_SETUP_TYPE_MASK;
    uint8_t value_low = setup[2], value_high = setup[3];
    if (type == USB_SETUP_TYPE_STANDARD) {
        if (setup[1] != REQ_GET_DESCRIPTOR || (setup[0] & 0x80) == 0) {
            return -ENOTSUP;
        }
        if (value_high == DESC_REPORT) {
            return copy_out(data, len, hid.report_descriptor, hid.report_descriptor_length);
        }
        if (value_high == DESC_HID) {
            uint8_t d[9];
            hid_descriptor(d);
            return copy_out(data, len, d, sizeof d);
        }
        return -EINVAL;
    }
    if (type != USB_SETUP_TYPE_CLASS || hid.ops == nullptr) {
        return -ENOTSUP;
    }
    switch (setup[1]) {
        case REQ_GET_REPORT:
            return hid.ops->get_report(value_high, value_low, data, len);
        case REQ_SET_REPORT:
            return hid.ops->set_report(value_high, value_low, data, len);
        case REQ_GET_IDLE:
            return copy_out(data, len, &hid.idle, 1);
        case REQ_SET_IDLE:
            hid.idle = value_high;
            return 0;
        case REQ_GET_PROTOCOL:
            return copy_out(data, len, &hid.protocol, 1);
        case REQ_SET_PROTOCOL:
            if (value_low > HID_PROTOCOL_REPORT) {
                return -EINVAL;
            }
            hid.protocol = value_low;
            hid.ops->set_protocol(value_low);
            return 0;
        default:
            return -ENOTSUP;
    }
}

static int transfer(const usbd_class_place_t *p, uint8_t ep, uint8_t *data, uint32_t len) {
    if ((ep & 0x80) == 0) {
        // An output report; one the firmware refuses is dropped, as a device drops a report it cannot use.
        if (hid.ops != nullptr && len > 0) {
            hid.ops->set_report(HID_REPORT_TYPE_OUTPUT, 0, data, (uint16_t)(len < 0xffff ? len : 0xffff));
        }
        return (int)len;
    }
    pthread_mutex_lock(&hid.lock);
    int r = -EAGAIN;
    if (hid.count > 0) {
        const queued_report_t *q = &hid.queue[hid.head];
        r = copy_out(data, (uint16_t)(len < 0xffff ? len : 0xffff), q->data, q->len);
        hid.head = (uint8_t)((hid.head + 1) % QUEUE_REPORTS);
        hid.count--;
    }
    pthread_mutex_unlock(&hid.lock);
    return r;
}

static bool clear_halt(const usbd_class_place_t *p, uint8_t ep) { return true; }

static void reset(bool configured) {
    pthread_mutex_lock(&hid.lock);
    hid.count = 0;
    pthread_mutex_unlock(&hid.lock);
    hid.protocol = HID_PROTOCOL_REPORT;
    hid.idle = 0;
    __atomic_store_n(&hid.configured, configured, __ATOMIC_SEQ_CST);
    if (hid.ops != nullptr) {
        hid.ops->iface_ready(configured);
    }
}

int hid_device_submit_report(const uint8_t *report, uint16_t length) {
    if (length == 0 || length > HID_REPORT_MAX) {
        return -EINVAL;
    }
    if (!__atomic_load_n(&hid.configured, __ATOMIC_SEQ_CST)) {
        return -EACCES;
    }
    pthread_mutex_lock(&hid.lock);
    int r = -EBUSY;
    if (hid.count < QUEUE_REPORTS) {
        queued_report_t *q = &hid.queue[(hid.head + hid.count) % QUEUE_REPORTS];
        memcpy(q->data, report, length);
        q->len = length;
        hid.count++;
        r = 0;
    }
    pthread_mutex_unlock(&hid.lock);
    uint8_t ep = __atomic_load_n(&hid.in_ep, __ATOMIC_SEQ_CST);
    if (r == 0 && ep != 0) {
        usbd_class_ep_ready(ep);
    }
    return r;
}

const usbd_class_t usbd_class_hid_0 = {"hid_0", 1, 1, descriptors, control, transfer, clear_halt, reset};
