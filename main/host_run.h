// A program run for a host that started the board (semihosting): its files put on the drive, its output
// shown to the host, and the session ended with the program's status. Relies on platform/semihost.h.
#pragma once
#include <stdbool.h>
#include "supervisor/shared/safe_mode.h"

// Exit statuses of a session besides the program's own: it could not run.
#define HOST_RUN_STATUS_NOT_RUN (2)

bool host_run_active(void);
// At start-up, once the internal filesystem is mounted: writes the host's files onto it. A file that
// cannot be written ends the session (with the reason for the host).
void host_run_stage_files(bool filesystem_ok);
// Around the code file's run: what it prints is what the host sees.
void host_run_program_output(bool on);
// The code phase is over and would wait or prompt now: ends the session with the program's status
// (ran: a code file ran at all).
[[noreturn]] void host_run_finish(int return_code, bool ran);
// The board is in safe mode and runs no code: says why to the host and ends the session.
[[noreturn]] void host_run_refused(safe_mode_t safe_mode);
