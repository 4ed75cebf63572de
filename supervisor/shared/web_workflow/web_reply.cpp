// Formatting the web workflow's answers.
#include "supervisor/shared/web_workflow/web_reply.h"
#include <stdio.h>
#include <string.h>

void web_send(web_sink_t *sink, const void *data, size_t len, bool flush) {
    if (!sink->failed && !sink->send(sink->context, data, len, flush)) {
        sink->failed = true;
    }
}

void web_send_str(web_sink_t *sink, const char *text) {
    web_send(sink, text, strlen(text), false);
}

void web_send_cors_headers(web_sink_t *sink, const _request *request) {
    web_send_str(sink, "Access-Control-Allow-Credentials: true\r\n");
    web_send_str(sink, "Vary: Origin, Accept, Upgrade\r\n");
    web_send_str(sink, "Access-Control-Allow-Origin: ");
    const char *origin = request_cors_origin(request);
    web_send_str(sink, origin != NULL ? origin : "*");
    web_send_str(sink, "\r\n");
}

void web_reply_status(web_sink_t *sink, const _request *request, const char *status_line) {
    web_send_str(sink, status_line);
    web_send_str(sink, "Content-Length: 0\r\n");
    web_send_cors_headers(sink, request);
    web_send(sink, "\r\n", 2, true);
}

void web_reply_unauthorized(web_sink_t *sink, const _request *request) {
    web_send_str(sink, WEB_STATUS_UNAUTHORIZED);
    web_send_str(sink, "Content-Length: 0\r\n");
    web_send_str(sink, "WWW-Authenticate: Basic realm=\"Korvane\"\r\n");
    web_send_cors_headers(sink, request);
    web_send(sink, "\r\n", 2, true);
}

void web_reply_conflict(web_sink_t *sink, const _request *request) {
    web_send_str(sink, "HTTP/1.1 409 Conflict\r\n");
    web_send_str(sink, "Content-Length: 19\r\n");
    web_send_cors_headers(sink, request);
    web_send_str(sink, "\r\n");
    web_send(sink, "USB storage active.", 19, true);
}

void web_reply_access_control(web_sink_t *sink, const _request *request) {
    web_send_str(sink, WEB_STATUS_NO_CONTENT);
    web_send_str(sink, "Access-Control-Expose-Headers: Access-Control-Allow-Methods\r\n");
    web_send_str(sink, "Access-Control-Allow-Headers: X-Timestamp, X-Destination, Content-Type, Authorization\r\n");
    web_send_str(sink, "Access-Control-Allow-Methods:GET, OPTIONS, PUT, DELETE, MOVE\r\n");
    web_send_cors_headers(sink, request);
    web_send(sink, "\r\n", 2, true);
}

void web_reply_page(web_sink_t *sink, const web_page_t *page) {
    char length[48];
    snprintf(length, sizeof length, "Content-Length: %u\r\n", (unsigned)page->length);
    web_send_str(sink, "HTTP/1.1 200 OK\r\n");
    web_send_str(sink, "Content-Encoding: gzip\r\n");
    web_send_str(sink, length);
    web_send_str(sink, "Content-Type: ");
    web_send_str(sink, page->content_type);
    web_send_str(sink, "\r\n");
    web_send_str(sink, "Cache-Control: max-age=31536000\r\n");
    web_send_str(sink, "Vary: Accept\r\n");
    web_send_str(sink, "\r\n");
    web_send(sink, page->data, page->length, true);
}

void web_json_start(web_sink_t *sink, const _request *request) {
    web_send_str(sink, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n");
    web_send_cors_headers(sink, request);
    web_send_str(sink, "\r\n");
}

void web_json_chunk(web_sink_t *sink, const void *data, size_t len) {
    if (len == 0) {
        return;  // an empty chunk would end the answer
    }
    char size[16];
    snprintf(size, sizeof size, "%X\r\n", (unsigned)len);
    web_send_str(sink, size);
    web_send(sink, data, len, false);
    web_send_str(sink, "\r\n");
}

void web_json_chunk_str(web_sink_t *sink, const char *text) {
    web_json_chunk(sink, text, strlen(text));
}

void web_json_end(web_sink_t *sink) {
    web_send(sink, "0\r\n\r\n", 5, true);
}

bool web_json_escape(const char *text, char *out, size_t size) {
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; p++) {
        char piece[8];
        if (*p == '"' || *p == '\\') {
            piece[0] = '\\';
            piece[1] = (char)*p;
            piece[2] = '\0';
        } else if (*p < 0x20 || *p == 0x7f) {
            snprintf(piece, sizeof piece, "\\u%04x", *p);
        } else {
            piece[0] = (char)*p;
            piece[1] = '\0';
        }
        size_t len = strlen(piece);
        if (n + len >= size) {
            out[n] = '\0';
            return false;
        }
        memcpy(out + n, piece, len);
        n += len;
    }
    out[n] = '\0';
    return true;
}
