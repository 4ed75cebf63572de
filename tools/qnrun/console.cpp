// qnrun's console (py/qnhal.h's primitives, in place of the board's supervisor/console_hal/): the host's
// standard input and output.
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "py/qnhal.h"
#include "py/stream.h"

#define CTRL_D (4)

// The host's standard output keeps plain newlines (the board's console turns them into \r\n).
void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}

// The console's raw output is the line editor's echo: shown only when a person types at a terminal,
// as a terminal would, so piped input reads like CPython's.
void qn_hal_stdout_tx_strn(const char *str, size_t len) {
    if (isatty(STDIN_FILENO)) {
        fwrite(str, 1, len, stdout);
    }
}

void qn_hal_stdout_tx_str(const char *str) {
    qn_hal_stdout_tx_strn(str, strlen(str));
}

// Host standard input as the console. At its end an unfinished line is ended first, then every read
// is CTRL-D, which the line editor reports on an empty line (input() raises EOFError).
int qn_hal_stdin_rx_chr(void) {
    static int last = '\n';
    int c = fgetc(stdin);
    if (c == EOF) {
        c = last == '\n' || last == CTRL_D ? CTRL_D : '\n';
    }
    last = c;
    return c;
}

int qn_hal_stdin_rx_byte_or_end(void) {
    int c = fgetc(stdin);
    return c == EOF ? -1 : c;
}

// Standard input is not polled; once it has ended that is reported.
uintptr_t qn_hal_stdio_poll(uintptr_t poll_flags) {
    return feof(stdin) ? QN_STREAM_POLL_HUP : 0;
}
