// The Wi-Fi set-up over the RTOS's network stack: the radio record, the management events (on the
// network-management thread), the host name the board starts with, the reset after a run and the collector's
// root.
#include "shared-bindings/wifi/__init__.h"
#include <stdio.h>
#include <string.h>
#include "platform/kernel.h"
#include "platform/log.h"
#include "platform/net/net_mgmt.h"
#include "platform/net/net_services.h"
#include "platform/net/wifi_driver.h"
#include "py/gc.h"
#include "py/qnhost.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared/runtime/version.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"

LOG_MODULE_REGISTER(kv_wifi);

static bool wifi_inited;
static bool wifi_user_initiated;
static struct net_mgmt_event_callback wifi_events_cb;
static struct net_mgmt_event_callback ipv4_events_cb;

// Runs on the network-management thread: only the radio's status fields, its semaphore and the current
// scan's queue and signal are touched. The scan is read with interrupts masked, as the interpreter's thread
// forgets it that way too, so a scan being stopped is never written into.
static void event_handler(struct net_mgmt_event_callback *cb, uint32_t event, struct net_if *iface) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    int value = -1;
    if (cb->info != nullptr && cb->info_length >= sizeof(struct wifi_status)) {
        value = ((const struct wifi_status *)cb->info)->status;
    }
    switch (event) {
        case NET_EVENT_WIFI_SCAN_RESULT: {
            unsigned key = irq_lock();
            wifi_scannednetworks_obj_t *scan = self->current_scan;
            if (scan != nullptr && cb->info_length == sizeof(struct wifi_scan_result) &&
                k_msgq_put(&scan->msgq, cb->info, K_NO_WAIT) != 0) {
                LOG_WRN("Dropping scan result");
            }
            irq_unlock(key);
            break;
        }
        case NET_EVENT_WIFI_SCAN_DONE: {
            unsigned key = irq_lock();
            if (self->current_scan != nullptr) {
                k_poll_signal_raise(&self->current_scan->channel_done, 0);
            }
            irq_unlock(key);
            break;
        }
        case NET_EVENT_WIFI_CONNECT_RESULT:
            self->last_connect_status = value;
            self->connected = value == 0;
            k_sem_give(&self->connect_sem);
            break;
        case NET_EVENT_WIFI_DISCONNECT_RESULT:
            // Given before connected drops: a join waiting for the drop resets the semaphore after it, so
            // this disconnect cannot end the join's own wait.
            self->last_disconnect_reason = (uint8_t)(value < 0 ? 0 : value);
            k_sem_give(&self->connect_sem);
            self->connected = false;
            supervisor_status_bar_request_update(false);
            break;
        case NET_EVENT_IPV4_ADDR_ADD:
        case NET_EVENT_IPV4_ADDR_DEL:
            supervisor_status_bar_request_update(false);
            qn_host_wake_main_thread();
            break;
        default:
            break;
    }
}

// KORVY_WIFI_HOSTNAME when it can be read, else kvy-<board>-<MAC in hex>.
static void set_initial_hostname(wifi_radio_obj_t *self) {
    char name[SETTINGS_WIFI_HOSTNAME_BUF_SIZE];
    if (settings_get_str(SETTINGS_KEY_WIFI_HOSTNAME, name, sizeof name) != SETTINGS_OK) {
        const struct net_linkaddr *link = net_if_get_link_addr(self->sta_netif);
        uint8_t mac[6] = {};
        if (link->len < 6) {
            LOG_ERR("MAC address too short");
        } else {
            memcpy(mac, link->addr, 6);
        }
        snprintf(name, sizeof name, "kvy-%s-%02x%02x%02x%02x%02x%02x", KORVANE_BOARD_ID, mac[0], mac[1], mac[2],
                 mac[3], mac[4], mac[5]);
    }
    if (!common_hal_wifi_radio_set_hostname(self, name, strlen(name))) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Failed to set hostname"));
    }
}

void common_hal_wifi_init(bool user_initiated) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    if (wifi_inited) {
        if (user_initiated && !wifi_user_initiated) {
            wifi_user_initiated = true;
            common_hal_wifi_radio_set_enabled(self, true);
        }
        return;
    }
    wifi_inited = true;
    wifi_user_initiated = user_initiated;
    self->base.type = &wifi_radio_type;
    k_sem_init(&self->connect_sem, 0, 1);
    self->connected = false;
    self->last_connect_status = -1;
    self->sta_netif = net_if_get_wifi_sta();
    self->ap_netif = net_if_get_wifi_sap();
    uint8_t mac[6];
    wifi_driver_get_mac(mac);
    net_if_set_link_addr(self->sta_netif, mac, sizeof mac);
    struct wifi_iface_status status;
    int rc = net_mgmt(NET_REQUEST_WIFI_IFACE_STATUS, self->sta_netif, &status, sizeof status);
    if (rc != 0) {
        wifi_raise_zephyr_error(rc);
    }
    net_mgmt_init_event_callback(&wifi_events_cb, event_handler,
                                 NET_EVENT_WIFI_SCAN_RESULT | NET_EVENT_WIFI_SCAN_DONE | NET_EVENT_WIFI_CONNECT_RESULT |
                                     NET_EVENT_WIFI_DISCONNECT_RESULT);
    net_mgmt_add_event_callback(&wifi_events_cb);
    net_mgmt_init_event_callback(&ipv4_events_cb, event_handler, NET_EVENT_IPV4_ADDR_ADD | NET_EVENT_IPV4_ADDR_DEL);
    net_mgmt_add_event_callback(&ipv4_events_cb);
    set_initial_hostname(self);
    common_hal_wifi_radio_set_enabled(self, true);
}

void wifi_user_reset(void) {
    wifi_radio_obj_t *self = &common_hal_wifi_radio_obj;
    if (!wifi_inited) {
        return;
    }
    common_hal_wifi_radio_stop_scanning_networks(self);
    if (wifi_user_initiated) {
        common_hal_wifi_radio_set_enabled(self, false);
        wifi_user_initiated = false;
    }
}

void common_hal_wifi_gc_collect(void) {
    gc_collect_ptr(common_hal_wifi_radio_obj.current_scan);
}

void wifi_raise_zephyr_error(int err) {
    int positive = err < 0 ? -err : err;
    const char *name = nullptr;
#define KV_ERRNO_NAME(n, v) \
    if (positive == (v)) {  \
        name = #n;          \
    }
    KV_ERRNO_LIST(KV_ERRNO_NAME)
#undef KV_ERRNO_NAME
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    qn_raise_OSError(positive);
}
