// Host stand-ins for the console output primitives of py/qnhal.h; the supervisor's console defines the
// real ones, which take precedence over these weak definitions.
#include "py/qnhal.h"
#include <string.h>
#include <unistd.h>

__attribute__((weak)) void qn_hal_stdout_tx_strn(const char *str, size_t len) {
    while (len > 0) {
        ssize_t n = write(1, str, len);
        if (n <= 0) {
            return;  // nowhere to report a failing console
        }
        str += n;
        len -= (size_t)n;
    }
}

__attribute__((weak)) void qn_hal_stdout_tx_str(const char *str) {
    qn_hal_stdout_tx_strn(str, strlen(str));
}

__attribute__((weak)) void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    const char *run = str;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            qn_hal_stdout_tx_strn(run, (size_t)(str + i - run));
            qn_hal_stdout_tx_strn("\r", 1);
            run = str + i;
        }
    }
    qn_hal_stdout_tx_strn(run, (size_t)(str + len - run));
}
