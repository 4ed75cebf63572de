// What a Network's security type means as AuthMode bits.
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/__init__.h"

uint32_t common_hal_wifi_network_get_authmask(const wifi_network_obj_t *self) {
    switch (self->scan_result.security) {
        case WIFI_SECURITY_TYPE_NONE: return AUTHMODE_OPEN;
        case WIFI_SECURITY_TYPE_PSK:
        case WIFI_SECURITY_TYPE_PSK_SHA256: return AUTHMODE_WPA2 | AUTHMODE_PSK;
        case WIFI_SECURITY_TYPE_SAE:
        case WIFI_SECURITY_TYPE_SAE_H2E:
        case WIFI_SECURITY_TYPE_SAE_AUTO:
        case WIFI_SECURITY_TYPE_FT_SAE:
        case WIFI_SECURITY_TYPE_SAE_EXT_KEY: return AUTHMODE_WPA3 | AUTHMODE_PSK;
        case WIFI_SECURITY_TYPE_EAP:
        case WIFI_SECURITY_TYPE_EAP_PEAP_MSCHAPV2:
        case WIFI_SECURITY_TYPE_EAP_PEAP_GTC:
        case WIFI_SECURITY_TYPE_EAP_TTLS_MSCHAPV2:
        case WIFI_SECURITY_TYPE_EAP_PEAP_TLS:
        case WIFI_SECURITY_TYPE_FT_EAP: return AUTHMODE_WPA2 | AUTHMODE_ENTERPRISE;
        case WIFI_SECURITY_TYPE_WEP: return AUTHMODE_WEP;
        case WIFI_SECURITY_TYPE_WPA_PSK: return AUTHMODE_WPA | AUTHMODE_PSK;
        case WIFI_SECURITY_TYPE_WPA_AUTO_PERSONAL: return AUTHMODE_WPA | AUTHMODE_WPA2 | AUTHMODE_WPA3 | AUTHMODE_PSK;
        default: return 0;  // WAPI, DPP, FT_PSK, FT_EAP_SHA384 and types this board cannot name
    }
}
