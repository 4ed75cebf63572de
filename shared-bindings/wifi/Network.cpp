// wifi.Network: read-only views of one scan result.
#include "shared-bindings/wifi/Network.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"
#include "shared-bindings/wifi/__init__.h"

static const struct wifi_scan_result *result_of(qn_obj_t self_in) {
    return &((const wifi_network_obj_t *)QN_OBJ_TO_PTR(self_in))->scan_result;
}

static qn_obj_t network_get_ssid(qn_obj_t self_in) {
    const struct wifi_scan_result *r = result_of(self_in);
    size_t len = r->ssid_length < WIFI_SSID_MAX_LEN ? r->ssid_length : WIFI_SSID_MAX_LEN;
    return qn_obj_new_str((const char *)r->ssid, len);
}
KV_READ_ONLY_PROPERTY(network_ssid, network_get_ssid);

static qn_obj_t network_get_bssid(qn_obj_t self_in) {
    const struct wifi_scan_result *r = result_of(self_in);
    return qn_obj_new_bytes(r->mac, r->mac_length < WIFI_MAC_ADDR_LEN ? r->mac_length : WIFI_MAC_ADDR_LEN);
}
KV_READ_ONLY_PROPERTY(network_bssid, network_get_bssid);

static qn_obj_t network_get_rssi(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(result_of(self_in)->rssi);
}
KV_READ_ONLY_PROPERTY(network_rssi, network_get_rssi);

static qn_obj_t network_get_channel(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(result_of(self_in)->channel);
}
KV_READ_ONLY_PROPERTY(network_channel, network_get_channel);

static qn_obj_t network_get_country(qn_obj_t self_in) {
    return qn_const_none;
}
KV_READ_ONLY_PROPERTY(network_country, network_get_country);

static qn_obj_t network_get_authmode(qn_obj_t self_in) {
    return wifi_authmode_list(common_hal_wifi_network_get_authmask((const wifi_network_obj_t *)QN_OBJ_TO_PTR(self_in)));
}
KV_READ_ONLY_PROPERTY(network_authmode, network_get_authmode);

static const qn_rom_map_elem_t network_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_ssid), QN_ROM_PTR(&network_ssid_obj)},
    {QN_ROM_QSTR(QN_QSTR_bssid), QN_ROM_PTR(&network_bssid_obj)},
    {QN_ROM_QSTR(QN_QSTR_rssi), QN_ROM_PTR(&network_rssi_obj)},
    {QN_ROM_QSTR(QN_QSTR_channel), QN_ROM_PTR(&network_channel_obj)},
    {QN_ROM_QSTR(QN_QSTR_country), QN_ROM_PTR(&network_country_obj)},
    {QN_ROM_QSTR(QN_QSTR_authmode), QN_ROM_PTR(&network_authmode_obj)},
};
static QN_DEFINE_CONST_DICT(network_locals, network_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_network_type, QN_QSTR_Network, QN_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &network_locals);
