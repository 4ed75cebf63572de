// Restarting the processor. On the simulated board the board's reboot hook does the restart;
// without one the process ends.
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

[[noreturn]] void sys_reboot(int type);

typedef void (*sim_reboot_hook_t)(int type);
// The hook should not return; if it does, the process ends as without a hook.
void sim_set_reboot_hook(sim_reboot_hook_t hook);
