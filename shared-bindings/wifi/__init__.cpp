// The wifi module with its radio singleton, which the socket pool is made over.
#include "shared-bindings/wifi/Radio.h"
#include "py/objmodule.h"

QN_DEFINE_CONST_OBJ_TYPE(wifi_radio_type, QN_QSTR_Radio, QN_TYPE_FLAG_NONE);

wifi_radio_obj_t common_hal_wifi_radio_obj = {{&wifi_radio_type}};

static const qn_rom_map_elem_t wifi_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_wifi)},
    {QN_ROM_QSTR(QN_QSTR_Radio), QN_ROM_PTR(&wifi_radio_type)},
    {QN_ROM_QSTR(QN_QSTR_radio), QN_ROM_PTR(&common_hal_wifi_radio_obj)},
};
QN_DEFINE_MODULE(qn_module_wifi, wifi_module_globals_table);
