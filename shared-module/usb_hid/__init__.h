// The usb_hid state across runs: the stored device records boot.py chose, the boot device, the combined
// report descriptor handed to the USB stack, the host's requests (configured, boot protocol), and the
// report buffers of the current run.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "py/obj.h"
#include "shared-module/usb_hid/Device.h"

#define USB_HID_MAX_DEVICES 8

// What usb_init registers with the HID class (supervisor/shared/usb.h's usb_hid_setup_t).
struct usb_hid_setup;

// Before boot.py: the three built-in devices, no boot device, nothing requested by a host.
void usb_hid_set_defaults(void);
// Once, after boot.py: the combined descriptor (outer heap) and the callbacks, or false when no device is
// enabled (no HID interface then).
bool usb_hid_prepare(struct usb_hid_setup *setup);
// Every interpreter start: the device list (the boot record when the host asked for the boot protocol),
// usb_hid.devices and fresh report buffers.
void usb_hid_setup_devices(void);
// Before the interpreter's heap goes: the USB stack's thread stops writing report buffers.
void usb_hid_release_devices(void);
void usb_hid_gc_collect(void);

// usb_hid.enable: RuntimeError once the host configured the interface. devices: n usb_hid.Device objects.
void common_hal_usb_hid_enable(size_t n, const qn_obj_t *devices, uint8_t boot_device);
qn_obj_t common_hal_usb_hid_get_devices(void);
uint8_t common_hal_usb_hid_get_boot_device(void);
void common_hal_usb_hid_set_interface_name(const char *name, size_t len);
// The stored record that stands for self in this run (self when it is one), else self.
const usb_hid_device_obj_t *usb_hid_active_record(const usb_hid_device_obj_t *self);
// The lock between the USB stack's thread and the main thread over the report buffers.
void usb_hid_lock(void);
void usb_hid_unlock(void);
bool usb_hid_interface_ready(void);
