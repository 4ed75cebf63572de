// Reloads: stopping the running program so the code phase starts again, auto-reload after file changes
// (debounced by a quiet period, suspended by the prompt and by writers), and the next-code request.
// Relies on the interpreter's preallocated reload exception and the supervisor clock.
#pragma once
#include <stdbool.h>
#include <stdint.h>
#include "supervisor/shared/run_reason.h"

// A trigger reloads once this many milliseconds have passed without a further one.
#define AUTORELOAD_QUIET_MS (750u)

#define AUTORELOAD_SUSPEND_REPL (0x1)
#define AUTORELOAD_SUSPEND_BLE (0x2)
#define AUTORELOAD_SUSPEND_USB (0x4)
#define AUTORELOAD_SUSPEND_WEB (0x8)

// Any thread: sets the run reason and stops the running program at its next check.
void reload_initiate(supervisor_run_reason_t run_reason);

void autoreload_enable(void);  // also forgets a pending trigger
void autoreload_disable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t suspend_reason_mask);
void autoreload_resume(uint32_t suspend_reason_mask);
// Files changed: ignored while disabled or suspended; the first trigger of a burst stops the program.
void autoreload_trigger(void);
// A trigger is pending, nothing suspends it, and the quiet period has passed.
bool autoreload_ready(void);
bool autoreload_pending(void);
void autoreload_reset(void);

// The program to run next, asked for from Python; lives on the outer heap, owned by the run loop.
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS (0x1)
#define SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR (0x2)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS (0x4)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR (0x8)
#define SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD (0x10)
#define SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET (0x20)

typedef struct {
    uint8_t options;
    const char *working_directory;  // NULL: stay in "/"
    const char *filename;           // "": the default list of code files
} supervisor_next_code_info_t;

extern supervisor_next_code_info_t *next_code_configuration;
