// Simulated reset by exec of /proc/self/exe: SRAM crosses over in its memfd (sim/sram.h), files stay on disk.
// Relies on the kernel's reboot hook and hwinfo setter.
#include "sim/reboot.h"
#include <errno.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "platform/hwinfo.h"
#include "platform/reboot.h"
#include "sim/sram.h"

// Carries the cause of a reset the simulator itself performs (the reset button) across the exec.
static const char CAUSE_ENV[] = "KORVANE_SIM_RESET_CAUSE";

static char **restart_argv;
static void (*restart_preparation)(void);

static void restart_on_reboot(int type) {
    if (restart_preparation) {
        restart_preparation();
    }
    sim_reboot_restart();
}

void sim_reboot_init(int argc, char **argv, void (*before_restart)(void), uint32_t power_on_cause) {
    restart_argv = argv;
    restart_preparation = before_restart;
    uint32_t cause = power_on_cause;
    const char *handed = getenv(CAUSE_ENV);
    if (sim_sram_survived_reset()) {
        cause = handed != nullptr ? (uint32_t)strtoul(handed, nullptr, 10) : RESET_SOFTWARE;
    }
    unsetenv(CAUSE_ENV);
    sim_hwinfo_set_reset_cause(cause);
    sim_set_reboot_hook(restart_on_reboot);
}

void sim_reboot_press_reset(void) {
    if (restart_preparation) {
        restart_preparation();
    }
    char text[16];
    snprintf(text, sizeof text, "%u", (unsigned)RESET_PIN);
    setenv(CAUSE_ENV, text, 1);
    sim_reboot_restart();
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
