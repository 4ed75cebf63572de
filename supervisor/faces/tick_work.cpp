// The subsystems' work driven by the supervisor tick (supervisor/shared/tick.h): the drive's flush
// countdown on every tick and its flush in the tick's background run, and the display's automatic refresh.
#include "supervisor/shared/display.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/tick.h"

void supervisor_tick_work(void) {
    filesystem_tick();
}

void supervisor_tick_background_work(void) {
    filesystem_background();
    displayio_background();
}
