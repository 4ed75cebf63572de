// wifi.Network: one access point as a scan saw it (or the one joined).
#pragma once
#include "py/obj.h"
#include "platform/net/wifi_mgmt.h"

typedef struct {
    qn_obj_base_t base;  // while the network waits in a scan's FIFO this word is the FIFO's link
    struct wifi_scan_result scan_result;
} wifi_network_obj_t;

extern const qn_obj_type_t wifi_network_type;

// The AuthMode bits of the driver's security type.
uint32_t common_hal_wifi_network_get_authmask(const wifi_network_obj_t *self);
