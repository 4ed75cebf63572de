// The microcontroller module: the processor, reset reasons and run modes, interrupts, delays and resets;
// the port operations (common_hal_mcu_...) behind them.
#pragma once
#include "py/obj.h"

typedef enum {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
} mcu_reset_reason_t;

typedef enum {
    RUNMODE_UF2 = 0,
    RUNMODE_NORMAL = 1,
    RUNMODE_SAFE_MODE = 2,
    RUNMODE_BOOTLOADER = 3,
} mcu_runmode_t;

extern const qn_obj_type_t mcu_processor_type;
extern const qn_obj_type_t mcu_reset_reason_type;
extern const qn_obj_type_t mcu_run_mode_type;
extern const qn_obj_base_t common_hal_mcu_processor_obj;

// Waits delay microseconds on the board's clock (a busy wait: background work does not run).
void common_hal_mcu_delay_us(uint32_t delay);
void common_hal_mcu_disable_interrupts(void);
void common_hal_mcu_enable_interrupts(void);
void common_hal_mcu_on_next_reset(mcu_runmode_t runmode);
QN_NORETURN void common_hal_mcu_reset(void);

uint32_t common_hal_mcu_processor_get_frequency(void);
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void);
float common_hal_mcu_processor_get_temperature(void);
float common_hal_mcu_processor_get_voltage(void);
#define COMMON_HAL_MCU_PROCESSOR_UID_LENGTH 32
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
