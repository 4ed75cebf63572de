// The radio over the network stack: the station interface on and off, the host name, joining a network
// (with DHCP), what the joined access point looks like, addresses and ICMP echo. Every wait runs in steps
// of at most 50 ms with the background tasks between them and ends on Ctrl-C.
#include "shared-bindings/wifi/Radio.h"
#include <string.h>
#include "platform/entropy.h"
#include "platform/net/net_mgmt.h"
#include "platform/net/net_services.h"
#include "py/qnhal.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/__init__.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/status_bar.h"

wifi_radio_obj_t common_hal_wifi_radio_obj;

#define WAIT_STEP_MS 50

static uint32_t word_of(const struct net_in_addr *a) {
    uint32_t w;
    memcpy(&w, a->s4_addr, 4);
    return w;
}

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self) {
    return self->started;
}

void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled) {
    if (!enabled) {
        common_hal_wifi_radio_stop_scanning_networks(self);
    }
    int rc = enabled ? net_if_up(self->sta_netif) : net_if_down(self->sta_netif);
    if (rc < 0 && rc != -EALREADY) {
        wifi_raise_zephyr_error(rc);
    }
    self->started = enabled;
    supervisor_status_bar_request_update(false);
    if (!enabled) {
        // The driver ends the connection without an event when the interface goes down.
        self->connected = false;
        self->current_ssid_len = 0;
    }
}

const char *common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *self) {
    return net_hostname_get();
}

bool common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *self, const char *hostname, size_t len) {
    return net_hostname_set(hostname, len) == 0;
}

void common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self, uint8_t mac[6]) {
    memset(mac, 0, 6);
    const struct net_linkaddr *link = self->sta_netif != nullptr ? net_if_get_link_addr(self->sta_netif) : nullptr;
    if (link != nullptr && link->len == 6) {
        memcpy(mac, link->addr, 6);
    }
}

// Waits one step for the semaphore, running the background tasks first.
static void wait_step(struct k_sem *sem) {
    background_callback_run_all();
    if (sem != nullptr) {
        k_sem_take(sem, K_MSEC(WAIT_STEP_MS));
    } else {
        k_sleep(K_MSEC(WAIT_STEP_MS));
    }
}

wifi_radio_error_t common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                                 const uint8_t *password, size_t password_len, uint8_t channel,
                                                 qn_float_t timeout_s, const uint8_t *bssid, size_t bssid_len) {
    if (!self->started) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("WiFi is not enabled"));
    }
    struct wifi_connect_req_params params = {};
    params.ssid = ssid;
    params.ssid_length = (uint8_t)ssid_len;
    params.mfp = WIFI_MFP_OPTIONAL;
    params.channel = channel == 0 ? WIFI_CHANNEL_ANY : channel;
    params.timeout = 0;
    if (password_len > 0) {
        params.psk = password;
        params.psk_length = (uint8_t)password_len;
        params.security = WIFI_SECURITY_TYPE_WPA_AUTO_PERSONAL;
    } else {
        params.security = WIFI_SECURITY_TYPE_NONE;
    }
    if (bssid != nullptr && bssid_len == 6) {
        memcpy(params.bssid, bssid, 6);
        params.bssid_given = true;
    }

    if (self->connected) {
        if (ssid_len == self->current_ssid_len && memcmp(ssid, self->current_ssid, ssid_len) == 0) {
            return WIFI_RADIO_ERROR_NONE;
        }
        net_mgmt(NET_REQUEST_WIFI_DISCONNECT, self->sta_netif, nullptr, 0);
        for (int step = 0; step < 40 && self->connected; step++) {
            wait_step(nullptr);
        }
    }

    self->connected = false;
    self->last_connect_status = -1;
    self->last_disconnect_reason = 0;
    k_sem_reset(&self->connect_sem);
    int rc = net_mgmt(NET_REQUEST_WIFI_CONNECT, self->sta_netif, &params, sizeof params);
    if (rc == -EALREADY) {
        self->connected = true;
    } else if (rc != 0) {
        return WIFI_RADIO_ERROR_UNSPECIFIED;
    } else {
        int64_t deadline = k_uptime_get() + (timeout_s > 0 ? (int64_t)(timeout_s * 1000) : 10000);
        for (;;) {
            if (k_uptime_get() > deadline) {
                return WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT;
            }
            background_callback_run_all();
            if (k_sem_take(&self->connect_sem, K_MSEC(WAIT_STEP_MS)) == 0) {
                break;
            }
            if (qn_hal_is_interrupted()) {
                return WIFI_RADIO_ERROR_UNSPECIFIED;
            }
        }
        if (!self->connected) {
            switch (self->last_connect_status) {
                case WIFI_STATUS_CONN_TIMEOUT: return WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT;
                case WIFI_STATUS_CONN_AP_NOT_FOUND: return WIFI_RADIO_ERROR_NO_AP_FOUND;
                case WIFI_STATUS_CONN_WRONG_PASSWORD: return WIFI_RADIO_ERROR_AUTH_FAIL;
                default: return WIFI_RADIO_ERROR_CONNECTION_FAIL;
            }
        }
    }
    self->current_ssid_len = (uint8_t)(ssid_len < sizeof self->current_ssid ? ssid_len : sizeof self->current_ssid);
    memcpy(self->current_ssid, ssid, self->current_ssid_len);
    net_dhcpv4_start(self->sta_netif);
    for (int step = 0; step < 15000 / WAIT_STEP_MS; step++) {
        if (net_if_ipv4_get_global_addr(self->sta_netif, NET_ADDR_PREFERRED) != nullptr || qn_hal_is_interrupted()) {
            break;
        }
        wait_step(nullptr);
    }
    return WIFI_RADIO_ERROR_NONE;
}

bool common_hal_wifi_radio_get_connected(wifi_radio_obj_t *self) {
    return self->connected && net_if_is_up(self->sta_netif);
}

qn_obj_t common_hal_wifi_radio_get_ap_info(wifi_radio_obj_t *self) {
    if (!common_hal_wifi_radio_get_connected(self)) {
        return qn_const_none;
    }
    struct wifi_iface_status status = {};
    if (net_mgmt(NET_REQUEST_WIFI_IFACE_STATUS, self->sta_netif, &status, sizeof status) != 0 ||
        status.state <= WIFI_STATE_ASSOCIATING) {
        return qn_const_none;
    }
    wifi_network_obj_t *ap = qn_obj_malloc(wifi_network_obj_t, &wifi_network_type);
    struct wifi_scan_result *r = &ap->scan_result;
    memset(r, 0, sizeof *r);
    r->ssid_length = status.ssid_len < WIFI_SSID_MAX_LEN ? status.ssid_len : WIFI_SSID_MAX_LEN;
    memcpy(r->ssid, status.ssid, r->ssid_length);
    memcpy(r->mac, status.bssid, 6);
    r->mac_length = 6;
    r->band = status.band;
    r->channel = (uint8_t)status.channel;
    r->security = (uint8_t)status.security;
    r->wpa3_ent_type = (uint8_t)status.wpa3_ent_type;
    r->mfp = (uint8_t)status.mfp;
    r->rssi = (int8_t)(status.rssi < -128 ? -128 : status.rssi > 127 ? 127 : status.rssi);
    return QN_OBJ_FROM_PTR(ap);
}

uint32_t wifi_radio_get_ipv4_address(wifi_radio_obj_t *self) {
    if (self->sta_netif == nullptr || !net_if_is_up(self->sta_netif)) {
        return 0;
    }
    struct net_in_addr *a = net_if_ipv4_get_global_addr(self->sta_netif, NET_ADDR_PREFERRED);
    return a != nullptr ? word_of(a) : 0;
}

uint32_t common_hal_wifi_radio_get_ipv4_gateway(wifi_radio_obj_t *self) {
    if (self->sta_netif == nullptr || !net_if_is_up(self->sta_netif)) {
        return 0;
    }
    struct net_in_addr gw = net_if_ipv4_get_gw(self->sta_netif);
    return word_of(&gw);
}

uint32_t common_hal_wifi_radio_get_ipv4_subnet(wifi_radio_obj_t *self) {
    if (self->sta_netif == nullptr || net_if_ipv4_get_global_addr(self->sta_netif, NET_ADDR_PREFERRED) == nullptr) {
        return 0;
    }
    struct net_in_addr mask = net_if_ipv4_get_netmask(self->sta_netif);
    return word_of(&mask);
}

// One echo at a time: the identifier is chosen once, the sequence moves on with every ping, and the reply
// handler (on the network's thread) takes only the reply to the latest request.
static struct net_icmp_ctx ping_ctx;
static bool ping_ctx_ready;
static uint16_t ping_identifier;
static volatile uint16_t ping_sequence;
static volatile int64_t ping_sent_ms;
static volatile int64_t ping_elapsed_ms;
static struct k_sem ping_sem;

static int ping_reply(struct net_icmp_ctx *ctx, const struct net_icmp_ip_hdr *ip, const struct net_icmp_echo_hdr *echo,
                      void *user_data) {
    if (echo->identifier != ping_identifier || echo->sequence != ping_sequence) {
        return 0;
    }
    ping_elapsed_ms = k_uptime_get() - ping_sent_ms;
    k_sem_give(&ping_sem);
    return 0;
}

qn_int_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, uint32_t address, qn_float_t timeout_s) {
    if (!ping_ctx_ready) {
        k_sem_init(&ping_sem, 0, 1);
        sys_rand_get(&ping_identifier, sizeof ping_identifier);
        if (net_icmp_init_ctx(&ping_ctx, NET_ICMPV4_ECHO_REPLY, 0, ping_reply) != 0) {
            return -1;
        }
        ping_ctx_ready = true;
    }
    k_sem_reset(&ping_sem);
    ping_elapsed_ms = -1;
    ping_sequence = (uint16_t)(ping_sequence + 1);
    struct net_in_addr dst;
    memcpy(dst.s4_addr, &address, 4);
    struct net_icmp_ping_params params = {};
    params.identifier = ping_identifier;
    params.sequence = ping_sequence;
    ping_sent_ms = k_uptime_get();
    if (net_icmp_send_echo_request(&ping_ctx, self->sta_netif, &dst, &params, nullptr) != 0) {
        return -1;
    }
    int64_t timeout_ms = timeout_s > 0 ? (int64_t)(timeout_s * 1000) : 500;
    int64_t deadline = ping_sent_ms + timeout_ms;
    for (int64_t now = k_uptime_get(); now < deadline && !qn_hal_is_interrupted(); now = k_uptime_get()) {
        background_callback_run_all();
        int64_t left = deadline - now;
        if (k_sem_take(&ping_sem, K_MSEC(left < WAIT_STEP_MS ? left : WAIT_STEP_MS)) == 0) {
            return (qn_int_t)ping_elapsed_ms;
        }
    }
    return -1;
}
