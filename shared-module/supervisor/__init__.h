// The supervisor module's services over the supervisor's long-lived state: reloads, the next-code request,
// the last traceback, the 29-bit tick counter and settings. Relies on supervisor/shared/.
#pragma once
#include <stdint.h>
#include "py/obj.h"

void common_hal_supervisor_reload(void);
// Replaces the next-code request (after the caller validated the arguments); options 0 with an empty
// filename only clears it. MemoryError when the outer heap has no room (the old request is gone then).
void common_hal_supervisor_set_next_code_file(const char *filename, const char *working_directory, uint8_t options);
// A str holding its own copy of the text, or None.
qn_obj_t common_hal_supervisor_get_previous_traceback(void);
// Milliseconds, offset so the 29-bit count wraps about 65.5 s after start.
qn_obj_t common_hal_supervisor_ticks_ms(void);
qn_obj_t common_hal_supervisor_get_setting(const char *key, qn_obj_t default_value);
