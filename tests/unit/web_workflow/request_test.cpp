// The web workflow's request head read byte by byte, the credential and Origin/Host checks, and the
// decoding of request paths.
#include <gtest/gtest.h>
#include <string>
#include "supervisor/shared/web_workflow/request.h"
#include "supervisor/shared/web_workflow/web_path.h"

namespace {

// base64(":secret")
const char *const kEncoded = "OnNlY3JldA==";

// What one run of feed leaves behind: the parser's state, its last answer and the number of bytes
// it took, counting the byte that decided the answer.
struct Fed {
    _request request;
    request_feed_result_t last;
    size_t consumed;
};

// Plays the connection: clears the request, then hands it one byte at a time until the answer is
// something other than REQUEST_MORE. Bytes after that point are not fed, so a test can see where
// the parser stopped. Empty text returns REQUEST_MORE with nothing consumed. The encoded argument
// is the credential the server expects, not what the client sends; it goes along with each byte.
Fed feed(const std::string &text, const char *encoded = kEncoded) {
    Fed f;
    request_clear(&f.request);
    f.last = REQUEST_MORE;
    f.consumed = 0;
    // Taken as unsigned char so that a byte of 0x80 or more arrives as its own value and not as a
    // negative number.
    for (unsigned char c : text) {
        f.last = request_feed(&f.request, c, encoded);
        f.consumed++;
        if (f.last != REQUEST_MORE) {
            break;
        }
    }
    return f;
}

// Builds a full head. Each header passed in must end with its own CRLF, because the last CRLF
// added here is the blank line that closes the head; with no headers the result is the request
// line and that blank line.
std::string head(const std::string &headers, const std::string &line = "GET /fs/code.py HTTP/1.1") {
    return line + "\r\n" + headers + "\r\n";
}

TEST(WebRequest, ReadsAHeadAndStopsAtTheBody) {
    // Header names and the Accept value come in mixed case on purpose: matching must ignore case.
    // X-Unknown must be passed over without ending the head.
    std::string text = head("host: 127.0.5.2\r\nCONTENT-LENGTH: 12\r\nExpect: 100-continue\r\n"
                            "Accept: Application/JSON\r\nX-Timestamp: 1700000000123\r\nUpgrade: websocket\r\n"
                            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "X-Destination: /fs/new.py\r\nX-Unknown: ignored\r\n",
                            "PUT /fs/code.py HTTP/1.1");
    Fed f = feed(text + "body");
    ASSERT_EQ(f.last, REQUEST_HEAD_DONE);
    EXPECT_EQ(f.consumed, text.size());  // the body is left on the connection for the handler
    const _request &r = f.request;
    EXPECT_TRUE(r.done);
    EXPECT_STREQ(r.method, "PUT");
    EXPECT_STREQ(r.path, "/fs/code.py");
    EXPECT_STREQ(r.host, "127.0.5.2");
    EXPECT_EQ(r.content_length, 12u);
    EXPECT_TRUE(r.expect);
    EXPECT_TRUE(r.json);
    // This value needs more than 32 bits, so it also shows that the timestamp is not cut on the
    // way.
    EXPECT_EQ(r.timestamp_ms, 1700000000123ull);
    EXPECT_TRUE(r.websocket);
    EXPECT_EQ(r.websocket_version, 13u);
    EXPECT_STREQ(r.websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    EXPECT_STREQ(r.destination, "/fs/new.py");
    // No Authorization header was sent, so an expected credential alone must not authenticate. The
    // host is an address and not the workflow's name, so there is no redirect either.
    EXPECT_FALSE(r.authenticated);
    EXPECT_FALSE(r.redirect);
}

TEST(WebRequest, RefusesOtherVersionsAndMalformedHeaderLines) {
    // In order: an older version, a lower-case protocol name, a space after the version, no space
    // after a header's colon, two spaces before the path, an empty request line, and lines that
    // end after the method or the path. The last two have no blank line after them, so the refusal
    // must come by the end of the request line; a parser that waited for the whole head would
    // still answer REQUEST_MORE.
    for (const char *text : {"GET / HTTP/1.0\r\n\r\n", "GET / http/1.1\r\n\r\n", "GET / HTTP/1.1 \r\n\r\n",
                             "GET / HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n",
                             "\r\n\r\n", "GET\r\n", "GET /path\r\n"}) {
        EXPECT_EQ(feed(text).last, REQUEST_NOT_IMPLEMENTED) << text;
    }
}

TEST(WebRequest, KeepsFieldsWithinTheirSizes) {
    // Oversized fields are cut and the head still completes. The origin sent has 107 characters
    // and keeps 63, the destination 401 and the path 301, each keeping 255, and the method keeps
    // 7. Only the path has a flag checked here that tells a cut value from a whole one.
    Fed f = feed(head("Origin: http://" + std::string(100, 'o') + "\r\nX-Destination: /" + std::string(400, 'd') +
                      "\r\nSec-WebSocket-Key: short\r\n", "VERYLONGMETHOD /" + std::string(300, 'p') + " HTTP/1.1"));
    ASSERT_EQ(f.last, REQUEST_HEAD_DONE);
    EXPECT_STREQ(f.request.method, "VERYLON");
    EXPECT_EQ(strlen(f.request.path), 255u);
    EXPECT_TRUE(f.request.path_too_long);
    EXPECT_EQ(strlen(f.request.origin), 63u);
    EXPECT_EQ(strlen(f.request.destination), 255u);
    // A key of the wrong length is dropped whole, not kept in part.
    EXPECT_STREQ(f.request.websocket_key, "");
    // The slash and 254 letters make 255 characters, the longest path that fits, so the flag must
    // stay clear.
    EXPECT_FALSE(feed(head("", "GET /" + std::string(254, 'p') + " HTTP/1.1")).request.path_too_long);
}

TEST(WebRequest, AuthenticatesOnlyTheExactCredentials) {
    // The value is what the client sends and encoded is what the server expects. In the row with
    // an empty expected string the two match exactly, so a plain comparison would let the client
    // in; an empty expectation has to be refused by itself.
    struct Case {
        const char *value;
        const char *encoded;
        bool authenticated;
    } cases[] = {
        {"Basic OnNlY3JldA==", kEncoded, true},
        {"Basic OnNlY3JldA", kEncoded, false},      // a prefix of the credentials
        {"Basic OnNlY3JldA==x", kEncoded, false},   // the credentials and more
        {"basic OnNlY3JldA==", kEncoded, false},
        {"Bearer OnNlY3JldA==", kEncoded, false},
        {"Basic ", "", false},                      // no password: nothing authenticates
        {"Basic OnNlY3JldA==", nullptr, false},
    };
    for (const Case &c : cases) {
        Fed f = feed(head(std::string("Authorization: ") + c.value + "\r\n"), c.encoded);
        EXPECT_EQ(f.request.authenticated, c.authenticated) << c.value;
    }
}

TEST(WebRequest, RefusesContentLengthsThatAreNotNumbers) {
    // One space after the colon belongs to the header syntax, so " 5" reaches the parser as a
    // value that starts with a space. The last value is too large even for 64 bits and must be
    // caught as overflow, not wrapped to a small length.
    for (const char *value : {"-1", "abc", "12abc", " 5", "+5", "99999999999999999999999"}) {
        Fed f = feed(head(std::string("Content-Length: ") + value + "\r\n"));
        EXPECT_TRUE(f.request.bad_content_length) << value;
    }
    // The largest 32-bit value is still a good length.
    Fed f = feed(head("Content-Length: 4294967295\r\n"));
    EXPECT_FALSE(f.request.bad_content_length);
    EXPECT_EQ(f.request.content_length, 4294967295u);
}

TEST(WebRequest, RecognisesTheWorkflowHostName) {
    // A port after the name is accepted, but korvane.localhost begins with the same letters, so
    // comparing only the start of the host is not enough.
    EXPECT_TRUE(feed(head("Host: korvane.local\r\n")).request.redirect);
    EXPECT_TRUE(feed(head("Host: korvane.local:8080\r\n")).request.redirect);
    EXPECT_FALSE(feed(head("Host: korvane.localhost\r\n")).request.redirect);
}

TEST(WebRequest, AppliesTheOriginRule) {
    // Two separate answers: whether the request may go on, and whether its origin may be named in
    // the reply. A request with no Origin is allowed and has nothing to name. Localhost passes on
    // any port, yet the name must end there: localhost.evil.example is refused.
    struct Case {
        const char *headers;
        bool allowed;
        bool reflected;
    } cases[] = {
        {"", true, false},
        {"Host: 127.0.5.2\r\nOrigin: http://127.0.5.2\r\n", true, true},
        {"Host: 127.0.5.2:8080\r\nOrigin: http://127.0.5.2:8080\r\n", true, true},
        {"Host: 127.0.5.2\r\nOrigin: http://localhost:5173\r\n", true, true},
        {"Host: 127.0.5.2\r\nOrigin: http://localhost\r\n", true, true},
        {"Host: 127.0.5.2\r\nOrigin: http://evil.example\r\n", false, false},
        {"Host: 127.0.5.2\r\nOrigin: http://localhost.evil.example\r\n", false, false},
        {"Origin: http://127.0.5.2\r\n", false, false},  // no Host
        // Not an http:// page: passes the rule but is never named back with credentials.
        {"Host: 127.0.5.2\r\nOrigin: https://evil.example\r\n", true, false},
        {"Host: 127.0.5.2\r\nOrigin: null\r\n", true, false},
    };
    for (const Case &c : cases) {
        Fed f = feed(head(c.headers));
        EXPECT_EQ(request_origin_allowed(&f.request), c.allowed) << c.headers;
        EXPECT_EQ(request_cors_origin(&f.request) != nullptr, c.reflected) << c.headers;
    }
}

TEST(WebPath, DecodesEscapesAndRefusesWhatCouldLeaveTheMount) {
    // Dot segments are judged after decoding, so %2e%2e is refused like a plain "..", while dots
    // inside a longer name, as in a..b, are fine. %00 is refused because a zero byte would end the
    // C string early. Hex digits may be in either case.
    struct Case {
        const char *in;
        const char *out;  // nullptr: refused
    } cases[] = {
        {"/code.py", "/code.py"},
        {"/my%20file.txt", "/my file.txt"},
        {"/%e2%82%AC", "/\xe2\x82\xac"},
        {"/lib/", "/lib/"},
        {"/a..b/.c", "/a..b/.c"},
        {"/%", nullptr},
        {"/%2", nullptr},
        {"/%zz", nullptr},
        {"/%00x", nullptr},
        {"/../etc", nullptr},
        {"/lib/..", nullptr},
        {"/lib/%2e%2e/x", nullptr},
        {"/./x", nullptr},
    };
    for (const Case &c : cases) {
        char out[64];
        bool ok = web_path_decode(c.in, out, sizeof out);
        EXPECT_EQ(ok, c.out != nullptr) << c.in;
        // After a refusal the contents of out are not looked at.
        if (ok && c.out != nullptr) {
            EXPECT_STREQ(out, c.out) << c.in;
        }
    }
    char small[4];
    // The size includes the terminator: "/abcd" needs 6 bytes and fails, "/ab" needs exactly 4 and
    // fits.
    EXPECT_FALSE(web_path_decode("/abcd", small, sizeof small));
    EXPECT_TRUE(web_path_decode("/ab", small, sizeof small));
}

}  // namespace
