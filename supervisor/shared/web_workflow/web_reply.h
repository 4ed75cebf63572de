// The web workflow's answers as bytes: status replies with their access-control headers, the stored
// pages, chunked JSON with escaped texts. They write through a sink, so the server decides how bytes
// reach the connection and the formats can be checked on their own.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/web_pages.h"

typedef struct {
    // Sends all of data; flush: the last bytes of an answer (sent without delay). False once the
    // connection failed; later sends are then skipped.
    bool (*send)(void *context, const void *data, size_t len, bool flush);
    void *context;
    bool failed;
} web_sink_t;

#define WEB_STATUS_CREATED "HTTP/1.1 201 Created\r\n"
#define WEB_STATUS_NO_CONTENT "HTTP/1.1 204 No Content\r\n"
#define WEB_STATUS_BAD_REQUEST "HTTP/1.1 400 Bad Request\r\n"
#define WEB_STATUS_UNAUTHORIZED "HTTP/1.1 401 Unauthorized\r\n"
#define WEB_STATUS_FORBIDDEN "HTTP/1.1 403 Forbidden\r\n"
#define WEB_STATUS_NOT_FOUND "HTTP/1.1 404 Not Found\r\n"
#define WEB_STATUS_METHOD_NOT_ALLOWED "HTTP/1.1 405 Method Not Allowed\r\n"
#define WEB_STATUS_PRECONDITION_FAILED "HTTP/1.1 412 Precondition Failed\r\n"
#define WEB_STATUS_PAYLOAD_TOO_LARGE "HTTP/1.1 413 Payload Too Large\r\n"
#define WEB_STATUS_URI_TOO_LONG "HTTP/1.1 414 URI Too Long\r\n"
#define WEB_STATUS_EXPECTATION_FAILED "HTTP/1.1 417 Expectation Failed\r\n"
#define WEB_STATUS_INTERNAL_ERROR "HTTP/1.1 500 Internal Server Error\r\n"
#define WEB_STATUS_NOT_IMPLEMENTED "HTTP/1.1 501 Not Implemented\r\n\r\n"

void web_send(web_sink_t *sink, const void *data, size_t len, bool flush);
void web_send_str(web_sink_t *sink, const char *text);

// The access-control headers: credentials allowed, the varying headers, and the origin (only one the
// Origin rule accepted; "*" otherwise).
void web_send_cors_headers(web_sink_t *sink, const _request *request);
// A status line with no body: the line, "Content-Length: 0", the access-control headers, a blank line.
void web_reply_status(web_sink_t *sink, const _request *request, const char *status_line);
// 401 asking for the API password.
void web_reply_unauthorized(web_sink_t *sink, const _request *request);
// 409: the drive is held by the USB host or another writer.
void web_reply_conflict(web_sink_t *sink, const _request *request);
// The answer to OPTIONS: the methods and headers a page may use.
void web_reply_access_control(web_sink_t *sink, const _request *request);
// A stored page, sent as stored (gzip) and cached by the browser.
void web_reply_page(web_sink_t *sink, const web_page_t *page);

// Chunked JSON: the head, then chunks, then the last (empty) chunk.
void web_json_start(web_sink_t *sink, const _request *request);
void web_json_chunk(web_sink_t *sink, const void *data, size_t len);
void web_json_chunk_str(web_sink_t *sink, const char *text);
void web_json_end(web_sink_t *sink);
// Writes text as the inside of a JSON string into out (size bytes with terminator): quotes, backslashes
// and control characters escaped. Returns false when it does not fit (out holds what did, whole escapes).
bool web_json_escape(const char *text, char *out, size_t size);
