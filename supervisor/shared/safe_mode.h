// Safe mode: the reasons the board refuses to run user code, the reason that waits across a reset in the
// saved word, the boot-time window for the reset button, and the reset that enters it.
#pragma once
#include <stdint.h>
#include "py/qnconfig.h"

typedef enum : uint8_t {  // one byte; a saved word may carry any value, out-of-table ones included
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT = 1,
    SAFE_MODE_FLASH_WRITE_FAIL = 2,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM = 3,
    SAFE_MODE_HARD_FAULT = 4,
    SAFE_MODE_INTERRUPT_ERROR = 5,
    SAFE_MODE_MANUAL = 6,
    SAFE_MODE_NLR_JUMP_FAIL = 7,
    SAFE_MODE_NO_KORVY = 8,
    SAFE_MODE_NO_HEAP = 9,
    SAFE_MODE_PROGRAMMATIC = 10,
    SAFE_MODE_SAFEMODE_PY_ERROR = 11,
    SAFE_MODE_SDK_FATAL_ERROR = 12,
    SAFE_MODE_STACK_OVERFLOW = 13,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO = 14,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS = 15,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES = 16,
    SAFE_MODE_USER = 17,
    SAFE_MODE_WATCHDOG = 18,
} safe_mode_t;

// The saved word: guard bytes 0xAD (bits 24-31) and 0xAF (bits 0-7) around a reason in bits 8-15.
#define SAFE_MODE_DATA_GUARD (0xad0000afu)
#define SAFE_MODE_DATA_GUARD_MASK (0xff0000ffu)

safe_mode_t get_safe_mode(void);
void set_safe_mode(safe_mode_t safe_mode);

// Start-up only: a reason left in the saved word by the last reset, else the reset-button window.
safe_mode_t wait_for_safe_mode_reset(void);
// The next start will be in safe mode for this reason.
void safe_mode_on_next_reset(safe_mode_t reason);
// Restart the board in safe mode with this reason; never returns. A second failure while already in
// safe mode parks the processor instead of restarting in a loop.
QN_NORETURN void reset_into_safe_mode(safe_mode_t reason);
// The "You are in safe mode because:" block; nothing for SAFE_MODE_NONE.
void print_safe_mode_message(safe_mode_t reason);
