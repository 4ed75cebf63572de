// Request heads from the network: arbitrary bytes through the head's state machine, the checks on a
// complete head and the path decoding, as the server applies them. Every field stays terminated within
// its size whatever arrives.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/web_path.h"

static void check_terminated(const char *field, size_t size) {
    if (memchr(field, '\0', size) == nullptr) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static _request request;
    request_clear(&request);
    for (size_t i = 0; i < size; i++) {
        request_feed_result_t result = request_feed(&request, data[i], "OnNlY3JldA==");
        if (result == REQUEST_NOT_IMPLEMENTED) {
            break;
        }
        if (result == REQUEST_HEAD_DONE) {
            (void)request_origin_allowed(&request);
            (void)request_cors_origin(&request);
            char path[256];
            if (strncmp(request.path, "/fs", 3) == 0 && web_path_decode(request.path + 3, path, sizeof path)) {
                check_terminated(path, sizeof path);
                if (strstr(path, "/../") != nullptr) {
                    abort();
                }
            }
            request_clear(&request);  // the next request on a fresh connection
        }
    }
    check_terminated(request.method, sizeof request.method);
    check_terminated(request.path, sizeof request.path);
    check_terminated(request.header_key, sizeof request.header_key);
    check_terminated(request.header_value, sizeof request.header_value);
    check_terminated(request.origin, sizeof request.origin);
    check_terminated(request.host, sizeof request.host);
    check_terminated(request.destination, sizeof request.destination);
    check_terminated(request.websocket_key, sizeof request.websocket_key);
    return 0;
}
