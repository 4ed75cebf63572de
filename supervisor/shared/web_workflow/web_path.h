// Request paths to file paths: percent-decoding with the checks that keep a request inside the mount.
#pragma once
#include <stdbool.h>
#include <stddef.h>

// Percent-decodes a request path into out (size bytes with its terminator). Refuses (false) a bad or
// truncated escape, an encoded NUL, a "." or ".." segment and a result that does not fit.
bool web_path_decode(const char *in, char *out, size_t size);
