// The start-up window in which the reset button (or the boot button) asks for safe mode, and the reason a
// reset left in the saved word. Relies on the port's saved word, boot button and reset cause and on settings.
#include "platform/hwinfo.h"
#include "platform/log.h"
#include "supervisor/port.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"

// After a boot-button press the window runs this long once more before safe mode starts.
#define SAFE_MODE_BUTTON_WINDOW_MS (1000u)

static bool is_guarded(uint32_t word) {
    return (word & SAFE_MODE_DATA_GUARD_MASK) == SAFE_MODE_DATA_GUARD;
}

// How often the window looks at the boot button: a press is held far longer than this.
#define BUTTON_CHECK_MS (10)

// Waits until ms have passed since start, true when the boot button was pressed meanwhile.
static bool window_sees_press(uint64_t start, uint32_t ms) {
    while (supervisor_ticks_ms64() - start < ms) {
        if (port_boot_button_pressed()) {
            return true;
        }
        port_task_sleep_ms(BUTTON_CHECK_MS);  // nothing else runs yet; sleeping keeps the processor free
    }
    return false;
}

safe_mode_t wait_for_safe_mode_reset(void) {
    uint32_t saved = port_get_saved_word();
    safe_mode_t waiting = (safe_mode_t)((saved >> 8) & 0xff);
    if (is_guarded(saved) && waiting != SAFE_MODE_NONE) {
        port_set_saved_word(saved & ~0xff00u);  // consumed: the next reset starts normally
        set_safe_mode(waiting);
        return waiting;
    }
    set_safe_mode(SAFE_MODE_NONE);
    uint32_t cause = 0;
    hwinfo_get_reset_cause(&cause);
    if (cause & (RESET_BROWNOUT | RESET_WATCHDOG | RESET_DEBUG)) {
        return SAFE_MODE_NONE;
    }
    // A reset while the window is open starts the board in safe mode.
    safe_mode_on_next_reset(SAFE_MODE_USER);
    uint32_t ms = settings_get_safe_mode_delay_ms();
    printk("Safe mode window open for %u ms\n", (unsigned)ms);
    uint64_t start = supervisor_ticks_ms64();
    bool pressed = window_sees_press(start, ms);
    if (pressed) {
        window_sees_press(supervisor_ticks_ms64(), SAFE_MODE_BUTTON_WINDOW_MS);
    }
    // The word goes back as it was, so that "Press reset to exit safe mode." holds after a press too.
    port_set_saved_word(saved);
    printk("Safe mode window closed\n");
    if (pressed) {
        set_safe_mode(SAFE_MODE_USER);
        return SAFE_MODE_USER;
    }
    return SAFE_MODE_NONE;
}

