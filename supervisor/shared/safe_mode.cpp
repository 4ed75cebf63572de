// Entering safe mode, first form: log the reason and stop the process (the supervisor's saved-word
// reset replaces this). Relies only on the C library.
#include "supervisor/shared/safe_mode.h"
#include <stdio.h>
#include <stdlib.h>

void reset_into_safe_mode(safe_mode_t reason) {
    fprintf(stderr, "Reset into safe mode. Reason: %d\n", (int)reason);
    fflush(stderr);
    abort();
}
