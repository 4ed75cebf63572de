// An exception raised with no handler frame left: nothing can catch it, so the board restarts in safe mode.
// Relies on the safe-mode reset of the supervisor.
#include "py/nlr.h"
#include "supervisor/shared/safe_mode.h"

void nlr_jump_fail(void *val) {
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}
