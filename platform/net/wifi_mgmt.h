// Wi-Fi management in the RTOS's terms: the security types and connection statuses, the scan, connect and
// status records of the management requests, and the Wi-Fi events the network-management thread delivers.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "platform/net/net_if.h"

#define WIFI_SSID_MAX_LEN 32
#define WIFI_PSK_MAX_LEN 64
#define WIFI_MAC_ADDR_LEN 6
#define WIFI_CHANNEL_ANY 255
#define WIFI_CHANNEL_MAX 233

enum wifi_security_type {
    WIFI_SECURITY_TYPE_NONE = 0,
    WIFI_SECURITY_TYPE_PSK,
    WIFI_SECURITY_TYPE_PSK_SHA256,
    WIFI_SECURITY_TYPE_SAE,
    WIFI_SECURITY_TYPE_SAE_H2E,
    WIFI_SECURITY_TYPE_SAE_AUTO,
    WIFI_SECURITY_TYPE_WAPI,
    WIFI_SECURITY_TYPE_EAP,
    WIFI_SECURITY_TYPE_WEP,
    WIFI_SECURITY_TYPE_WPA_PSK,
    WIFI_SECURITY_TYPE_WPA_AUTO_PERSONAL,
    WIFI_SECURITY_TYPE_DPP,
    WIFI_SECURITY_TYPE_EAP_PEAP_MSCHAPV2,
    WIFI_SECURITY_TYPE_EAP_PEAP_GTC,
    WIFI_SECURITY_TYPE_EAP_TTLS_MSCHAPV2,
    WIFI_SECURITY_TYPE_EAP_PEAP_TLS,
    WIFI_SECURITY_TYPE_FT_PSK,
    WIFI_SECURITY_TYPE_FT_SAE,
    WIFI_SECURITY_TYPE_FT_EAP,
    WIFI_SECURITY_TYPE_FT_EAP_SHA384,
    WIFI_SECURITY_TYPE_SAE_EXT_KEY,
    WIFI_SECURITY_TYPE_UNKNOWN,  // 21: every type from here on is one this board cannot name
};

enum wifi_frequency_bands { WIFI_FREQ_BAND_2_4_GHZ = 0, WIFI_FREQ_BAND_5_GHZ, WIFI_FREQ_BAND_6_GHZ };
enum wifi_mfp_options { WIFI_MFP_DISABLE = 0, WIFI_MFP_OPTIONAL, WIFI_MFP_REQUIRED, WIFI_MFP_UNKNOWN };

// The status carried by a connect-result event.
enum wifi_conn_status {
    WIFI_STATUS_CONN_SUCCESS = 0,
    WIFI_STATUS_CONN_FAIL,
    WIFI_STATUS_CONN_WRONG_PASSWORD,
    WIFI_STATUS_CONN_TIMEOUT,
    WIFI_STATUS_CONN_AP_NOT_FOUND,
};

// The reason carried by a disconnect-result event.
enum wifi_disconn_reason {
    WIFI_REASON_DISCONN_SUCCESS = 0,
    WIFI_REASON_DISCONN_UNSPECIFIED,
    WIFI_REASON_DISCONN_USER_REQUEST,
    WIFI_REASON_DISCONN_AP_LEAVING,
    WIFI_REASON_DISCONN_INACTIVITY,
};

enum wifi_iface_state {
    WIFI_STATE_DISCONNECTED = 0,
    WIFI_STATE_INTERFACE_DISABLED,
    WIFI_STATE_INACTIVE,
    WIFI_STATE_SCANNING,
    WIFI_STATE_AUTHENTICATING,
    WIFI_STATE_ASSOCIATING,
    WIFI_STATE_ASSOCIATED,
    WIFI_STATE_4WAY_HANDSHAKE,
    WIFI_STATE_GROUP_HANDSHAKE,
    WIFI_STATE_COMPLETED,
};

// One sighting of an access point.
struct wifi_scan_result {
    uint8_t ssid[WIFI_SSID_MAX_LEN];
    uint8_t ssid_length;
    uint8_t band;
    uint8_t channel;
    uint8_t security;  // enum wifi_security_type
    uint8_t wpa3_ent_type;
    uint8_t mfp;
    int8_t rssi;
    uint8_t mac[WIFI_MAC_ADDR_LEN];
    uint8_t mac_length;
};

#define WIFI_MGMT_SCAN_CHAN_MAX_MANUAL 3
struct wifi_band_channel {
    uint8_t band;
    uint8_t channel;  // 0 ends the list
};

// What a scan request asks for; zero fields mean the driver's defaults. An empty channel list scans all.
struct wifi_scan_params {
    uint8_t scan_type;
    uint16_t dwell_time_active;
    uint16_t dwell_time_passive;
    uint16_t max_bss_cnt;
    uint8_t bands;
    struct wifi_band_channel band_chan[WIFI_MGMT_SCAN_CHAN_MAX_MANUAL];
};

struct wifi_connect_req_params {
    const uint8_t *ssid;
    uint8_t ssid_length;
    const uint8_t *psk;
    uint8_t psk_length;
    uint8_t band;
    uint8_t channel;  // WIFI_CHANNEL_ANY: whichever the access point uses
    uint8_t security;
    uint8_t mfp;
    uint8_t bssid[WIFI_MAC_ADDR_LEN];
    bool bssid_given;
    int timeout;  // seconds the driver tries; 0 or less: no limit of its own
};

struct wifi_iface_status {
    int state;  // enum wifi_iface_state
    uint8_t ssid[WIFI_SSID_MAX_LEN];
    uint8_t ssid_len;
    uint8_t bssid[WIFI_MAC_ADDR_LEN];
    uint8_t band;
    unsigned channel;
    int security;
    int wpa3_ent_type;
    int mfp;
    int rssi;
};

// What a connect-result or disconnect-result event carries.
struct wifi_status {
    int status;  // enum wifi_conn_status, or enum wifi_disconn_reason
};
