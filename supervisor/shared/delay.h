// The interruptible delay of the main thread, which keeps background callbacks running while it waits.
// Relies on the supervisor clock (supervisor/shared/tick.h) and the port's sleep.
#pragma once
#include "py/qnconfig.h"

// Waits ms milliseconds, running background callbacks; returns early once an exception is pending
// for the interpreter (the caller raises it at its next check). 0 returns at once.
void qn_hal_delay_ms(qn_uint_t ms);
