// The web workflow's request head, read one byte at a time into fixed fields (no heap), and the checks
// made on it before a request is answered: credentials, the Origin/Host rule, the path's decoding.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef enum {
    STATE_METHOD = 0,
    STATE_PATH = 1,
    STATE_VERSION = 2,
    STATE_HEADER_KEY = 3,
    STATE_HEADER_VALUE = 4,
    STATE_BODY = 5,
} request_state;

typedef struct _request {
    request_state state;
    char method[8];
    char path[256];
    char destination[256];
    char header_key[64];
    char header_value[256];
    char origin[64];
    char host[64];
    size_t content_length;
    size_t offset;
    uint64_t timestamp_ms;
    bool redirect;
    bool done;
    bool in_progress;
    bool authenticated;
    bool expect;
    bool json;
    bool websocket;
    bool new_socket;
    uint32_t websocket_version;
    char websocket_key[25];
    // Set while reading; the answer is then an error whatever the request was.
    bool path_too_long;       // more than 255 bytes: 414
    bool bad_content_length;  // not a decimal number that fits: 400
    bool value_started;       // the space after a header's colon has been read
} _request;

typedef enum {
    REQUEST_MORE,             // keep feeding bytes
    REQUEST_HEAD_DONE,        // the head is complete; the body (if any) follows on the connection
    REQUEST_NOT_IMPLEMENTED,  // not HTTP/1.1 or a malformed header line: answer 501 and end
} request_feed_result_t;

// The host name that the board does not serve (no name service here): requests for it get 404.
#define WEB_WORKFLOW_HOST_NAME "korvane.local"

void request_clear(_request *request);
// Feeds the next byte of the head. encoded_password is base64(":" + password), compared with the
// Authorization header's credentials in time independent of where they differ.
request_feed_result_t request_feed(_request *request, uint8_t byte, const char *encoded_password);

// The Origin/Host rule: no Origin, or one not starting with "http://", passes; otherwise Host must be
// present and equal to the origin's host, unless the origin's host part is "localhost".
bool request_origin_allowed(const _request *request);
// The origin to name in the access-control headers: the request's own when it passed the rule above and
// was an http:// origin, else NULL (answer "*", which browsers never combine with credentials).
const char *request_cors_origin(const _request *request);

// Compares two texts in time that depends only on their lengths.
bool web_equal_constant_time(const char *a, const char *b);
