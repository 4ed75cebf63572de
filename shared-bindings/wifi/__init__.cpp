// The wifi module: its enumerations (AuthMode, PowerManagement, Packet), the empty Station type, the
// radio singleton and the set-up that import runs.
#include "shared-bindings/wifi/__init__.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Monitor.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/Radio.h"
#include "shared-bindings/wifi/ScannedNetworks.h"

static void member_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    kv_enum_obj_print_helper(QN_QSTR_wifi, print, self, kind);
}

static const kv_enum_obj_t authmode_members[] = {
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_OPEN, QN_QSTR_OPEN),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_WEP, QN_QSTR_WEP),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_WPA, QN_QSTR_WPA),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_WPA2, QN_QSTR_WPA2),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_WPA3, QN_QSTR_WPA3),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_PSK, QN_QSTR_PSK),
    KV_ENUM_MEMBER(wifi_authmode_type, AUTHMODE_ENTERPRISE, QN_QSTR_ENTERPRISE),
};
static const qn_rom_map_elem_t authmode_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_OPEN), QN_ROM_PTR(&authmode_members[0])},
    {QN_ROM_QSTR(QN_QSTR_WEP), QN_ROM_PTR(&authmode_members[1])},
    {QN_ROM_QSTR(QN_QSTR_WPA), QN_ROM_PTR(&authmode_members[2])},
    {QN_ROM_QSTR(QN_QSTR_WPA2), QN_ROM_PTR(&authmode_members[3])},
    {QN_ROM_QSTR(QN_QSTR_WPA3), QN_ROM_PTR(&authmode_members[4])},
    {QN_ROM_QSTR(QN_QSTR_PSK), QN_ROM_PTR(&authmode_members[5])},
    {QN_ROM_QSTR(QN_QSTR_ENTERPRISE), QN_ROM_PTR(&authmode_members[6])},
};
static QN_DEFINE_CONST_DICT(authmode_locals, authmode_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_authmode_type, QN_QSTR_AuthMode, QN_TYPE_FLAG_NONE, print, member_print, locals_dict,
                         &authmode_locals);

static const kv_enum_obj_t power_management_members[] = {
    KV_ENUM_MEMBER(wifi_power_management_type, POWER_MANAGEMENT_NONE, QN_QSTR_NONE),
    KV_ENUM_MEMBER(wifi_power_management_type, POWER_MANAGEMENT_MIN, QN_QSTR_MIN),
    KV_ENUM_MEMBER(wifi_power_management_type, POWER_MANAGEMENT_MAX, QN_QSTR_MAX),
    KV_ENUM_MEMBER(wifi_power_management_type, POWER_MANAGEMENT_UNKNOWN, QN_QSTR_UNKNOWN),
};
static const qn_rom_map_elem_t power_management_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_NONE), QN_ROM_PTR(&power_management_members[0])},
    {QN_ROM_QSTR(QN_QSTR_MIN), QN_ROM_PTR(&power_management_members[1])},
    {QN_ROM_QSTR(QN_QSTR_MAX), QN_ROM_PTR(&power_management_members[2])},
    {QN_ROM_QSTR(QN_QSTR_UNKNOWN), QN_ROM_PTR(&power_management_members[3])},
};
static QN_DEFINE_CONST_DICT(power_management_locals, power_management_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_power_management_type, QN_QSTR_PowerManagement, QN_TYPE_FLAG_NONE, print, member_print,
                         locals_dict, &power_management_locals);

static const kv_enum_obj_t packet_members[] = {
    KV_ENUM_MEMBER(wifi_packet_type, 0, QN_QSTR_CH),
    KV_ENUM_MEMBER(wifi_packet_type, 1, QN_QSTR_LEN),
    KV_ENUM_MEMBER(wifi_packet_type, 2, QN_QSTR_RAW),
    KV_ENUM_MEMBER(wifi_packet_type, 3, QN_QSTR_RSSI),
};
static const qn_rom_map_elem_t packet_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_CH), QN_ROM_PTR(&packet_members[0])},
    {QN_ROM_QSTR(QN_QSTR_LEN), QN_ROM_PTR(&packet_members[1])},
    {QN_ROM_QSTR(QN_QSTR_RAW), QN_ROM_PTR(&packet_members[2])},
    {QN_ROM_QSTR(QN_QSTR_RSSI), QN_ROM_PTR(&packet_members[3])},
};
static QN_DEFINE_CONST_DICT(packet_locals, packet_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_packet_type, QN_QSTR_Packet, QN_TYPE_FLAG_NONE, print, member_print, locals_dict,
                         &packet_locals);

QN_DEFINE_CONST_OBJ_TYPE(wifi_station_type, QN_QSTR_Station, QN_TYPE_FLAG_NONE);

qn_obj_t wifi_authmode_list(uint32_t mask) {
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    for (const kv_enum_obj_t &m : authmode_members) {
        if (mask & (uint32_t)m.value) {
            qn_obj_list_append(list, QN_OBJ_FROM_PTR(&m));
        }
    }
    return list;
}

qn_obj_t wifi_power_management_obj(wifi_power_management_t value) {
    return QN_OBJ_FROM_PTR(&power_management_members[value]);
}

static qn_obj_t wifi___init__(void) {
    common_hal_wifi_init(true);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(wifi___init___obj, wifi___init__);

static const qn_rom_map_elem_t wifi_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_wifi)},
    {QN_ROM_QSTR(QN_QSTR___init__), QN_ROM_PTR(&wifi___init___obj)},
    {QN_ROM_QSTR(QN_QSTR_AuthMode), QN_ROM_PTR(&wifi_authmode_type)},
    {QN_ROM_QSTR(QN_QSTR_Monitor), QN_ROM_PTR(&wifi_monitor_type)},
    {QN_ROM_QSTR(QN_QSTR_Network), QN_ROM_PTR(&wifi_network_type)},
    {QN_ROM_QSTR(QN_QSTR_Packet), QN_ROM_PTR(&wifi_packet_type)},
    {QN_ROM_QSTR(QN_QSTR_PowerManagement), QN_ROM_PTR(&wifi_power_management_type)},
    {QN_ROM_QSTR(QN_QSTR_Radio), QN_ROM_PTR(&wifi_radio_type)},
    {QN_ROM_QSTR(QN_QSTR_ScannedNetworks), QN_ROM_PTR(&wifi_scannednetworks_type)},
    {QN_ROM_QSTR(QN_QSTR_Station), QN_ROM_PTR(&wifi_station_type)},
    {QN_ROM_QSTR(QN_QSTR_radio), QN_ROM_PTR(&common_hal_wifi_radio_obj)},
};
QN_DEFINE_MODULE(qn_module_wifi, wifi_module_globals_table);
