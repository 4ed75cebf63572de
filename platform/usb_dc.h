// The USB device controller as the device stack drives it: the stack attaches its handlers, and the
// controller (on the simulated board, a USB/IP server) brings the host's transfers to them on its own
// thread, which is the USB stack's thread.
#pragma once
#include <stdbool.h>
#include <stdint.h>

typedef struct {
    // A control transfer to endpoint 0: setup packet, then for OUT the host's data (len bytes), for IN room
    // for len bytes. Returns the count of IN bytes, 0 for OUT, or a negative errno to stall.
    int (*control)(const uint8_t setup[8], uint8_t *data, uint16_t len);
    // A transfer on endpoint ep (0x80 bit: IN): OUT delivers len bytes, IN fills up to len. Returns the
    // bytes moved, -EAGAIN while the endpoint has nothing for the host yet (it asks again), or -EPIPE
    // when the endpoint is halted.
    int (*transfer)(uint8_t ep, uint8_t *data, uint32_t len);
    // The host reset the bus (attached: true) or went away (false).
    void (*bus_reset)(bool attached);
} usb_dc_handlers_t;

// Connects the device to the bus with these handlers; NULL disconnects it.
void usb_dc_attach(const usb_dc_handlers_t *handlers);
// An IN endpoint has something for the host now: the controller asks again at once.
void usb_dc_ep_ready(uint8_t ep);
bool usb_dc_detects_vbus(void);
