// The web workflow's answers byte for byte, the access-control origin they name, chunked JSON and the
// escaping of names in listings.
#include <gtest/gtest.h>
#include <string>
#include "supervisor/shared/web_workflow/web_reply.h"

namespace {

// Stands in for the connection: it collects what a reply sends and counts the sends that asked for
// a flush. With the default limit no send fails.
struct Capture {
    std::string bytes;
    int flushes = 0;
    size_t fail_after = SIZE_MAX;  // sends after this many bytes fail
};

// The sink's send callback; context is the Capture given to the sink. A send is taken whole or not
// at all: one that would pass fail_after adds nothing and returns false, so bytes cannot grow
// beyond the limit.
bool capture_send(void *context, const void *data, size_t len, bool flush) {
    Capture *c = static_cast<Capture *>(context);
    if (c->bytes.size() + len > c->fail_after) {
        return false;
    }
    c->bytes.append(static_cast<const char *>(data), len);
    // The bool adds 0 or 1, and only for a send that succeeded.
    c->flushes += flush;
    return true;
}

// Parses a real head, so the replies see a request in the state the parser leaves it. The parser's
// answer is not checked here, so headers must be well formed and each end in CRLF. The expected
// credential is empty, so no request made here is authenticated.
_request request_with(const std::string &headers) {
    _request r;
    request_clear(&r);
    std::string text = "GET / HTTP/1.1\r\n" + headers + "\r\n";
    for (unsigned char c : text) {
        request_feed(&r, c, "");
    }
    return r;
}

// The part of the access-control headers that is the same in each reply. The Allow-Origin line is
// written out per case because it depends on the request.
const std::string kCors = "Access-Control-Allow-Credentials: true\r\nVary: Origin, Accept, Upgrade\r\n";

TEST(WebReply, StatusRepliesCarryTheAccessControlHeaders) {
    // The lambdas capture nothing, so they convert to plain function pointers and give
    // web_reply_status the same signature as the replies that take no status.
    struct Case {
        void (*reply)(web_sink_t *, const _request *);
        std::string headers;
        std::string expected;
    } cases[] = {
        {[](web_sink_t *s, const _request *r) { web_reply_status(s, r, WEB_STATUS_NOT_FOUND); }, "",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n" + kCors + "Access-Control-Allow-Origin: *\r\n\r\n"},
        {[](web_sink_t *s, const _request *r) { web_reply_status(s, r, WEB_STATUS_CREATED); },
         "Host: 127.0.5.2\r\nOrigin: http://localhost:8000\r\n",
         "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n" + kCors +
             "Access-Control-Allow-Origin: http://localhost:8000\r\n\r\n"},
        // An origin the rule does not vouch for is never named back.
        {[](web_sink_t *s, const _request *r) { web_reply_status(s, r, WEB_STATUS_NO_CONTENT); },
         "Host: 127.0.5.2\r\nOrigin: https://evil.example\r\n",
         "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n" + kCors + "Access-Control-Allow-Origin: *\r\n\r\n"},
        {web_reply_unauthorized, "",
         "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nWWW-Authenticate: Basic realm=\"Korvane\"\r\n" + kCors +
             "Access-Control-Allow-Origin: *\r\n\r\n"},
        {web_reply_conflict, "",
         "HTTP/1.1 409 Conflict\r\nContent-Length: 19\r\n" + kCors +
             "Access-Control-Allow-Origin: *\r\n\r\nUSB storage active."},
        {web_reply_access_control, "",
         "HTTP/1.1 204 No Content\r\nAccess-Control-Expose-Headers: Access-Control-Allow-Methods\r\n"
         "Access-Control-Allow-Headers: X-Timestamp, X-Destination, Content-Type, Authorization\r\n"
         "Access-Control-Allow-Methods:GET, OPTIONS, PUT, DELETE, MOVE\r\n" + kCors +
             "Access-Control-Allow-Origin: *\r\n\r\n"},
    };
    for (const Case &c : cases) {
        Capture capture;
        web_sink_t sink = {capture_send, &capture, false};
        _request r = request_with(c.headers);
        c.reply(&sink, &r);
        // Comparing the whole text also fixes the order of the headers and ties Content-Length to
        // the body: "USB storage active." is 19 bytes.
        EXPECT_EQ(capture.bytes, c.expected);
        EXPECT_EQ(capture.flushes, 1);  // the answer's last bytes go out without delay
    }
}

TEST(WebReply, ChunksJsonAndStopsSendingAfterAFailure) {
    Capture capture;
    web_sink_t sink = {capture_send, &capture, false};
    _request r = request_with("");
    web_json_start(&sink, &r);
    // Marks where the headers end, so that they and the chunks can be checked apart.
    size_t head = capture.bytes.size();
    web_json_chunk_str(&sink, "{\"total\": 0, ");
    web_json_chunk_str(&sink, "");  // nothing: an empty chunk would end the answer
    web_json_chunk_str(&sink, "\"devices\": []}");
    web_json_end(&sink);
    EXPECT_EQ(capture.bytes.substr(0, head),
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n" + kCors +
                  "Access-Control-Allow-Origin: *\r\n\r\n");
    // Chunk sizes are in hexadecimal: the first piece has 13 bytes (D), the second 14 (E). The
    // zero chunk appears once, written by web_json_end.
    EXPECT_EQ(capture.bytes.substr(head), "D\r\n{\"total\": 0, \r\nE\r\n\"devices\": []}\r\n0\r\n\r\n");

    Capture broken;
    // The headers are longer than 20 bytes, so a send is refused while web_json_start is still
    // running. The chunk call that follows must leave the sink marked as failed.
    broken.fail_after = 20;
    web_sink_t failing = {capture_send, &broken, false};
    web_json_start(&failing, &r);
    web_json_chunk_str(&failing, "more");
    EXPECT_TRUE(failing.failed);
    EXPECT_LE(broken.bytes.size(), 20u);
}

TEST(WebReply, EscapesNamesForJson) {
    struct Case {
        const char *name;
        const char *escaped;
    } cases[] = {
        {"code.py", "code.py"},
        {"say \"hi\".txt", "say \\\"hi\\\".txt"},
        {"back\\slash", "back\\\\slash"},
        {"tab\there\x01", "tab\\u0009here\\u0001"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_TRUE(web_json_escape(c.name, out, sizeof out));
        EXPECT_STREQ(out, c.escaped);
    }
    // Room for 7 characters and the terminator: ab takes 2, the escaped quote 2 and cde 3. The
    // call reports the cut by returning false but still leaves a terminated string.
    char small[8];
    EXPECT_FALSE(web_json_escape("ab\"cdefgh", small, sizeof small));
    EXPECT_STREQ(small, "ab\\\"cde");  // cut between escapes, never inside one
}

}  // namespace
