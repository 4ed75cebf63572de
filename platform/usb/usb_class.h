// What a class driver of the USB device stack gives the stack: its descriptors and its handlers. The stack
// numbers interfaces and endpoints in registration order.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define USB_SETUP_TYPE_MASK 0x60
#define USB_SETUP_TYPE_STANDARD 0x00
#define USB_SETUP_TYPE_CLASS 0x20
#define USB_SETUP_RECIPIENT_MASK 0x1f
#define USB_SETUP_RECIPIENT_INTERFACE 0x01
#define USB_SETUP_RECIPIENT_ENDPOINT 0x02

#define USB_BULK_PACKET_SIZE 64

typedef struct {
    uint8_t first_interface;
    uint8_t first_endpoint;  // endpoint number (1..15) of its first endpoint pair
    uint8_t interface_string;  // string index of its interface name, 0 for none
} usbd_class_place_t;

typedef struct usbd_class {
    const char *name;
    uint8_t n_interfaces;
    uint8_t n_endpoint_numbers;  // endpoint numbers it takes (each both IN and OUT)
    // Writes its descriptors (interface association, interfaces, class-specific, endpoints) for its place;
    // returns their length (at most room).
    size_t (*descriptors)(const usbd_class_place_t *place, uint8_t *out, size_t room);
    // A class request to one of its interfaces, or a standard request it alone knows (GET_DESCRIPTOR of its
    // class descriptors). As usb_dc_handlers_t's control; -ENOTSUP when it does not know the request.
    int (*control)(const usbd_class_place_t *place, const uint8_t setup[8], uint8_t *data, uint16_t len);
    // As usb_dc_handlers_t's transfer, for its endpoints.
    int (*transfer)(const usbd_class_place_t *place, uint8_t ep, uint8_t *data, uint32_t len);
    // CLEAR_FEATURE(ENDPOINT_HALT) on one of its endpoints: false to keep it halted.
    bool (*clear_halt)(const usbd_class_place_t *place, uint8_t ep);
    // Bus reset, configuration set (true) or unset (false).
    void (*reset)(bool configured);
} usbd_class_t;

extern const usbd_class_t usbd_class_cdc_acm_0;
extern const usbd_class_t usbd_class_cdc_acm_1;
extern const usbd_class_t usbd_class_msc_0;
extern const usbd_class_t usbd_class_hid_0;

// Tells the controller that the class has data for the host on an IN endpoint.
void usbd_class_ep_ready(uint8_t ep);
