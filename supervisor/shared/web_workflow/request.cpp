// The request head's state machine and the checks on a complete head.
#include "supervisor/shared/web_workflow/request.h"
#include <string.h>
#include <strings.h>

void request_clear(_request *request) {
    memset(request, 0, sizeof(*request));
    request->state = STATE_METHOD;
}

// Appends to a fixed field, keeping at most size - 1 bytes; false once a byte had to be dropped.
static bool store(char *field, size_t size, size_t *offset, uint8_t byte) {
    if (*offset + 1 >= size) {
        return false;
    }
    field[(*offset)++] = (char)byte;
    field[*offset] = '\0';
    return true;
}

bool web_equal_constant_time(const char *a, const char *b) {
    size_t la = strlen(a), lb = strlen(b);
    unsigned char diff = la != lb;
    for (size_t i = 0; i < la && i < lb; i++) {
        diff |= (unsigned char)(a[i] ^ b[i]);
    }
    return diff == 0;
}

// A decimal number that fits in max; false for anything else (sign, spaces, empty, overflow).
static bool parse_decimal(const char *text, uint64_t max, uint64_t *out) {
    uint64_t value = 0;
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9') {
            return false;
        }
        unsigned digit = (unsigned)(*text - '0');
        if (value > (max - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

// Copies a header value into a smaller field, cut to fit.
static void copy_field(char *field, size_t size, const char *value) {
    size_t n = strnlen(value, size - 1);
    memcpy(field, value, n);
    field[n] = '\0';
}

static void header_done(_request *r, const char *encoded_password) {
    const char *key = r->header_key, *value = r->header_value;
    uint64_t number = 0;
    if (strcasecmp(key, "Authorization") == 0) {
        r->authenticated = strncmp(value, "Basic ", 6) == 0 && encoded_password != NULL &&
                           encoded_password[0] != '\0' && web_equal_constant_time(value + 6, encoded_password);
    } else if (strcasecmp(key, "Host") == 0) {
        copy_field(r->host, sizeof(r->host), value);
        size_t n = strlen(WEB_WORKFLOW_HOST_NAME);
        r->redirect = strncmp(value, WEB_WORKFLOW_HOST_NAME, n) == 0 && (value[n] == '\0' || value[n] == ':');
    } else if (strcasecmp(key, "Content-Length") == 0) {
        if (parse_decimal(value, SIZE_MAX, &number)) {
            r->content_length = (size_t)number;
        } else {
            r->bad_content_length = true;
        }
    } else if (strcasecmp(key, "Expect") == 0) {
        r->expect = strcmp(value, "100-continue") == 0;
    } else if (strcasecmp(key, "Accept") == 0) {
        r->json = strcasecmp(value, "application/json") == 0;
    } else if (strcasecmp(key, "Origin") == 0) {
        copy_field(r->origin, sizeof(r->origin), value);
    } else if (strcasecmp(key, "X-Timestamp") == 0) {
        r->timestamp_ms = parse_decimal(value, UINT64_MAX, &number) ? number : 0;
    } else if (strcasecmp(key, "Upgrade") == 0) {
        r->websocket = strcmp(value, "websocket") == 0;
    } else if (strcasecmp(key, "Sec-WebSocket-Version") == 0) {
        r->websocket_version = parse_decimal(value, UINT32_MAX, &number) ? (uint32_t)number : 0;
    } else if (strcasecmp(key, "Sec-WebSocket-Key") == 0) {
        if (strlen(value) == 24) {
            memcpy(r->websocket_key, value, 25);
        }
    } else if (strcasecmp(key, "X-Destination") == 0) {
        copy_field(r->destination, sizeof(r->destination), value);
    }
}

request_feed_result_t request_feed(_request *r, uint8_t byte, const char *encoded_password) {
    static const char version[] = "HTTP/1.1\r";
    switch (r->state) {
        case STATE_METHOD:
            if (byte == '\r' || byte == '\n') {
                return REQUEST_NOT_IMPLEMENTED;  // a line ended before its method: not a request
            }
            if (byte == ' ') {
                r->state = STATE_PATH;
                r->offset = 0;
            } else {
                store(r->method, sizeof(r->method), &r->offset, byte);
            }
            return REQUEST_MORE;
        case STATE_PATH:
            if (byte == '\r' || byte == '\n') {
                return REQUEST_NOT_IMPLEMENTED;
            }
            if (byte == ' ') {
                r->state = STATE_VERSION;
                r->offset = 0;
            } else if (!store(r->path, sizeof(r->path), &r->offset, byte)) {
                r->path_too_long = true;
            }
            return REQUEST_MORE;
        case STATE_VERSION:
            if (r->offset >= sizeof(version) - 1 || byte != (uint8_t)version[r->offset]) {
                return REQUEST_NOT_IMPLEMENTED;
            }
            if (++r->offset == sizeof(version) - 1) {
                r->state = STATE_HEADER_KEY;
                r->offset = 0;
                r->header_key[0] = '\0';
            }
            return REQUEST_MORE;
        case STATE_HEADER_KEY:
            if (byte == '\r') {
                r->state = STATE_BODY;
            } else if (byte == ':') {
                r->state = STATE_HEADER_VALUE;
                r->offset = 0;
                r->header_value[0] = '\0';
                r->value_started = false;
            } else if (byte != '\n') {
                store(r->header_key, sizeof(r->header_key), &r->offset, byte);
            }
            return REQUEST_MORE;
        case STATE_HEADER_VALUE:
            if (!r->value_started) {  // the one space after the colon
                if (byte != ' ') {
                    return REQUEST_NOT_IMPLEMENTED;
                }
                r->value_started = true;
            } else if (byte == '\r') {
                header_done(r, encoded_password);
                r->state = STATE_HEADER_KEY;
                r->offset = 0;
                r->header_key[0] = '\0';
            } else {
                store(r->header_value, sizeof(r->header_value), &r->offset, byte);
            }
            return REQUEST_MORE;
        case STATE_BODY:
            r->done = true;
            return REQUEST_HEAD_DONE;
    }
    return REQUEST_NOT_IMPLEMENTED;
}

bool request_origin_allowed(const _request *r) {
    static const char scheme[] = "http://";
    if (strncmp(r->origin, scheme, sizeof(scheme) - 1) != 0) {
        return true;  // no Origin, or not a page served over plain HTTP: not a cross-site browser request
    }
    if (r->host[0] == '\0') {
        return false;
    }
    const char *origin_host = r->origin + sizeof(scheme) - 1;
    if (strcmp(origin_host, r->host) == 0) {
        return true;
    }
    size_t name_len = strcspn(origin_host, ":");
    return name_len == 9 && strncmp(origin_host, "localhost", 9) == 0;
}

const char *request_cors_origin(const _request *r) {
    if (strncmp(r->origin, "http://", 7) == 0 && request_origin_allowed(r)) {
        return r->origin;
    }
    return NULL;
}
