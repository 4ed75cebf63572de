// The serial WebSocket's frame reader over frames as a browser sends them (and as a hostile client
// might), and the writer's headers and UTF-8 boundaries.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "supervisor/shared/web_workflow/websocket_frame.h"

namespace {

// Builds a frame as a client sends it. The first argument is the first header byte: the top bit
// marks the final fragment and the low four bits give the kind, so 0x81 is a whole text message
// and 0x89 a ping. The length bytes come from ws_frame_header, the same writer that is tested
// below; its longest header is 10 bytes.
std::vector<uint8_t> client_frame(uint8_t first, const std::string &payload, bool masked = true) {
    const uint8_t mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    std::vector<uint8_t> f;
    uint8_t header[10];
    size_t n = ws_frame_header(first, payload.size(), header);
    f.assign(header, header + n);
    if (masked) {
        // The writer makes unmasked headers, so the mask bit is added to the second byte. The four
        // key bytes must follow the length and come before the payload.
        f[1] |= 0x80;
        f.insert(f.end(), mask, mask + 4);
    }
    for (size_t i = 0; i < payload.size(); i++) {
        // The key repeats every four bytes: '1' (0x31) with the first key byte 0x37 becomes 0x06.
        // Without masking the XOR with 0 changes nothing.
        f.push_back((uint8_t)payload[i] ^ (masked ? mask[i % 4] : 0));
    }
    return f;
}

// What the reader made of a run of bytes: the text joined over all frames, and the other events in
// order.
struct Read {
    std::string text;
    std::vector<ws_event_t> events;  // everything but WS_NOTHING and WS_TEXT_BYTE
    std::string control;             // the payload of the last ping or close
};

// Feeds one reader byte by byte, so its state carries over from frame to frame. It stops at a
// close or a protocol error, so bytes after either are not read.
Read read_all(const std::vector<uint8_t> &bytes) {
    ws_reader_t reader;
    ws_reader_reset(&reader);
    Read r;
    for (uint8_t b : bytes) {
        uint8_t out = 0;
        ws_event_t e = ws_reader_feed(&reader, b, &out);
        if (e == WS_TEXT_BYTE) {
            r.text += (char)out;
        } else if (e != WS_NOTHING) {
            r.events.push_back(e);
            // Copied by length because the payload may be binary and hold zero bytes, and copied
            // before the next byte is fed.
            r.control.assign((const char *)reader.control, reader.control_len);
            if (e == WS_PROTOCOL_ERROR || e == WS_CLOSE) {
                break;
            }
        }
    }
    return r;
}

// Runs the frames together without gaps, so the reader has to find each boundary from the lengths.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> frames) {
    std::vector<uint8_t> all;
    for (const auto &f : frames) {
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

TEST(WebSocketFrames, UnmasksTextAndAnswersPingAndClose) {
    // The empty text frame must give neither text nor an event, and the 300-byte one uses the
    // 16-bit length form. The close payload 0x03 0xe8 is status code 1000.
    Read r = read_all(join({client_frame(0x81, "1+1\r"), client_frame(0x89, "beat"), client_frame(0x81, ""),
                            client_frame(0x81, std::string(300, 'x')), client_frame(0x88, "\x03\xe8")}));
    EXPECT_EQ(r.text, "1+1\r" + std::string(300, 'x'));
    EXPECT_EQ(r.events, (std::vector<ws_event_t>{WS_PING, WS_CLOSE}));
    EXPECT_EQ(r.control, "\x03\xe8");
    // A ping without payload must be reported as soon as its header and key are in, since no
    // further byte comes.
    EXPECT_EQ(read_all(client_frame(0x89, "")).events, std::vector<ws_event_t>{WS_PING});
}

TEST(WebSocketFrames, ContinuesFragmentedTextAndDropsBinary) {
    // 0x01 opens a text message and 0x80 ends it, with a ping allowed in between. The binary frame
    // and the continuation after it are dropped without an event, and the next text frame is read
    // normally.
    Read r = read_all(join({client_frame(0x01, "ab"), client_frame(0x89, "p"), client_frame(0x80, "cd"),
                            client_frame(0x82, "bin"), client_frame(0x80, "more bin"), client_frame(0x81, "e")}));
    EXPECT_EQ(r.text, "abcde");
    EXPECT_EQ(r.events, std::vector<ws_event_t>{WS_PING});
}

TEST(WebSocketFrames, RefusesFramesNoBrowserSends) {
    // 0xff is the mask bit with 127, which announces a 64-bit length. The frame ends right after
    // that length, so the refusal cannot wait for the key or the payload.
    std::vector<uint8_t> huge = {0x81, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 1};  // 64-bit length with the top bit
    std::vector<uint8_t> too_big = {0x81, 0xff, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4};  // 2^40 bytes
    // A control frame may carry at most 125 bytes, so 126 is one too many. It may not be split
    // either, and 0x09 is a ping without the final bit.
    std::vector<uint8_t> big_ping = client_frame(0x89, std::string(126, 'p'));
    std::vector<uint8_t> fragmented_ping = client_frame(0x09, "p");
    int n = 0;
    // The text must stay empty too: the unmasked "hi" has to be refused before any of its bytes is
    // handed out.
    for (const auto &frame : {client_frame(0x81, "hi", false), huge, too_big, big_ping, fragmented_ping}) {
        Read r = read_all(frame);
        EXPECT_EQ(r.events, std::vector<ws_event_t>{WS_PROTOCOL_ERROR}) << "frame " << n;
        EXPECT_EQ(r.text, "") << "frame " << n++;
    }
}

TEST(WebSocketFrames, WritesHeadersForEveryLengthForm) {
    // Lengths up to 125 sit in the second byte itself; 126 there announces a 16-bit length and 127
    // a 64-bit one, both high byte first. The rows stand on both sides of each change, so the
    // headers are 2, 4 and 10 bytes long.
    struct Case {
        uint64_t length;
        std::vector<uint8_t> header;
    } cases[] = {
        {0, {0x81, 0}},
        {125, {0x81, 125}},
        {126, {0x81, 126, 0, 126}},
        {65535, {0x81, 126, 0xff, 0xff}},
        {65536, {0x81, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        uint8_t header[10];
        size_t n = ws_frame_header(0x81, c.length, header);
        EXPECT_EQ(std::vector<uint8_t>(header, header + n), c.header) << c.length;
    }
}

TEST(WebSocketFrames, HoldsBackOnlyAnIncompleteLastCharacter) {
    // The whole field is how many bytes can go out now; the rest waits for the bytes that complete
    // the character. Only an unfinished character at the end is held back. Bytes that cannot begin
    // one, such as 0xff, are passed on, or they would wait forever.
    struct Case {
        std::string text;
        size_t whole;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xc3", 1},              // first byte of a two-byte character
        {"a\xc3\xa9", 3},          // é complete
        {"\xe2\x82", 0},           // two of €'s three bytes
        {"x\xe2\x82\xac", 4},
        {"\xf0\x9f\x98", 0},       // three of a four-byte character
        {"\xf0\x9f\x98\x80", 4},
        {"a\x80\x80\x80\x80", 5},  // stray continuation bytes pass as they are
        {"a\xff", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ws_utf8_whole_prefix((const uint8_t *)c.text.data(), c.text.size()), c.whole) << c.text;
    }
}

}  // namespace

#include "supervisor/shared/web_workflow/web_encode.h"

namespace {

TEST(WebEncode, Base64AndTheHandshakeKey) {
    // The inputs of one, two and three bytes cover both padding lengths and none.
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {":secret", "OnNlY3JldA=="}};
    for (const Case &c : cases) {
        char out[16];
        ASSERT_TRUE(web_base64_encode((const uint8_t *)c.in.data(), c.in.size(), out, sizeof out));
        EXPECT_EQ(std::string(out), c.out);
    }
    char small[4];
    EXPECT_FALSE(web_base64_encode((const uint8_t *)"f", 1, small, sizeof small));  // needs 5 with terminator
    // The example handshake of RFC 6455.
    char accept[29];
    // The SHA-1 digest has 20 bytes, which make 28 Base64 characters; the terminator fills the
    // 29th.
    web_websocket_accept("dGhlIHNhbXBsZSBub25jZQ==", accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // SHA-1 over more than one block (56..64-byte tails need a second padding block).
    uint8_t digest[20];
    // 1000 bytes are fifteen blocks of 64 and a tail of 40, so the result depends on state carried
    // from block to block.
    std::string abc(1000, 'a');
    web_sha1((const uint8_t *)abc.data(), abc.size(), digest);
    char hex[41];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // lands in hex[40].
    for (int i = 0; i < 20; i++) {
        snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    EXPECT_STREQ(hex, "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

}  // namespace
