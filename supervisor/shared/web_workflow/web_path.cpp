// Percent-decoding of request paths.
#include "supervisor/shared/web_workflow/web_path.h"
#include <string.h>

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "." and ".." would name the folder itself or its parent; the mount's root has no parent to give.
static bool dot_segment(const char *start, size_t len) {
    return (len == 1 && start[0] == '.') || (len == 2 && start[0] == '.' && start[1] == '.');
}

bool web_path_decode(const char *in, char *out, size_t size) {
    size_t n = 0, segment = 0;
    for (const char *p = in;; p++) {
        char c = *p;
        if (c == '%') {
            int high = hex_digit(p[1]);
            int low = high < 0 ? -1 : hex_digit(p[2]);
            if (low < 0) {
                return false;
            }
            c = (char)(high << 4 | low);
            if (c == '\0') {
                return false;
            }
            p += 2;
        }
        if (c == '/' || c == '\0') {
            if (dot_segment(out + segment, n - segment)) {
                return false;
            }
            segment = n + 1;
        }
        if (n >= size) {
            return false;
        }
        out[n++] = c;
        if (c == '\0') {
            return true;
        }
    }
}
