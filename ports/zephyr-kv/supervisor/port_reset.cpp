// The reset face over the RTOS reboot call. Relies on supervisor/shared/filesystem.h for the flush.
#include "supervisor/port_reset.h"
#include "platform/reboot.h"
#include "supervisor/shared/filesystem.h"

// Only the normal mode can be asked for on this port, and it is what a reset starts in unless a safe-mode
// request is pending; such a request (the saved word of safe mode) belongs to the safe-mode code.
void port_select_normal_run_mode_on_next_reset(void) {
}

void port_reset(void) {
    filesystem_flush();
    sys_reboot(SYS_REBOOT_COLD);
}
