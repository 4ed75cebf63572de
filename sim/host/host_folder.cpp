// Reading a folder of the PC with scandir. Relies on POSIX directories.
#include "sim/host/host_folder.h"
#include <dirent.h>
#include <stdlib.h>
#include <string.h>

static int not_dots(const struct dirent *e) { return strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0; }

bool host_folder_names(const char *dir, std::vector<std::string> *names) {
    struct dirent **found;
    int n = scandir(dir, &found, not_dots, alphasort);
    if (n < 0) {
        return false;
    }
    for (int i = 0; i < n; i++) {
        names->push_back(found[i]->d_name);
        free(found[i]);
    }
    free(found);
    return true;
}
