// wifi.Radio: argument rules and messages of the station's operations, and the inert access-point,
// static-address, DNS and power-management members with their fixed answers.
#include "shared-bindings/wifi/Radio.h"
#include <stdio.h>
#include <string.h>
#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/ipaddress/IPv4Address.h"
#include "shared-bindings/util.h"
#include "shared-bindings/wifi/Network.h"
#include "shared-bindings/wifi/__init__.h"

// Addresses to Python and back: the one place that knows how an address is represented.
static qn_obj_t address_obj(uint32_t word) {
    if (word == 0) {
        return qn_const_none;
    }
    return common_hal_ipaddress_new_ipv4address(word);
}
static uint32_t address_from_obj(qn_obj_t obj) {
    size_t len = 0;
    const char *packed = nullptr;
    if (qn_obj_is_type(obj, &ipaddress_ipv4address_type)) {
        packed = qn_obj_str_get_data(
            common_hal_ipaddress_ipv4address_get_packed((ipaddress_ipv4address_obj_t *)QN_OBJ_TO_PTR(obj)), &len);
    }
    if (len != 4) {
        qn_raise_ValueError(QN_ERROR_TEXT("Only IPv4 addresses supported"));
    }
    uint32_t word;
    memcpy(&word, packed, 4);
    return word;
}

static wifi_radio_obj_t *radio_of(qn_obj_t self_in) {
    return (wifi_radio_obj_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t radio_get_enabled(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_wifi_radio_get_enabled(radio_of(self_in)));
}
static qn_obj_t radio_set_enabled(qn_obj_t self_in, qn_obj_t value) {
    common_hal_wifi_radio_set_enabled(radio_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(radio_enabled, radio_get_enabled, radio_set_enabled);

// Labels of letters, digits and '-' (not first), 1 to 63 long, separated by '.'; one trailing '.' allowed.
static bool hostname_valid(const char *name, size_t len) {
    size_t label = 0;
    for (size_t i = 0; i < len; i++) {
        char c = name[i];
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
            continue;
        }
        bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!(letter_or_digit || (c == '-' && label > 0)) || ++label > 63) {
            return false;
        }
    }
    return true;
}

static qn_obj_t radio_get_hostname(qn_obj_t self_in) {
    return qn_obj_new_str_from_cstr(common_hal_wifi_radio_get_hostname(radio_of(self_in)));
}
static qn_obj_t radio_set_hostname(qn_obj_t self_in, qn_obj_t value) {
    size_t len;
    if (!qn_obj_is_str(value)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %s"), QN_QSTR_hostname, QN_QSTR_str,
                                qn_obj_get_type_str(value));
    }
    const char *name = qn_obj_str_get_data(value, &len);
    qn_arg_validate_length_range(len, 1, 253, QN_QSTR_hostname);
    if (!hostname_valid(name, len)) {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid hostname"));
    }
    if (!common_hal_wifi_radio_set_hostname(radio_of(self_in), name, len)) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Failed to set hostname"));
    }
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(radio_hostname, radio_get_hostname, radio_set_hostname);

static qn_obj_t radio_get_mac_address(qn_obj_t self_in) {
    uint8_t mac[6];
    common_hal_wifi_radio_get_mac_address(radio_of(self_in), mac);
    return qn_obj_new_bytes(mac, sizeof mac);
}
KV_READ_ONLY_PROPERTY(radio_mac_address, radio_get_mac_address);

static qn_obj_t radio_get_zero_mac(qn_obj_t self_in) {
    static const uint8_t zeros[6] = {};
    return qn_obj_new_bytes(zeros, sizeof zeros);
}
KV_READ_ONLY_PROPERTY(radio_mac_address_ap, radio_get_zero_mac);

static qn_obj_t radio_get_tx_power(qn_obj_t self_in) {
    return qn_obj_new_float(0.0f);
}
static qn_obj_t radio_set_tx_power(qn_obj_t self_in, qn_obj_t value) {
    (void)qn_obj_get_float(value);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(radio_tx_power, radio_get_tx_power, radio_set_tx_power);

static qn_obj_t radio_get_power_management(qn_obj_t self_in) {
    return wifi_power_management_obj(POWER_MANAGEMENT_UNKNOWN);
}
static qn_obj_t radio_set_power_management(qn_obj_t self_in, qn_obj_t value) {
    if (kv_enum_value(&wifi_power_management_type, value, QN_QSTR_power_management) == POWER_MANAGEMENT_UNKNOWN) {
        qn_arg_error_invalid(QN_QSTR_power_management);
    }
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(radio_power_management, radio_get_power_management, radio_set_power_management);

static qn_obj_t radio_start_scanning_networks(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_start_channel, ARG_stop_channel };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_start_channel, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_stop_channel, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 165}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_int_t start = qn_arg_validate_int_range(vals[ARG_start_channel].u_int, 1, 165, QN_QSTR_start_channel);
    qn_int_t stop = qn_arg_validate_int_range(vals[ARG_stop_channel].u_int, 1, 165, QN_QSTR_stop_channel);
    if (start > stop) {
        qn_int_t t = start;
        start = stop;
        stop = t;
    }
    return common_hal_wifi_radio_start_scanning_networks(radio_of(args[0]), (uint8_t)start, (uint8_t)stop);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_start_scanning_networks_obj, 1, radio_start_scanning_networks);

static qn_obj_t radio_stop_scanning_networks(qn_obj_t self_in) {
    common_hal_wifi_radio_stop_scanning_networks(radio_of(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(radio_stop_scanning_networks_obj, radio_stop_scanning_networks);

// A password is 8 to 64 bytes; one of 64 is the key itself, in hex.
static void validate_password(const uint8_t *password, size_t len) {
    if (len == 0) {
        return;
    }
    qn_arg_validate_length_range(len, 8, 64, QN_QSTR_password);
    if (len == 64) {
        for (size_t i = 0; i < len; i++) {
            uint8_t c = password[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
                qn_raise_ValueError(QN_ERROR_TEXT("Invalid hex password"));
            }
        }
    }
}

static const uint8_t *bytes_or_str(qn_obj_t obj, size_t *len) {
    if (qn_obj_is_str(obj)) {
        return (const uint8_t *)qn_obj_str_get_data(obj, len);
    }
    return qn_bytes_like_arg(obj, len);
}

static qn_obj_t radio_connect(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_ssid, ARG_password, ARG_channel, ARG_bssid, ARG_timeout, ARG_network };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_ssid, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_password, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_channel, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_bssid, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_timeout, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_network, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    };
    wifi_radio_obj_t *self = radio_of(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);

    const uint8_t *ssid = nullptr, *bssid = nullptr, *password = nullptr;
    size_t ssid_len = 0, bssid_len = 0, password_len = 0;
    qn_int_t channel = vals[ARG_channel].u_int;
    if (vals[ARG_network].u_obj != qn_const_none) {
        if (vals[ARG_ssid].u_obj != qn_const_none) {
            qn_raise_TypeError_varg(QN_ERROR_TEXT("Supply either %q or %q, not both"), QN_QSTR_ssid, QN_QSTR_network);
        }
        const wifi_network_obj_t *network =
            (const wifi_network_obj_t *)QN_OBJ_TO_PTR(qn_arg_validate_type(vals[ARG_network].u_obj, &wifi_network_type,
                                                                           QN_QSTR_network));
        ssid = network->scan_result.ssid;
        ssid_len = network->scan_result.ssid_length;
        bssid = network->scan_result.mac;
        bssid_len = network->scan_result.mac_length;
        channel = network->scan_result.channel;
    } else if (vals[ARG_ssid].u_obj == qn_const_none) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("'%q' argument required"), QN_QSTR_ssid);
    } else {
        ssid = bytes_or_str(vals[ARG_ssid].u_obj, &ssid_len);
    }
    qn_arg_validate_length_range(ssid_len, 1, 32, QN_QSTR_ssid);
    if (vals[ARG_password].u_obj != qn_const_none) {
        password = bytes_or_str(vals[ARG_password].u_obj, &password_len);
        validate_password(password, password_len);
    }
    if (vals[ARG_bssid].u_obj != qn_const_none) {
        bssid = bytes_or_str(vals[ARG_bssid].u_obj, &bssid_len);
        if (bssid_len != 6) {
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid BSSID"));
        }
    }
    qn_float_t timeout = 0;
    if (vals[ARG_timeout].u_obj != qn_const_none) {
        timeout = qn_obj_get_float(vals[ARG_timeout].u_obj);
    }
    qn_arg_validate_int_range(channel, 0, 165, QN_QSTR_channel);
    wifi_radio_error_t result = common_hal_wifi_radio_connect(self, ssid, ssid_len, password, password_len,
                                                              (uint8_t)channel, timeout, bssid, bssid_len);
    switch (result) {
        case WIFI_RADIO_ERROR_NONE:
            return qn_const_none;
        case WIFI_RADIO_ERROR_NO_AP_FOUND:
            qn_raise_ConnectionError(QN_ERROR_TEXT("No network with that ssid"));
        case WIFI_RADIO_ERROR_AUTH_FAIL:
            qn_raise_ConnectionError(QN_ERROR_TEXT("Authentication failure"));
        default:
            qn_raise_msg_varg(&qn_type_ConnectionError, QN_ERROR_TEXT("Unknown failure %d"), (int)result);
    }
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_connect_obj, 1, radio_connect);

static qn_obj_t radio_get_connected(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_wifi_radio_get_connected(radio_of(self_in)));
}
KV_READ_ONLY_PROPERTY(radio_connected, radio_get_connected);

static qn_obj_t radio_get_ap_info(qn_obj_t self_in) {
    return common_hal_wifi_radio_get_ap_info(radio_of(self_in));
}
KV_READ_ONLY_PROPERTY(radio_ap_info, radio_get_ap_info);

static qn_obj_t radio_get_ipv4_address(qn_obj_t self_in) {
    return address_obj(wifi_radio_get_ipv4_address(radio_of(self_in)));
}
KV_READ_ONLY_PROPERTY(radio_ipv4_address, radio_get_ipv4_address);
static qn_obj_t radio_get_ipv4_gateway(qn_obj_t self_in) {
    return address_obj(common_hal_wifi_radio_get_ipv4_gateway(radio_of(self_in)));
}
KV_READ_ONLY_PROPERTY(radio_ipv4_gateway, radio_get_ipv4_gateway);
static qn_obj_t radio_get_ipv4_subnet(qn_obj_t self_in) {
    return address_obj(common_hal_wifi_radio_get_ipv4_subnet(radio_of(self_in)));
}
KV_READ_ONLY_PROPERTY(radio_ipv4_subnet, radio_get_ipv4_subnet);

static qn_obj_t radio_get_addresses(qn_obj_t self_in) {
    uint32_t word = wifi_radio_get_ipv4_address(radio_of(self_in));
    if (word == 0) {
        return qn_const_empty_tuple;
    }
    const uint8_t *b = (const uint8_t *)&word;
    char text[16];
    int n = snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    qn_obj_t item = qn_obj_new_str(text, (size_t)n);
    return qn_obj_new_tuple(1, &item);
}
KV_READ_ONLY_PROPERTY(radio_addresses, radio_get_addresses);

// The inert members: fixed answers, and setters that take a value and keep nothing.
static qn_obj_t radio_get_none(qn_obj_t self_in) {
    return qn_const_none;
}
static qn_obj_t radio_get_false(qn_obj_t self_in) {
    return qn_const_false;
}
static qn_obj_t radio_get_empty_tuple(qn_obj_t self_in) {
    return qn_const_empty_tuple;
}
static qn_obj_t radio_get_empty_list(qn_obj_t self_in) {
    return qn_obj_new_list(0, nullptr);
}
static qn_obj_t radio_ignore(qn_obj_t self_in, qn_obj_t value) {
    return qn_const_none;
}
KV_READ_ONLY_PROPERTY(radio_ipv4_address_ap, radio_get_none);
KV_READ_ONLY_PROPERTY(radio_ipv4_gateway_ap, radio_get_none);
KV_READ_ONLY_PROPERTY(radio_ipv4_subnet_ap, radio_get_none);
KV_READ_WRITE_PROPERTY(radio_ipv4_dns, radio_get_none, radio_ignore);
KV_READ_ONLY_PROPERTY(radio_addresses_ap, radio_get_empty_tuple);
KV_READ_WRITE_PROPERTY(radio_dns, radio_get_empty_tuple, radio_ignore);
KV_READ_ONLY_PROPERTY(radio_ap_active, radio_get_false);
KV_READ_ONLY_PROPERTY(radio_stations_ap, radio_get_empty_list);

static qn_obj_t radio_nothing(qn_obj_t self_in) {
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(radio_nothing_obj, radio_nothing);

static qn_obj_t radio_start_ap(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_ssid, ARG_password, ARG_channel, ARG_authmode, ARG_max_connections };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_ssid, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_password, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_channel, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_authmode, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_max_connections, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 4}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    uint32_t authmode = 0;
    if (vals[ARG_authmode].u_obj != qn_const_none) {
        qn_obj_t iter = qn_getiter(vals[ARG_authmode].u_obj, nullptr);
        for (qn_obj_t item = qn_iternext(iter); item != QN_OBJ_NULL; item = qn_iternext(iter)) {
            authmode |= (uint32_t)kv_enum_value(&wifi_authmode_type, item, QN_QSTR_authmode);
        }
    }
    size_t ssid_len, password_len = 0;
    bytes_or_str(vals[ARG_ssid].u_obj, &ssid_len);
    qn_arg_validate_length_range(ssid_len, 1, 32, QN_QSTR_ssid);
    const uint8_t *password = nullptr;
    if (vals[ARG_password].u_obj != qn_const_none) {
        password = bytes_or_str(vals[ARG_password].u_obj, &password_len);
    }
    if (authmode == 0) {
        authmode = password_len > 0 ? (AUTHMODE_WPA | AUTHMODE_WPA2 | AUTHMODE_PSK) : AUTHMODE_OPEN;
    }
    qn_arg_validate_int_range(vals[ARG_channel].u_int, 1, 165, QN_QSTR_channel);
    if (authmode == AUTHMODE_OPEN) {
        if (password_len > 0) {
            qn_raise_ValueError(QN_ERROR_TEXT("AuthMode.OPEN is not used with password"));
        }
    } else {
        qn_arg_validate_length_range(password_len, 8, 64, QN_QSTR_password);
        validate_password(password, password_len);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_start_ap_obj, 1, radio_start_ap);

static qn_obj_t radio_start_dhcp(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const qn_arg_t allowed[] = {
        {QN_QSTR_ipv4, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_ipv6, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_start_dhcp_obj, 1, radio_start_dhcp);

static qn_obj_t set_address_args(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args, bool with_dns) {
    static const qn_arg_t allowed[] = {
        {QN_QSTR_ipv4, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_netmask, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_gateway, QN_ARG_OBJ | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_ipv4_dns, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    size_t n_allowed = QN_ARRAY_SIZE(allowed) - (with_dns ? 0 : 1);
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, n_allowed, allowed, vals);
    for (size_t i = 0; i < 3; i++) {
        qn_arg_validate_type(vals[i].u_obj, &ipaddress_ipv4address_type, allowed[i].qst);
    }
    if (with_dns) {
        qn_arg_validate_type_or_none(vals[3].u_obj, &ipaddress_ipv4address_type, QN_QSTR_ipv4_dns);
    }
    return qn_const_none;
}
static qn_obj_t radio_set_ipv4_address(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return set_address_args(n_args, args, kw_args, true);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_obj, 1, radio_set_ipv4_address);
static qn_obj_t radio_set_ipv4_address_ap(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return set_address_args(n_args, args, kw_args, false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_set_ipv4_address_ap_obj, 1, radio_set_ipv4_address_ap);

static qn_obj_t radio_ping(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_ip, ARG_timeout };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_ip, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_timeout, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    uint32_t address = address_from_obj(vals[ARG_ip].u_obj);
    qn_float_t timeout = vals[ARG_timeout].u_obj == qn_const_none ? 0.5f : qn_obj_get_float(vals[ARG_timeout].u_obj);
    qn_int_t ms = common_hal_wifi_radio_ping(radio_of(args[0]), address, timeout);
    return ms < 0 ? qn_const_none : qn_obj_new_float((qn_float_t)ms / 1000);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(radio_ping_obj, 1, radio_ping);

static const qn_rom_map_elem_t radio_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_enabled), QN_ROM_PTR(&radio_enabled_obj)},
    {QN_ROM_QSTR(QN_QSTR_hostname), QN_ROM_PTR(&radio_hostname_obj)},
    {QN_ROM_QSTR(QN_QSTR_mac_address), QN_ROM_PTR(&radio_mac_address_obj)},
    {QN_ROM_QSTR(QN_QSTR_mac_address_ap), QN_ROM_PTR(&radio_mac_address_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_tx_power), QN_ROM_PTR(&radio_tx_power_obj)},
    {QN_ROM_QSTR(QN_QSTR_power_management), QN_ROM_PTR(&radio_power_management_obj)},
    {QN_ROM_QSTR(QN_QSTR_start_scanning_networks), QN_ROM_PTR(&radio_start_scanning_networks_obj)},
    {QN_ROM_QSTR(QN_QSTR_stop_scanning_networks), QN_ROM_PTR(&radio_stop_scanning_networks_obj)},
    {QN_ROM_QSTR(QN_QSTR_start_station), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_stop_station), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_start_ap), QN_ROM_PTR(&radio_start_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_stop_ap), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_start_dhcp), QN_ROM_PTR(&radio_start_dhcp_obj)},
    {QN_ROM_QSTR(QN_QSTR_stop_dhcp), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_start_dhcp_ap), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_stop_dhcp_ap), QN_ROM_PTR(&radio_nothing_obj)},
    {QN_ROM_QSTR(QN_QSTR_set_ipv4_address), QN_ROM_PTR(&radio_set_ipv4_address_obj)},
    {QN_ROM_QSTR(QN_QSTR_set_ipv4_address_ap), QN_ROM_PTR(&radio_set_ipv4_address_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_ap_active), QN_ROM_PTR(&radio_ap_active_obj)},
    {QN_ROM_QSTR(QN_QSTR_stations_ap), QN_ROM_PTR(&radio_stations_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_connect), QN_ROM_PTR(&radio_connect_obj)},
    {QN_ROM_QSTR(QN_QSTR_connected), QN_ROM_PTR(&radio_connected_obj)},
    {QN_ROM_QSTR(QN_QSTR_ap_info), QN_ROM_PTR(&radio_ap_info_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_address), QN_ROM_PTR(&radio_ipv4_address_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_gateway), QN_ROM_PTR(&radio_ipv4_gateway_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_subnet), QN_ROM_PTR(&radio_ipv4_subnet_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_address_ap), QN_ROM_PTR(&radio_ipv4_address_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_gateway_ap), QN_ROM_PTR(&radio_ipv4_gateway_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_subnet_ap), QN_ROM_PTR(&radio_ipv4_subnet_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipv4_dns), QN_ROM_PTR(&radio_ipv4_dns_obj)},
    {QN_ROM_QSTR(QN_QSTR_addresses), QN_ROM_PTR(&radio_addresses_obj)},
    {QN_ROM_QSTR(QN_QSTR_addresses_ap), QN_ROM_PTR(&radio_addresses_ap_obj)},
    {QN_ROM_QSTR(QN_QSTR_dns), QN_ROM_PTR(&radio_dns_obj)},
    {QN_ROM_QSTR(QN_QSTR_ping), QN_ROM_PTR(&radio_ping_obj)},
};
static QN_DEFINE_CONST_DICT(radio_locals, radio_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(wifi_radio_type, QN_QSTR_Radio, QN_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict, &radio_locals);
