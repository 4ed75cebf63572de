// The last traceback's text, kept on the outer heap across teardowns and runs: the run loop sets it, the
// supervisor module reads it. Relies on the outer heap.
#include "supervisor/shared/prev_traceback.h"
#include "supervisor/port_heap.h"

static char *prev_traceback_string;

const char *supervisor_prev_traceback(void) {
    return prev_traceback_string;
}

void supervisor_set_prev_traceback(char *text) {
    port_free(prev_traceback_string);
    prev_traceback_string = text;
}
