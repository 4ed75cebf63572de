// Network management: the request switch over the Wi-Fi driver, the registry of event callbacks and the
// network-management thread that delivers queued events to them.
#include "platform/net/net_mgmt.h"
#include <mutex>
#include <string.h>
#include "platform/kernel.h"
#include "platform/log.h"
#include "platform/net/wifi_driver.h"

LOG_MODULE_REGISTER(net_mgmt);

namespace {
struct queued_event {
    uint32_t event;
    struct net_if *iface;
    uint32_t length;
    uint8_t info[NET_MGMT_EVENT_INFO_SIZE];
};

#define EVENT_QUEUE_LENGTH 16
char __attribute__((aligned(4))) event_buffer[sizeof(queued_event) * EVENT_QUEUE_LENGTH];
struct k_msgq events;
struct k_thread mgmt_thread;
K_THREAD_STACK_DEFINE(mgmt_stack, 2048);
std::once_flag started;

// Callbacks are added from the interpreter's thread while the management thread walks the list: the walk
// holds the lock only to find the next match, never while a handler runs.
std::mutex registry_lock;
struct net_mgmt_event_callback *registry;

struct net_mgmt_event_callback *next_match(struct net_mgmt_event_callback *after, uint32_t event) {
    std::lock_guard<std::mutex> hold(registry_lock);
    for (struct net_mgmt_event_callback *cb = after == nullptr ? registry : after->next; cb != nullptr; cb = cb->next) {
        bool same_layer = (cb->event_mask & NET_MGMT_LAYER_MASK) == (event & NET_MGMT_LAYER_MASK);
        if (same_layer && (cb->event_mask & event & ~NET_MGMT_LAYER_MASK) != 0) {
            return cb;
        }
    }
    return nullptr;
}

void mgmt_thread_main(void *, void *, void *) {
    queued_event e;
    for (;;) {
        if (k_msgq_get(&events, &e, K_FOREVER) != 0) {
            continue;
        }
        for (struct net_mgmt_event_callback *cb = next_match(nullptr, e.event); cb != nullptr;
             cb = next_match(cb, e.event)) {
            cb->info = e.length ? e.info : nullptr;
            cb->info_length = e.length;
            cb->handler(cb, e.event, e.iface);
            cb->info = nullptr;
            cb->info_length = 0;
        }
    }
}

void start_once(void) {
    std::call_once(started, [] {
        k_msgq_init(&events, event_buffer, sizeof(queued_event), EVENT_QUEUE_LENGTH);
        k_thread_create(&mgmt_thread, mgmt_stack, K_THREAD_STACK_SIZEOF(mgmt_stack), mgmt_thread_main, nullptr,
                        nullptr, nullptr, K_PRIO_COOP(7), 0, K_NO_WAIT);
        k_thread_name_set(&mgmt_thread, "net_mgmt");
    });
}
}  // namespace

void net_mgmt_add_event_callback(struct net_mgmt_event_callback *cb) {
    start_once();
    std::lock_guard<std::mutex> hold(registry_lock);
    for (struct net_mgmt_event_callback *c = registry; c != nullptr; c = c->next) {
        if (c == cb) {
            return;
        }
    }
    cb->next = registry;
    registry = cb;
}

void net_mgmt_del_event_callback(struct net_mgmt_event_callback *cb) {
    std::lock_guard<std::mutex> hold(registry_lock);
    for (struct net_mgmt_event_callback **at = &registry; *at != nullptr; at = &(*at)->next) {
        if (*at == cb) {
            *at = cb->next;
            return;
        }
    }
}

void net_mgmt_event_notify_with_info(uint32_t mgmt_event, struct net_if *iface, const void *info, size_t length) {
    start_once();
    queued_event e = {mgmt_event, iface, 0, {}};
    if (info != nullptr) {
        e.length = length < sizeof e.info ? (uint32_t)length : (uint32_t)sizeof e.info;
        memcpy(e.info, info, e.length);
    }
    // A thread waits for room (the management thread waits for nothing, so room comes), so that a burst of
    // scan results cannot push out the scan-done event that follows them.
    if (k_msgq_put(&events, &e, k_is_in_isr() ? K_NO_WAIT : K_FOREVER) != 0) {
        LOG_WRN("event 0x%08x dropped: queue full", (unsigned)mgmt_event);
    }
}

int net_mgmt(uint32_t request, struct net_if *iface, void *data, size_t length) {
    if (iface == nullptr) {
        return -EINVAL;
    }
    switch (request) {
        case NET_REQUEST_WIFI_SCAN:
            if (data != nullptr && length != sizeof(struct wifi_scan_params)) {
                return -EINVAL;
            }
            if (!net_if_is_up(iface)) {
                return -EIO;
            }
            {
                struct wifi_scan_params all = {};
                return wifi_driver_scan(iface, data != nullptr ? (const struct wifi_scan_params *)data : &all);
            }
        case NET_REQUEST_WIFI_CONNECT:
            if (data == nullptr || length != sizeof(struct wifi_connect_req_params)) {
                return -EINVAL;
            }
            if (!net_if_is_up(iface)) {
                return -EIO;
            }
            return wifi_driver_connect(iface, (const struct wifi_connect_req_params *)data);
        case NET_REQUEST_WIFI_DISCONNECT:
            if (!net_if_is_up(iface)) {
                return -EIO;
            }
            return wifi_driver_disconnect(iface);
        case NET_REQUEST_WIFI_IFACE_STATUS:
            if (data == nullptr || length != sizeof(struct wifi_iface_status)) {
                return -EINVAL;
            }
            if (!net_if_is_up(iface)) {
                memset(data, 0, length);
                ((struct wifi_iface_status *)data)->state = WIFI_STATE_INTERFACE_DISABLED;
                return 0;
            }
            return wifi_driver_iface_status(iface, (struct wifi_iface_status *)data);
        default:
            return -EINVAL;
    }
}
