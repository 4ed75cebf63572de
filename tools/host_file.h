// Whole files of the PC for host programs (qnb-cross, compile_only, the benches), read into and written
// from a string. Relies on the C library only.
#pragma once
#include <stdio.h>
#include <string>

inline bool host_read_file(const char *path, std::string *out) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out->append(buf, n);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

inline bool host_write_file(const char *path, const std::string &data) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}
