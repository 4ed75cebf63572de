// The core's wake-up and background work (py/qnhost.h): the port's wake of the main thread and the
// background-callback queue.
#include "py/qnhost.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

void qn_host_wake_main_thread(void) {
    port_wake_main_task_from_isr();
}

void qn_host_background_work(void) {
    background_callback_run_all();
}
