// The processor's port operations: fixed clock, temperature and voltage, the reset cause and the unique id.
#include <string.h>
#include "platform/hwinfo.h"
#include "platform/log.h"
#include "shared-bindings/microcontroller/__init__.h"

uint32_t common_hal_mcu_processor_get_frequency(void) { return 150000000; }
float common_hal_mcu_processor_get_temperature(void) { return 0.0f; }
float common_hal_mcu_processor_get_voltage(void) { return 3.3f; }

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void) {
    uint32_t cause;
    if (hwinfo_get_reset_cause(&cause) != 0) {
        return MCU_RESET_REASON_UNKNOWN;
    }
    static const struct {
        uint32_t bit;
        mcu_reset_reason_t reason;
    } order[] = {
        {RESET_POR, MCU_RESET_REASON_POWER_ON},   {RESET_SOFTWARE, MCU_RESET_REASON_SOFTWARE},
        {RESET_WATCHDOG, MCU_RESET_REASON_WATCHDOG}, {RESET_BROWNOUT, MCU_RESET_REASON_BROWNOUT},
        {RESET_PIN, MCU_RESET_REASON_RESET_PIN},
    };
    for (const auto &entry : order) {
        if (cause & entry.bit) {
            return entry.reason;
        }
    }
    return MCU_RESET_REASON_UNKNOWN;
}

// The board has no Wi-Fi interface yet to fall back on, so a missing device id gives an all-zero uid.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]) {
    memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    ssize_t len = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    if (len >= COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        return;
    }
    if (len < 0) {
        printk("UID retrieval failed: %d\n", (int)len);
        len = 0;
    }
    printk("UID shorter %d than defined length %d\n", (int)len, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
}
