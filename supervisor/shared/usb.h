// The board's USB device: its identity and descriptors, the functions boot.py chooses (console and data
// serial ports, the KORVY drive), start-up once after boot.py, and whether a host has configured it.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "platform/usb_hid.h"

#define USB_VID 0x1209
#define USB_PID 0x000C
#define USB_DEVICE_RELEASE 0x0404
#define USB_LANGUAGE 0x0409
#define USB_MANUFACTURER "Raspberry Pi Foundation"
#define USB_PRODUCT "Raspberry Pi Pico 2"
#define USB_CONFIGURATION_NAME "FS Configuration"
#define USB_CONSOLE_INTERFACE_NAME "Korvane Console"
#define USB_DATA_INTERFACE_NAME "Korvane Data"
#define USB_DISK_NAME "KORVY"

// Before boot.py: console on, data off.
void usb_set_defaults(void);
// boot.py's choice of serial ports (usb_cdc.enable); applied by usb_init.
void usb_cdc_set_enabled(bool console, bool data);
bool usb_cdc_console_enabled(void);
bool usb_cdc_data_enabled(void);
// The console port exists for this run (usb_init registered it): output goes to it, its input to the
// console's receive ring.
bool usb_cdc_console_constructed(void);
// Before USB start-up, with the console port chosen: what is printed waits in its transmit queue, as in a
// USB device's buffer, for the host that enumerates it (boot.py may still take the port away).
bool usb_cdc_console_pending(void);
// The HID interface boot.py chose: the combined report descriptor (kept for the uptime), the boot
// interface's protocol code (0 none, 1 keyboard, 2 mouse) and the HID callbacks.
typedef struct usb_hid_setup {
    const uint8_t *report_descriptor;
    uint16_t report_descriptor_length;
    uint8_t boot_device;
    const hid_device_ops_t *ops;
} usb_hid_setup_t;

// The data port exists for this run; its bytes wait in its receive ring (USB_CDC_RX_BUFFER_SIZE).
bool usb_cdc_data_constructed(void);
#define USB_CDC_RX_BUFFER_SIZE 128
uint32_t usb_cdc_data_available(void);
// Takes up to len waiting bytes; returns how many.
size_t usb_cdc_data_read(uint8_t *buf, size_t len);
void usb_cdc_data_clear(void);

// Once, after boot.py: configures the device stack and connects; hid NULL leaves the HID interface out.
// Failures are logged and leave USB off.
void usb_init(const usb_hid_setup_t *hid);
// Configured by a host and not suspended.
bool usb_connected(void);
void usb_disconnect(void);

// The mass-storage disk operations' registration (supervisor/shared/usb_disk.cpp): 0 or a negative errno.
int usb_disk_register(void);
// The host is gone (unplugged): its hold on the block device and its suspension of auto-reload end.
void usb_disk_release(void);
