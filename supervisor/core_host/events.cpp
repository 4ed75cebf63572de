// The core's wake-up (py/qnhost.h): the port's wake of the main thread. (The background work is the
// supervisor's queue itself, supervisor/shared/background_callback.cpp.)
#include "py/qnhost.h"
#include "supervisor/port.h"

void qn_host_wake_main_thread(void) {
    port_wake_main_task_from_isr();
}
