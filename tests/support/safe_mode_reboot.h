// For death tests of the safe-mode reset: the restart that would follow prints the reason the saved word
// carries ("Reason: N" on stderr) and ends the process instead.
#pragma once
#include <stdio.h>
#include <unistd.h>
#include "platform/reboot.h"
#include "supervisor/port.h"

inline void report_safe_mode_reason_on_reboot(void) {
    sim_set_reboot_hook([](int) {
        fprintf(stderr, "Reason: %u\n", (unsigned)((port_get_saved_word() >> 8) & 0xff));
        fflush(stderr);
        _exit(1);
    });
}
