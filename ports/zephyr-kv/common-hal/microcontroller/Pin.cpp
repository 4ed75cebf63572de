// Whether a pin is free, asked of the pin broker.
#include "shared-bindings/microcontroller/Pin.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"

bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin) {
    return pin == nullptr || !iobroker_pin_in_use(pin->package_pin);
}
