// An in-memory settings text in place of /settings.toml, for tests and the fuzzer: missing-file switch,
// a read failing at an offset, open and close counts. Relies on the settings reader's source interface.
#pragma once
#include <stdint.h>
#include <string.h>
#include "supervisor/shared/settings.h"
#include "supervisor/shared/settings_source.h"

struct SettingsText {
    static inline const char *data = "";
    static inline size_t len = 0;
    static inline size_t pos = 0;
    static inline size_t fail_at = SIZE_MAX;  // offset whose read fails
    static inline bool missing = false;
    static inline int opens = 0;
    static inline int closes = 0;
    static inline settings_source_t source;

    static int read(settings_source_t *, byte *buf, size_t n) {
        if (pos >= fail_at) {
            return -1;
        }
        size_t k = len - pos < n ? len - pos : n;
        memcpy(buf, data + pos, k);
        pos += k;
        return (int)k;
    }

    static void close(settings_source_t *) {
        closes++;
    }

    static settings_source_t *open(settings_file_source_t *) {
        if (missing) {
            return nullptr;
        }
        opens++;
        pos = 0;
        source.read = read;
        source.close = close;
        return &source;
    }

    // The text stays the caller's; it must outlive the lookups.
    static void use(const char *text, size_t n) {
        data = text;
        len = n;
        pos = 0;
        fail_at = SIZE_MAX;
        missing = false;
        settings_set_opener(open);
    }
};
