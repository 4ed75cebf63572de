// The run loop's face: the entry the port calls, one interpreter per run, and running the first
// existing file of a list. Relies on the code runner (shared/runtime/pyexec.h).
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include "py/obj.h"
#include "supervisor/shared/safe_mode.h"

// Brings the board up and cycles through boot.py, the code file, the wait and the prompt.
int korvane_main(void);

// A fresh interpreter: Python stack and first heap area from the outer heap, state, sys.path, cwd "/".
void start_qn(safe_mode_t safe_mode);
// Records exception's traceback text (QN_OBJ_SENTINEL keeps the previous one), then tears down.
void cleanup_after_vm(qn_obj_t exception);
void stop_qn(void);

// Runs the first of the names that is a regular file, after its " output:" header; false if none exists.
bool maybe_run_list(const char *const *filenames, size_t n_filenames);
