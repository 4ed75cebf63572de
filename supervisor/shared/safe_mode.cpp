// Safe mode: the reason of this start, the saved word that carries one across a reset, and the reset
// into safe mode. Relies on the port's saved word and the RTOS's reboot and log.
#include "supervisor/shared/safe_mode.h"
#include "platform/log.h"
#include "platform/reboot.h"
#include "supervisor/port.h"

static safe_mode_t _safe_mode;

safe_mode_t get_safe_mode(void) {
    return _safe_mode;
}

void set_safe_mode(safe_mode_t safe_mode) {
    _safe_mode = safe_mode;
}

void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(SAFE_MODE_DATA_GUARD | ((uint32_t)reason << 8));
}

static bool is_serious(safe_mode_t reason) {
    return reason != SAFE_MODE_NONE && reason != SAFE_MODE_BROWNOUT;
}

void reset_into_safe_mode(safe_mode_t reason) {
    if (is_serious(_safe_mode) && is_serious(reason)) {
        printk("Already in safe mode\n");
        printk("Reason: %d\n", (int)reason);
        printk("Current safe mode: %d\n", (int)_safe_mode);
        for (;;) {
            port_task_sleep_ms(1000);
        }
    }
    safe_mode_on_next_reset(reason);
    sys_reboot(SYS_REBOOT_COLD);
}

