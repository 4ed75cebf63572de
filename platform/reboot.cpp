// sys_reboot: records a software reset as the next reset cause, then hands over to the simulated
// board's hook, or ends the process.
#include "platform/reboot.h"
#include <stdio.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/log.h"

static sim_reboot_hook_t reboot_hook;

void sim_set_reboot_hook(sim_reboot_hook_t hook) { __atomic_store_n(&reboot_hook, hook, __ATOMIC_RELEASE); }

void sys_reboot(int type) {
    sim_hwinfo_set_reset_cause(RESET_SOFTWARE);
    sim_reboot_hook_t hook = __atomic_load_n(&reboot_hook, __ATOMIC_ACQUIRE);
    if (hook) {
        hook(type);
    }
    fflush(stdout);
    fflush(stderr);
    // Other threads may still run; static destructors must not run under them.
    _exit(0);
}
