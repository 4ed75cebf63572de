// Stand-ins for the tests of this folder: the filesystem's import test over host paths (modules are
// written to a host directory) and a console that records what is printed.
#include <string>
#include <sys/stat.h>
#include "tests/unit/modules/modules_fixture.h"

int qn_vfs_import_stat(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

std::string &console_output() {
    static std::string text;
    return text;
}

void qn_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    console_output().append(str, len);
}
