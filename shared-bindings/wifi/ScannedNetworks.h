// wifi.ScannedNetworks: an iterator over the networks a scan reports, one 2.4 GHz channel at a time.
#pragma once
#include "py/obj.h"
#include "platform/kernel.h"
#include "platform/net/net_if.h"
#include "platform/net/wifi_mgmt.h"

#define WIFI_SCAN_QUEUE_LENGTH 10

typedef struct {
    qn_obj_base_t base;
    uint8_t current_channel_index;  // position in the channel order
    struct k_poll_signal channel_done;
    struct k_poll_event events[2];  // the result queue has data; channel_done
    char msgq_buffer[WIFI_SCAN_QUEUE_LENGTH * sizeof(struct wifi_scan_result)];
    struct k_msgq msgq;  // raw results from the network-management thread
    struct k_fifo fifo;  // Network objects ready to hand out
    uint8_t start_channel;
    uint8_t end_channel;
    struct net_if *netif;
    bool done;
    bool channel_scan_in_progress;
} wifi_scannednetworks_obj_t;

extern const qn_obj_type_t wifi_scannednetworks_type;

// The next Network, or QN_OBJ_NULL when the scan is over.
qn_obj_t common_hal_wifi_scannednetworks_next(wifi_scannednetworks_obj_t *self);
