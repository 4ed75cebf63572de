// The connection a request arrived on, as the request handlers see it: bytes of the body in, the
// answer out through a sink. The server provides it over a socket; tests over memory.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "supervisor/shared/web_workflow/web_reply.h"

typedef struct web_connection {
    // Up to len bytes of what the client sent: the count, 0 when the client closed the connection,
    // -EAGAIN when nothing has arrived yet, another negative errno when the connection failed.
    int (*recv)(struct web_connection *connection, uint8_t *buf, size_t len);
    web_sink_t sink;
} web_connection_t;

// How far a handler got with a request.
typedef enum {
    WEB_ANSWERED,         // the answer is sent; close the connection
    WEB_ANSWERED_RELOAD,  // the same, and the drive changed: trigger auto-reload
    WEB_BODY_PENDING,     // the body is still arriving: call web_files_continue when more may have come
} web_outcome_t;
