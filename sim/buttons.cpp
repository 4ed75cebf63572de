// Button presses arrive as signals or keys on the simulator's terminal; the reset is carried out by the simulator's main thread, which the
// console's quit request wakes, and a boot-button press is latched until the firmware reads it.
#include "sim/buttons.h"
#include <signal.h>
#include "sim/console.h"

static volatile sig_atomic_t boot_presses;

static void on_reset_button(int) { sim_console_request_reset(); }

void sim_button_press_boot(void) { boot_presses = boot_presses + 1; }

static void on_boot_button(int) { sim_button_press_boot(); }

static void install(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void sim_buttons_init(void) {
    install(SIGUSR1, on_reset_button);
    install(SIGUSR2, on_boot_button);
}

bool sim_boot_button_take_press(void) {
    if (boot_presses == 0) {
        return false;
    }
    boot_presses = 0;
    return true;
}
