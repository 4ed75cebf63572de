// Encodings the web workflow needs: base64 (the API password's form in Basic credentials) and the
// WebSocket handshake's accept key, base64(SHA-1(key + the protocol's GUID)).
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Standard alphabet with '=' padding; false (out untouched) when out (with terminator) is too small.
bool web_base64_encode(const uint8_t *data, size_t len, char *out, size_t size);
void web_sha1(const uint8_t *data, size_t len, uint8_t digest[20]);
// key: the client's 24-character Sec-WebSocket-Key; out: 29 bytes.
void web_websocket_accept(const char *key, char out[29]);
