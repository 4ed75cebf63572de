// One USB/IP connection as the exporting side speaks it: the device list, the import of the board's
// device, then USBIP_CMD_SUBMIT and USBIP_CMD_UNLINK with their replies. Bytes from the peer are fed in
// as they come; replies go to the write function. Transfers the device cannot answer yet wait and are
// tried again by usbip_session_poll.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "platform/usb_dc.h"

#define USBIP_PORT_DEFAULT 3240
#define USBIP_BUSID "1-1"

typedef void (*usbip_write_t)(void *ctx, const uint8_t *data, size_t len);

typedef struct usbip_session usbip_session_t;

// handlers: the attached device (NULL: none). The session is host memory.
usbip_session_t *usbip_session_new(usbip_write_t write, void *ctx);
void usbip_session_free(usbip_session_t *s);
void usbip_session_set_device(usbip_session_t *s, const usb_dc_handlers_t *handlers);
// False when the peer broke the protocol or the exchange is over: the connection is then closed.
bool usbip_session_feed(usbip_session_t *s, const uint8_t *data, size_t len);
// Tries the waiting transfers again.
void usbip_session_poll(usbip_session_t *s);
// The device was imported by this peer.
bool usbip_session_imported(const usbip_session_t *s);
