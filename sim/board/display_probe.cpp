// The display probe on the simulated board: a completed refresh snapshots the wired panel.
#include "platform/display_probe.h"
#include "sim/display_panel.h"

void display_probe_refresh_completed(void) {
    sim_display_refresh_completed();
}
