// Simulated reset by exec of /proc/self/exe: SRAM crosses over in its memfd (sim/sram.h), files stay on disk.
// Relies on the kernel's reboot hook and hwinfo setter.
#include "sim/reboot.h"
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/reboot.h"
#include "sim/sram.h"

static char **restart_argv;
static void (*restart_preparation)(void);

static void restart_on_reboot(int type) {
    if (restart_preparation) {
        restart_preparation();
    }
    sim_reboot_restart();
}

void sim_reboot_init(int argc, char **argv, void (*before_restart)(void)) {
    restart_argv = argv;
    restart_preparation = before_restart;
    sim_hwinfo_set_reset_cause(sim_sram_survived_reset() ? RESET_SOFTWARE : RESET_POR);
    sim_set_reboot_hook(restart_on_reboot);
}

void sim_reboot_restart(void) {
    fflush(NULL);
    sim_sram_hand_over();
    static char *fallback_argv[] = {(char *)"korvane-sim", nullptr};
    char **argv = restart_argv ? restart_argv : fallback_argv;
    execv("/proc/self/exe", argv);
    fprintf(stderr, "korvane-sim: cannot restart the simulated board: %s\n", strerror(errno));
    _exit(1);
}
