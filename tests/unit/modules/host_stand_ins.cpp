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
