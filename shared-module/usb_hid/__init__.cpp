// The usb_hid state: stored device records (static, chosen by boot.py), the combined report descriptor
// (outer heap, for the whole uptime), the host's requests, and the report buffers of the current run
// (Python heap). The USB stack's thread touches the buffers only under the lock, and only while a run
// holds them.
#include "shared-module/usb_hid/__init__.h"
#include <pthread.h>
#include <string.h>
#include "platform/errno_codes.h"
#include "platform/usb_hid.h"
#include "py/gc.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/usb.h"

#define INTERFACE_NAME_ROOM 128

static usb_hid_device_obj_t hid_devices[USB_HID_MAX_DEVICES];
static uint8_t num_hid_devices;
static bool descriptor_owned[USB_HID_MAX_DEVICES];  // hid_devices[i].report_descriptor is outer heap
static qn_obj_t hid_devices_tuple;  // this run's usb_hid.devices, or null
static uint8_t hid_boot_device;
static bool hid_boot_device_requested;  // atomic: the host selected the boot protocol
static bool hid_interface_ready;        // atomic: the host configured the interface
static bool buffers_held;               // under the lock: a run's buffers are in the records
static uint8_t *hid_report_descriptor;  // the combined descriptor
static char *interface_name;            // set_interface_name's buffer (outer heap)
static pthread_mutex_t buffers_lock = PTHREAD_MUTEX_INITIALIZER;

// The boot-protocol records: report ID 0, no descriptor.
static const usb_hid_device_obj_t boot_keyboard = {
    {&usb_hid_device_type}, nullptr, {}, {}, {}, 0, {0}, {8}, {1}, 0x01, 0x06, 1, nullptr};
static const usb_hid_device_obj_t boot_mouse = {
    {&usb_hid_device_type}, nullptr, {}, {}, {}, 0, {0}, {4}, {0}, 0x01, 0x02, 1, nullptr};

void usb_hid_lock(void) { pthread_mutex_lock(&buffers_lock); }
void usb_hid_unlock(void) { pthread_mutex_unlock(&buffers_lock); }
bool usb_hid_interface_ready(void) { return __atomic_load_n(&hid_interface_ready, __ATOMIC_SEQ_CST); }

static bool is_builtin(const usb_hid_device_obj_t *d) {
    return d == &usb_hid_device_keyboard_obj || d == &usb_hid_device_mouse_obj ||
           d == &usb_hid_device_consumer_control_obj || d == &boot_keyboard || d == &boot_mouse;
}

static void drop_stored(void) {
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        if (descriptor_owned[i]) {
            port_free((void *)hid_devices[i].report_descriptor);
            descriptor_owned[i] = false;
        }
    }
    num_hid_devices = 0;
}

// Stores a copy of *d; a descriptor that does not live in the firmware image moves to the outer heap,
// since the heap it came from ends with the run.
static void store(const usb_hid_device_obj_t *d) {
    uint8_t i = num_hid_devices;
    hid_devices[i] = *d;
    memset(hid_devices[i].in_report_buffers, 0, sizeof hid_devices[i].in_report_buffers);
    memset(hid_devices[i].out_report_buffers, 0, sizeof hid_devices[i].out_report_buffers);
    memset(hid_devices[i].out_report_buffers_updated, 0, sizeof hid_devices[i].out_report_buffers_updated);
    hid_devices[i].source = d->source != nullptr ? d->source : d;
    if (!is_builtin(d) && d->report_descriptor != nullptr) {
        uint8_t *copy = (uint8_t *)port_malloc(d->report_descriptor_length, false);
        if (copy == nullptr) {
            qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
        }
        memcpy(copy, d->report_descriptor, d->report_descriptor_length);
        hid_devices[i].report_descriptor = copy;
        descriptor_owned[i] = true;
    }
    num_hid_devices++;
}

static void store_builtin_defaults(void) {
    drop_stored();
    store(&usb_hid_device_keyboard_obj);
    store(&usb_hid_device_mouse_obj);
    store(&usb_hid_device_consumer_control_obj);
}

void usb_hid_set_defaults(void) {
    store_builtin_defaults();
    hid_boot_device = 0;
    __atomic_store_n(&hid_boot_device_requested, false, __ATOMIC_SEQ_CST);
    __atomic_store_n(&hid_interface_ready, false, __ATOMIC_SEQ_CST);
}

void common_hal_usb_hid_enable(size_t n, const qn_obj_t *devices, uint8_t boot_device) {
    if (usb_hid_interface_ready()) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Cannot change USB devices now"));
    }
    usb_hid_lock();
    bool held = buffers_held;
    usb_hid_unlock();
    if (held) {
        usb_hid_release_devices();
    }
    drop_stored();
    for (size_t i = 0; i < n; i++) {
        store((const usb_hid_device_obj_t *)QN_OBJ_TO_PTR(devices[i]));
    }
    hid_boot_device = boot_device;
    if (held) {
        usb_hid_setup_devices();
    } else {
        hid_devices_tuple = QN_OBJ_NULL;
    }
}

qn_obj_t common_hal_usb_hid_get_devices(void) {
    return hid_devices_tuple != QN_OBJ_NULL ? hid_devices_tuple : qn_const_empty_tuple;
}

uint8_t common_hal_usb_hid_get_boot_device(void) {
    return __atomic_load_n(&hid_boot_device_requested, __ATOMIC_SEQ_CST) ? hid_boot_device : 0;
}

void common_hal_usb_hid_set_interface_name(const char *name, size_t len) {
    if (interface_name == nullptr && (interface_name = (char *)port_malloc(INTERFACE_NAME_ROOM, false)) == nullptr) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
    }
    memcpy(interface_name, name, len);
    interface_name[len] = '\0';
}

const usb_hid_device_obj_t *usb_hid_active_record(const usb_hid_device_obj_t *self) {
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        if (self == &hid_devices[i]) {
            return self;
        }
    }
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        if (hid_devices[i].source == self) {
            return &hid_devices[i];
        }
    }
    return self;
}

// ---- the HID class's callbacks, on the USB stack's thread ----

static void on_iface_ready(bool ready) { __atomic_store_n(&hid_interface_ready, ready, __ATOMIC_SEQ_CST); }

static void on_set_protocol(uint8_t protocol) {
    __atomic_store_n(&hid_boot_device_requested, protocol == HID_PROTOCOL_BOOT, __ATOMIC_SEQ_CST);
}

// The stored record and report index for a report ID; under the lock.
static usb_hid_device_obj_t *find_report(uint8_t id, size_t *index) {
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        for (uint8_t k = 0; k < hid_devices[i].num_report_ids; k++) {
            if (hid_devices[i].report_ids[k] == id) {
                *index = k;
                return &hid_devices[i];
            }
        }
    }
    return nullptr;
}

static int on_set_report(uint8_t type, uint8_t id, const uint8_t *data, uint16_t len) {
    if (type != HID_REPORT_TYPE_OUTPUT && type != HID_REPORT_TYPE_FEATURE) {
        return -ENOTSUP;
    }
    usb_hid_lock();
    int r = -EINVAL;
    size_t index = 0;
    if (id != 0 && len > 0 && data[0] == id) {
        data++;
        len--;
    } else if (id == 0 && len > 0) {
        usb_hid_device_obj_t *zero = find_report(0, &index);
        bool keep = zero != nullptr && zero->out_report_buffers[index] != nullptr &&
                    zero->out_report_lengths[index] == len;
        if (!keep) {
            id = data[0];
            data++;
            len--;
        }
    }
    usb_hid_device_obj_t *d = buffers_held ? find_report(id, &index) : nullptr;
    if (d != nullptr && d->out_report_buffers[index] != nullptr && d->out_report_lengths[index] == len) {
        memcpy(d->out_report_buffers[index], data, len);
        d->out_report_buffers_updated[index] = 1;
        r = 0;
    }
    usb_hid_unlock();
    return r;
}

static int on_get_report(uint8_t type, uint8_t id, uint8_t *buf, uint16_t len) {
    if (type != HID_REPORT_TYPE_INPUT && type != HID_REPORT_TYPE_FEATURE) {
        return -ENOTSUP;
    }
    usb_hid_lock();
    size_t index = 0, n = 0;
    usb_hid_device_obj_t *d = buffers_held ? find_report(id, &index) : nullptr;
    if (d != nullptr && d->in_report_buffers[index] != nullptr) {
        uint8_t report[HID_REPORT_MAX];
        if (id != 0) {
            report[n++] = id;
        }
        memcpy(report + n, d->in_report_buffers[index], d->in_report_lengths[index]);
        n += d->in_report_lengths[index];
        n = n < len ? n : len;
        memcpy(buf, report, n);
    }
    usb_hid_unlock();
    return (int)n;
}

static const hid_device_ops_t hid_ops = {on_iface_ready, on_get_report, on_set_report, on_set_protocol};

bool usb_hid_prepare(usb_hid_setup_t *setup) {
    size_t total = 0;
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        total += hid_devices[i].report_descriptor_length;
    }
    if (num_hid_devices == 0 || total == 0 || total > 0xffff ||
        (hid_report_descriptor = (uint8_t *)port_malloc(total, false)) == nullptr) {
        return false;
    }
    size_t at = 0;
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        usb_hid_device_obj_t *d = &hid_devices[i];
        if (d->report_descriptor != nullptr) {
            memcpy(hid_report_descriptor + at, d->report_descriptor, d->report_descriptor_length);
            at += d->report_descriptor_length;
        }
        if (descriptor_owned[i]) {
            port_free((void *)d->report_descriptor);
            descriptor_owned[i] = false;
        }
        d->report_descriptor = nullptr;
    }
    *setup = {hid_report_descriptor, (uint16_t)at, hid_boot_device, &hid_ops};
    return true;
}

// ---- interpreter runs ----

void usb_hid_setup_devices(void) {
    if (__atomic_load_n(&hid_boot_device_requested, __ATOMIC_SEQ_CST)) {
        drop_stored();
        store(hid_boot_device == 1 ? &boot_keyboard : &boot_mouse);
    }
    qn_obj_t items[USB_HID_MAX_DEVICES];
    // Each buffer is reachable from its record (a collector root) as soon as it exists; the output buffers
    // are published to the USB stack's thread under the lock.
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        usb_hid_device_obj_t *d = &hid_devices[i];
        items[i] = QN_OBJ_FROM_PTR(d);
        for (uint8_t k = 0; k < d->num_report_ids; k++) {
            uint8_t *in = d->in_report_lengths[k] ? (uint8_t *)m_malloc0(d->in_report_lengths[k]) : nullptr;
            d->in_report_buffers[k] = in;
            uint8_t *out = d->out_report_lengths[k] ? (uint8_t *)m_malloc0(d->out_report_lengths[k]) : nullptr;
            usb_hid_lock();
            d->out_report_buffers[k] = out;
            d->out_report_buffers_updated[k] = 0;
            usb_hid_unlock();
        }
    }
    hid_devices_tuple = qn_obj_new_tuple(num_hid_devices, items);
    usb_hid_lock();
    buffers_held = true;
    usb_hid_unlock();
}

void usb_hid_release_devices(void) {
    usb_hid_lock();
    buffers_held = false;
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        memset(hid_devices[i].in_report_buffers, 0, sizeof hid_devices[i].in_report_buffers);
        memset(hid_devices[i].out_report_buffers, 0, sizeof hid_devices[i].out_report_buffers);
        memset(hid_devices[i].out_report_buffers_updated, 0, sizeof hid_devices[i].out_report_buffers_updated);
    }
    usb_hid_unlock();
    hid_devices_tuple = QN_OBJ_NULL;
}

void usb_hid_gc_collect(void) {
    gc_collect_root((void **)&hid_devices_tuple, 1);
    for (uint8_t i = 0; i < num_hid_devices; i++) {
        gc_collect_root((void **)hid_devices[i].in_report_buffers, USB_HID_MAX_REPORT_IDS);
        gc_collect_root((void **)hid_devices[i].out_report_buffers, USB_HID_MAX_REPORT_IDS);
    }
}
