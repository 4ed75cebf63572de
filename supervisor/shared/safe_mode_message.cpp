// The explanation of safe mode the wait prints: the reason's text, with the crash and issue lines around
// the reasons that mean the firmware failed. Relies on the console and the message table.
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/translate/translate.h"

// Reasons 2 to 12: the processor or the firmware failed; these get the crash line and the issue line.
static qn_rom_error_text_t crash_reason_text(safe_mode_t reason) {
    static const qn_rom_error_text_t texts[11] = {
        QN_ERROR_TEXT("Failed to write internal flash."),
        QN_ERROR_TEXT("Heap allocation when VM not running."),
        QN_ERROR_TEXT("Hard fault: memory access or instruction error."),
        QN_ERROR_TEXT("Interrupt error."),
        QN_ERROR_TEXT("Unknown reason."),
        QN_ERROR_TEXT("NLR jump failed. Likely memory corruption."),
        QN_ERROR_TEXT("Unknown reason."),
        QN_ERROR_TEXT("Unable to allocate to the heap."),
        QN_ERROR_TEXT("Unknown reason."),
        QN_ERROR_TEXT("Unknown reason."),
        QN_ERROR_TEXT("Third-party firmware fatal error."),
    };
    unsigned i = (unsigned)reason - SAFE_MODE_FLASH_WRITE_FAIL;
    return i < 11 ? texts[i] : QN_ERROR_TEXT("Unknown reason.");
}

// The reasons that are not a crash; null for the crash reasons.
static qn_rom_error_text_t plain_reason_text(safe_mode_t reason) {
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            return QN_ERROR_TEXT("Power dipped. Make sure you are providing enough power.");
        case SAFE_MODE_NO_KORVY:
            return QN_ERROR_TEXT("KORVY drive could not be found or created.");
        case SAFE_MODE_PROGRAMMATIC:
            return QN_ERROR_TEXT("The `microcontroller` module was used to boot into safe mode.");
        case SAFE_MODE_STACK_OVERFLOW:
            return QN_ERROR_TEXT("Stack overflow. Increase stack size.");
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            return QN_ERROR_TEXT("Boot device must be first (interface #0).");
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            return QN_ERROR_TEXT("USB devices need more endpoints than are available.");
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            return QN_ERROR_TEXT("USB devices specify too many interface names.");
        case SAFE_MODE_USER:
            return QN_ERROR_TEXT("You pressed the reset button during boot.");
        case SAFE_MODE_WATCHDOG:
            return QN_ERROR_TEXT("Internal watchdog timer expired.");
        default:
            return nullptr;
    }
}

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    serial_write_compressed(QN_ERROR_TEXT("\r\nYou are in safe mode because:\r\n"));
    qn_rom_error_text_t plain = plain_reason_text(reason);
    if (plain != nullptr) {
        serial_write_compressed(plain);
    } else {
        serial_write_compressed(QN_ERROR_TEXT("Korvane core code crashed hard. Whoops!\r\n"));
        serial_write_compressed(crash_reason_text(reason));
        serial_write_compressed(QN_ERROR_TEXT("\r\nPlease file an issue with your program at "));
        serial_write("https://korvane.example.org/issues");
        serial_write_compressed(QN_ERROR_TEXT("."));
    }
    serial_write_compressed(QN_ERROR_TEXT("\r\nPress reset to exit safe mode.\r\n"));
}
