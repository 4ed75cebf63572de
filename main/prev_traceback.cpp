// The last traceback's text in static storage, apart from the interpreter's lifecycle so that the
// supervisor module can read it without linking the run loop. Relies on the outer heap.
#include "main/prev_traceback.h"
#include "supervisor/port_heap.h"

static char *prev_traceback_string;

const char *supervisor_prev_traceback(void) {
    return prev_traceback_string;
}

void supervisor_set_prev_traceback(char *text) {
    port_free(prev_traceback_string);
    prev_traceback_string = text;
}
