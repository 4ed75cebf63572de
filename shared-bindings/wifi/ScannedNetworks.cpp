// wifi.ScannedNetworks: an iterator (it is its own iterator) over a scan's networks.
#include "shared-bindings/wifi/ScannedNetworks.h"
#include "py/runtime.h"

static qn_obj_t scannednetworks_iternext(qn_obj_t self_in) {
    return common_hal_wifi_scannednetworks_next((wifi_scannednetworks_obj_t *)QN_OBJ_TO_PTR(self_in));
}

QN_DEFINE_CONST_OBJ_TYPE(wifi_scannednetworks_type, QN_QSTR_ScannedNetworks, QN_TYPE_FLAG_ITER_NEXT, iter,
                         (const void *)scannednetworks_iternext);
