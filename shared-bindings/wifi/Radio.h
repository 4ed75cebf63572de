// wifi.Radio: the board's Wi-Fi station (the singleton common_hal_wifi_radio_obj, outside the collected heap):
// on and off, host name, scanning, joining with DHCP, addresses and ping.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "py/obj.h"
#include "platform/kernel.h"
#include "platform/net/net_if.h"
#include "shared-bindings/wifi/ScannedNetworks.h"

typedef enum {
    WIFI_RADIO_ERROR_NONE = 0,
    WIFI_RADIO_ERROR_UNSPECIFIED = 1,
    WIFI_RADIO_ERROR_AUTH_EXPIRE = 2,
    WIFI_RADIO_ERROR_NO_AP_FOUND = 201,
    WIFI_RADIO_ERROR_AUTH_FAIL = 202,
    WIFI_RADIO_ERROR_ASSOC_FAIL = 203,
    WIFI_RADIO_ERROR_HANDSHAKE_TIMEOUT = 204,
    WIFI_RADIO_ERROR_CONNECTION_FAIL = 205,
} wifi_radio_error_t;

typedef struct {
    qn_obj_base_t base;
    wifi_scannednetworks_obj_t *current_scan;
    struct net_if *sta_netif;
    struct net_if *ap_netif;
    bool started;
    bool ap_mode;
    bool sta_mode;
    uint8_t retries_left;
    uint8_t starting_retries;
    volatile uint8_t last_disconnect_reason;
    struct k_sem connect_sem;
    volatile int last_connect_status;  // -1: none
    volatile bool connected;
    uint8_t current_ssid[32];
    uint8_t current_ssid_len;
} wifi_radio_obj_t;

extern wifi_radio_obj_t common_hal_wifi_radio_obj;
extern const qn_obj_type_t wifi_radio_type;

bool common_hal_wifi_radio_get_enabled(wifi_radio_obj_t *self);
void common_hal_wifi_radio_set_enabled(wifi_radio_obj_t *self, bool enabled);
const char *common_hal_wifi_radio_get_hostname(wifi_radio_obj_t *self);
// false when the stack refuses the name.
bool common_hal_wifi_radio_set_hostname(wifi_radio_obj_t *self, const char *hostname, size_t len);
void common_hal_wifi_radio_get_mac_address(wifi_radio_obj_t *self, uint8_t mac[6]);
qn_obj_t common_hal_wifi_radio_start_scanning_networks(wifi_radio_obj_t *self, uint8_t start_channel,
                                                       uint8_t stop_channel);
void common_hal_wifi_radio_stop_scanning_networks(wifi_radio_obj_t *self);
wifi_radio_error_t common_hal_wifi_radio_connect(wifi_radio_obj_t *self, const uint8_t *ssid, size_t ssid_len,
                                                 const uint8_t *password, size_t password_len, uint8_t channel,
                                                 qn_float_t timeout_s, const uint8_t *bssid, size_t bssid_len);
bool common_hal_wifi_radio_get_connected(wifi_radio_obj_t *self);
qn_obj_t common_hal_wifi_radio_get_ap_info(wifi_radio_obj_t *self);
// Addresses as the stack's word: the four bytes in memory order, so the first dotted number is the low byte
// (the word ipaddress.IPv4Address is made from); 0 when there is none.
uint32_t wifi_radio_get_ipv4_address(wifi_radio_obj_t *self);
uint32_t common_hal_wifi_radio_get_ipv4_gateway(wifi_radio_obj_t *self);
uint32_t common_hal_wifi_radio_get_ipv4_subnet(wifi_radio_obj_t *self);
// Round-trip time in milliseconds, or -1 without a matching reply in time.
qn_int_t common_hal_wifi_radio_ping(wifi_radio_obj_t *self, uint32_t address, qn_float_t timeout_s);
