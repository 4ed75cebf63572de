// Host services a debug probe gives a board it started (semihosting): files to put on the drive before the
// program runs, where the program's console output goes, and ending the session with a status.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// A host session started this board for one program run.
bool semihost_active(void);

// The host's files, in an order where a folder comes before what it holds.
size_t semihost_file_count(void);
// Drive path (absolute) and kind of file i; false past the end.
bool semihost_file_info(size_t i, const char **drive_path, bool *is_dir);
// Up to len bytes of file i from offset: the count (0 at the end), or -1 when the host cannot read it.
int32_t semihost_file_read(size_t i, uint32_t offset, void *buf, uint32_t len);

typedef enum {
    SEMIHOST_CONSOLE_NONE = 0,    // the console is not shown to the host
    SEMIHOST_CONSOLE_OUTPUT = 1,  // the program's output
    SEMIHOST_CONSOLE_ERROR = 2,   // why the program could not run
} semihost_console_t;
void semihost_console_route(semihost_console_t route);

// A line for the person who started the session (the host's error stream).
void semihost_report(const char *text);

// Ends the session with this status; does not return.
[[noreturn]] void semihost_exit(int status);
