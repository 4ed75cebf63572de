// Network management: requests made of an interface's driver (a scan, a connection, its status) and the
// events the drivers and the stack raise, delivered to registered callbacks on the network-management
// thread, one at a time, in the order they were raised.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "platform/net/net_if.h"
#include "platform/util.h"

// Request numbers (net_mgmt's first argument).
#define NET_REQUEST_WIFI_SCAN 0x1001u
#define NET_REQUEST_WIFI_CONNECT 0x1002u
#define NET_REQUEST_WIFI_DISCONNECT 0x1003u
#define NET_REQUEST_WIFI_IFACE_STATUS 0x1004u

// Events: one bit each within its layer (a callback's mask may name several of one layer).
#define NET_MGMT_LAYER_WIFI 0x01000000u
#define NET_MGMT_LAYER_IPV4 0x02000000u
#define NET_MGMT_LAYER_MASK 0xff000000u
#define NET_EVENT_WIFI_SCAN_RESULT (NET_MGMT_LAYER_WIFI | BIT(0))
#define NET_EVENT_WIFI_SCAN_DONE (NET_MGMT_LAYER_WIFI | BIT(1))
#define NET_EVENT_WIFI_CONNECT_RESULT (NET_MGMT_LAYER_WIFI | BIT(2))
#define NET_EVENT_WIFI_DISCONNECT_RESULT (NET_MGMT_LAYER_WIFI | BIT(3))
#define NET_EVENT_IPV4_ADDR_ADD (NET_MGMT_LAYER_IPV4 | BIT(0))
#define NET_EVENT_IPV4_ADDR_DEL (NET_MGMT_LAYER_IPV4 | BIT(1))

// The largest piece of information an event carries (a scan result is the largest).
#define NET_MGMT_EVENT_INFO_SIZE 56

struct net_mgmt_event_callback;
typedef void (*net_mgmt_event_handler_t)(struct net_mgmt_event_callback *cb, uint32_t mgmt_event,
                                         struct net_if *iface);

struct net_mgmt_event_callback {
    struct net_mgmt_event_callback *next;  // the registry's link
    net_mgmt_event_handler_t handler;
    uint32_t event_mask;
    // While the handler runs: the event's information (NULL when it has none) and its length.
    const void *info;
    size_t info_length;
};

static inline void net_mgmt_init_event_callback(struct net_mgmt_event_callback *cb, net_mgmt_event_handler_t handler,
                                                uint32_t event_mask) {
    cb->handler = handler;
    cb->event_mask = event_mask;
    cb->info = NULL;
    cb->info_length = 0;
}
// Registering a callback twice changes nothing.
void net_mgmt_add_event_callback(struct net_mgmt_event_callback *cb);
void net_mgmt_del_event_callback(struct net_mgmt_event_callback *cb);

// Makes a request of the interface's driver: 0 or a negative errno (-EINVAL for an unknown request or a
// record of the wrong length, -EIO when the interface is down, what the driver refuses with otherwise).
int net_mgmt(uint32_t request, struct net_if *iface, void *data, size_t length);

// Any thread, interrupt context included: queues the event with a copy of its information (at most
// NET_MGMT_EVENT_INFO_SIZE bytes) for the network-management thread. A thread waits while the queue is full;
// in interrupt context an event that finds it full is dropped and logged. Not for the handlers themselves.
void net_mgmt_event_notify_with_info(uint32_t mgmt_event, struct net_if *iface, const void *info, size_t length);
static inline void net_mgmt_event_notify(uint32_t mgmt_event, struct net_if *iface) {
    net_mgmt_event_notify_with_info(mgmt_event, iface, NULL, 0);
}
