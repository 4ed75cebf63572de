// The web workflow's radio (supervisor/shared/web_workflow/web_wifi.h) over the wifi module: set up on
// the workflow's behalf, so it stays on when programs end.
#include <string.h>
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/__init__.h"
#include "supervisor/shared/web_workflow/web_wifi.h"

bool web_wifi_enabled(void) {
    return common_hal_wifi_radio_get_enabled(&common_hal_wifi_radio_obj);
}

void web_wifi_set_enabled(bool enabled) {
    if (enabled) {
        common_hal_wifi_init(false);
    }
    common_hal_wifi_radio_set_enabled(&common_hal_wifi_radio_obj, enabled);
}

int web_wifi_connect(const char *ssid, size_t ssid_len, const char *password, size_t password_len,
                     uint32_t timeout_s) {
    return (int)common_hal_wifi_radio_connect(&common_hal_wifi_radio_obj, (const uint8_t *)ssid, ssid_len,
                                              (const uint8_t *)password, password_len, 0, (qn_float_t)timeout_s,
                                              NULL, 0);
}

uint32_t web_wifi_ipv4_address(void) {
    uint32_t word = wifi_radio_get_ipv4_address(&common_hal_wifi_radio_obj);
    uint8_t b[4];
    memcpy(b, &word, 4);  // first dotted number first
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}
