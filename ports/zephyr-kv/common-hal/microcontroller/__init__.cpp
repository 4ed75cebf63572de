// The microcontroller port operations: the busy delay on the cycle counter, interrupt nesting, the next
// run mode and the reset, which takes the same path as the reset button (the not-initialised RAM stays).
#include "shared-bindings/microcontroller/__init__.h"
#include "platform/kernel.h"
#include "supervisor/port_reset.h"
#include "supervisor/shared/safe_mode.h"

// On the real clock k_busy_wait spins on the cycle counter; background work does not run meanwhile.
void common_hal_mcu_delay_us(uint32_t delay) {
    k_busy_wait(delay);
}

static uint32_t nesting_count;
static unsigned int _irq_key;

void common_hal_mcu_disable_interrupts(void) {
    if (nesting_count == 0) {
        if (!k_is_in_isr()) {
            k_sched_lock();
        }
        _irq_key = irq_lock();
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts(void) {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    nesting_count--;
    if (nesting_count == 0) {
        irq_unlock(_irq_key);
        if (!k_is_in_isr()) {
            k_sched_unlock();
        }
    }
}

void common_hal_mcu_on_next_reset(mcu_runmode_t runmode) {
    if (runmode == RUNMODE_SAFE_MODE) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    }
}

void common_hal_mcu_reset(void) {
    port_reset();
}
