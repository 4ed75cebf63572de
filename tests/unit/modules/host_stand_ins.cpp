// A console for the tests of this folder that records what is printed instead of sending it out.
#include <string>
#include "tests/unit/modules/modules_fixture.h"

std::string &console_output() {
    static std::string text;
    return text;
}

void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    console_output().append(str, len);
}

// The rest of the console primitives, so that the board's console stays out of this program: raw output
// is recorded too, and nothing is ever typed (a read is CTRL-D, the end of input).
void qn_hal_stdout_tx_strn(const char *str, size_t len) {
    console_output().append(str, len);
}

void qn_hal_stdout_tx_str(const char *str) {
    console_output().append(str);
}

int qn_hal_stdin_rx_chr(void) {
    return 4;
}

int qn_hal_stdin_rx_byte_or_end(void) {
    return -1;  // no console input here: every read has ended
}

uintptr_t qn_hal_stdio_poll(uintptr_t poll_flags) {
    return 0;
}
