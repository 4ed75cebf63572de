// The web workflow's file requests on the KORVY volume over an in-memory connection: listings with
// escaped names, downloads, uploads that keep the old file until the whole body is in (bodies arriving
// in pieces, cut off, too large for the drive), the USB host's hold, moves and deletes.
#include <deque>
#include <string>
#include "platform/errno_codes.h"
#include "supervisor/shared/web_workflow/web_files.h"
#include "vfs_fixture.h"

namespace {

// What the client sends after the head; an empty piece stands for "nothing has arrived yet".
struct MemoryConnection {
    // Must stay the first member: of() turns a pointer to this field back into the whole object,
    // which holds only while both have the same address.
    web_connection_t connection;
    std::deque<std::string> pieces;
    bool closed_after = false;  // the client goes away once the pieces are used up
    std::string sent;

    MemoryConnection() {
        connection.recv = recv;
        // The sink keeps this object's address as its context, so a copied or moved
        // MemoryConnection would still send into the old one. The tests therefore build each one
        // in place and pass it by reference.
        connection.sink = {send, this, false};
    }
    static MemoryConnection *of(web_connection_t *c) {
        return reinterpret_cast<MemoryConnection *>(c);
    }
    static int recv(web_connection_t *c, uint8_t *buf, size_t len) {
        MemoryConnection *m = of(c);
        // With no pieces left, 0 tells the server that the client has closed, while -EAGAIN means
        // that more may still come.
        if (m->pieces.empty()) {
            return m->closed_after ? 0 : -EAGAIN;
        }
        std::string &p = m->pieces.front();
        // Each empty piece is used up by a single -EAGAIN, so two in a row hold the body back for
        // two reads.
        if (p.empty()) {
            m->pieces.pop_front();
            return -EAGAIN;
        }
        // A read never joins two pieces, and a piece longer than the buffer is handed out over
        // several calls.
        size_t n = std::min(len, p.size());
        memcpy(buf, p.data(), n);
        p.erase(0, n);
        // A piece that has just been used up goes at once. Left in the queue as an empty string,
        // it would cause an -EAGAIN that the test did not ask for.
        if (p.empty()) {
            m->pieces.pop_front();
        }
        return (int)n;
    }
    static bool send(void *context, const void *data, size_t len, bool) {
        static_cast<MemoryConnection *>(context)->sent.append(static_cast<const char *>(data), len);
        return true;
    }
};

}  // namespace

class WebFiles : public VolumeTest<> {
protected:
    // Feeds the text to the parser byte by byte. Each header passed in must bring its own line
    // end, because only the blank line that closes the head is added here.
    _request head(const std::string &method, const std::string &path, const std::string &headers = "") {
        _request r;
        request_clear(&r);
        std::string text = method + " " + path + " HTTP/1.1\r\n" + headers + "\r\n";
        for (unsigned char c : text) {
            request_feed(&r, c, "");
        }
        return r;
    }
    // Runs a request to its answer, as the server's background passes would.
    std::string exchange(const _request &r, MemoryConnection &m, web_outcome_t *outcome = nullptr) {
        web_outcome_t o = web_files_reply(&r, &m.connection);
        // The bound turns a request that never finishes into a failed check instead of a hang; the
        // outcome is then still WEB_BODY_PENDING.
        for (int pass = 0; o == WEB_BODY_PENDING && pass < 1000; pass++) {
            o = web_files_continue(&m.connection);
        }
        if (outcome != nullptr) {
            *outcome = o;
        }
        return m.sent;
    }
    // The length header is worked out from the content, so the single piece is the complete body.
    std::string put(const std::string &path, const std::string &content, const std::string &extra = "") {
        MemoryConnection m;
        m.pieces.push_back(content);
        return exchange(head("PUT", path, "Content-Length: " + std::to_string(content.size()) + "\r\n" + extra), m);
    }
    // An empty answer gives an empty status, since substr accepts the npos that find returns.
    static std::string status(const std::string &answer) {
        return answer.substr(0, answer.find("\r\n"));
    }
    // Asks the volume directly, so the path has no /fs prefix. Any result other than FR_OK counts
    // as absent.
    static bool exists(const std::string &path) {
        return supervisor_vfs_stat((supervisor_vfs_t *)filesystem_korvy(), path.c_str(), nullptr, nullptr, nullptr) ==
               FR_OK;
    }
};

TEST_F(WebFiles, ListsAFolderAsChunkedJsonWithEscapedNames) {
    write_file("/say \"hi\".txt", "12345");
    MemoryConnection m;
    std::string answer = exchange(head("GET", "/fs/", "Accept: application/json\r\n"), m);
    EXPECT_EQ(status(answer), "HTTP/1.1 200 OK");
    EXPECT_NE(answer.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    // The chunks joined: the listing itself.
    std::string json, rest = answer.substr(answer.find("\r\n\r\n") + 4);
    // A chunk is its size in hex, a line end, the data and another line end. For "5\r\nhello\r\n",
    // line is 1 and n is 5, so the data starts at 3 and the next chunk at 1 + 2 + 5 + 2 = 10. Size
    // 0 ends the body.
    while (true) {
        size_t line = rest.find("\r\n");
        size_t n = std::stoul(rest.substr(0, line), nullptr, 16);
        if (n == 0) {
            break;
        }
        json += rest.substr(line + 2, n);
        rest = rest.substr(line + 2 + n + 2);
    }
    // The amount of free space depends on the volume, so only the text before the number is
    // compared, and only at position 0.
    EXPECT_EQ(json.rfind("{\"free\": ", 0), 0u) << json;
    EXPECT_NE(json.find("\"writable\": true, \"files\": ["), std::string::npos) << json;
    EXPECT_NE(json.find("{\"name\": \"say \\\"hi\\\".txt\",\"directory\": false, \"modified_ns\": "), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"file_size\": 5 }"), std::string::npos) << json;
    // The test never makes this folder, so it relies on the volume coming up with it.
    EXPECT_NE(json.find("{\"name\": \"lib\",\"directory\": true, "), std::string::npos) << json;
    EXPECT_EQ(json.substr(json.size() - 2), "]}");
    MemoryConnection plain;
    EXPECT_EQ(status(exchange(head("GET", "/fs/lib/"), plain)), "HTTP/1.1 404 Not Found");  // only as JSON
}

TEST_F(WebFiles, DownloadsWithLengthAndType) {
    write_file("/my file.py", std::string(200, 'x'));
    MemoryConnection m;
    std::string answer = exchange(head("GET", "/fs/my%20file.py"), m);
    // Everything ahead of the Access-Control headers is compared as one string, which fixes the
    // order and exact spelling of these lines, including the missing space after "Content-Type:".
    EXPECT_EQ(answer.substr(0, answer.find("Access-Control")),
              "HTTP/1.1 200 OK\r\nContent-Length: 200\r\nContent-Type:text/plain;charset=UTF-8\r\n");
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), std::string(200, 'x'));
    MemoryConnection missing;
    EXPECT_EQ(status(exchange(head("GET", "/fs/none.py"), missing)), "HTTP/1.1 404 Not Found");
}

TEST_F(WebFiles, UploadsReplaceTheFileOnlyWhenTheBodyIsComplete) {
    // 201 reports a file that was not there before; the same upload over an existing file answers
    // 204.
    EXPECT_EQ(status(put("/fs/new.py", "print(1)\n")), "HTTP/1.1 201 Created");
    EXPECT_EQ(read_file("/new.py"), "print(1)\n");
    EXPECT_EQ(status(put("/fs/new.py", "print(2)\n")), "HTTP/1.1 204 No Content");
    EXPECT_EQ(read_file("/new.py"), "print(2)\n");

    // A body arriving over several passes, with nothing waiting in between.
    MemoryConnection slow;
    // The pieces hold 6 + 2 + 1 = 9 bytes, matching Content-Length, so the upload completes only
    // with the final newline. The three empty pieces each make a read find nothing.
    slow.pieces = {"print(", "", "", "3)", "", "\n"};
    web_outcome_t outcome;
    EXPECT_EQ(status(exchange(head("PUT", "/fs/new.py", "Content-Length: 9\r\n"), slow, &outcome)),
              "HTTP/1.1 204 No Content");
    EXPECT_EQ(outcome, WEB_ANSWERED_RELOAD);
    EXPECT_EQ(read_file("/new.py"), "print(3)\n");

    // The client goes away half-way: the old file stays whole and no temporary file is left behind.
    MemoryConnection cut;
    // Only 7 of the 9 announced bytes arrive before recv reports the close, and no answer is
    // expected for a client that has gone.
    cut.pieces = {"print(4"};
    cut.closed_after = true;
    EXPECT_EQ(exchange(head("PUT", "/fs/new.py", "Content-Length: 9\r\n"), cut), "");
    EXPECT_EQ(read_file("/new.py"), "print(3)\n");
    EXPECT_FALSE(exists("/.kvput.tmp"));

    // A body that stalls is dropped the same way when the server gives up on it.
    MemoryConnection stalled;
    stalled.pieces = {"pri"};
    _request r = head("PUT", "/fs/new.py", "Content-Length: 9\r\n");
    // Called directly, because exchange() would keep continuing the request for all its passes.
    // The half-finished upload is held by the module and not by the connection: the pending check
    // and the abandon call take no argument.
    EXPECT_EQ(web_files_reply(&r, &stalled.connection), WEB_BODY_PENDING);
    EXPECT_TRUE(web_files_body_pending());
    web_files_abandon();
    EXPECT_FALSE(web_files_body_pending());
    EXPECT_EQ(read_file("/new.py"), "print(3)\n");
    EXPECT_FALSE(exists("/.kvput.tmp"));
}

TEST_F(WebFiles, RefusesUploadsTheDriveCannotHold) {
    write_file("/keep.txt", "old");
    std::string huge = "Content-Length: 50000000\r\n";
    MemoryConnection expecting;
    // With the Expect header the refusal comes before any body is sent, and the whole answer is
    // just this status line and a blank line.
    EXPECT_EQ(exchange(head("PUT", "/fs/keep.txt", huge + "Expect: 100-continue\r\n"), expecting),
              "HTTP/1.1 417 Expectation Failed\r\n\r\n");
    MemoryConnection sending;
    sending.pieces = {std::string(1000, 'y')};
    sending.closed_after = true;  // the client stops after 1000 bytes; the answer never comes
    exchange(head("PUT", "/fs/keep.txt", huge), sending);
    EXPECT_EQ(read_file("/keep.txt"), "old");
    EXPECT_FALSE(exists("/.kvput.tmp"));
    EXPECT_EQ(status(put("/fs/keep.txt", "x", "")), "HTTP/1.1 204 No Content");  // the lock was released
}

TEST_F(WebFiles, AnswersConflictWhileTheUsbHostHoldsTheDrive) {
    write_file("/code.py", "old");
    fs_user_mount_t *vfs = filesystem_korvy();
    // Takes the drive's lock as the USB host would. It is released right after the request, before
    // any check, so a failing expectation cannot leave it held.
    ASSERT_TRUE(blockdev_lock(vfs));
    std::string answer = put("/fs/code.py", "new");
    blockdev_unlock(vfs);
    EXPECT_EQ(status(answer), "HTTP/1.1 409 Conflict");
    // The message is 19 characters long and must be the very end of the answer.
    EXPECT_EQ(answer.substr(answer.size() - 19), "USB storage active.");
    EXPECT_EQ(read_file("/code.py"), "old");
}

TEST_F(WebFiles, MakesFoldersMovesAndDeletes) {
    // The steps share one volume and depend on their order. The first MOVE takes /a away, so the
    // second finds nothing to move; /c then survives two refused moves until the first DELETE, and
    // the second DELETE gets 404. Paths are judged after decoding: "%2e%2e" is refused like a
    // plain "..", and "%00" is refused too.
    struct Step {
        std::string method, path, headers, status;
    } steps[] = {
        {"PUT", "/fs/a/b/", "X-Timestamp: 1700000000000\r\n", "HTTP/1.1 201 Created"},
        {"PUT", "/fs/a/b/", "", "HTTP/1.1 204 No Content"},
        {"MOVE", "/fs/a/", "X-Destination: /fs/c/\r\n", "HTTP/1.1 201 Created"},
        {"MOVE", "/fs/a/", "X-Destination: /fs/d/\r\n", "HTTP/1.1 404 Not Found"},
        {"MOVE", "/fs/c/", "X-Destination: /fs/lib/\r\n", "HTTP/1.1 412 Precondition Failed"},
        {"MOVE", "/fs/c/", "X-Destination: /fs/%2e%2e/x\r\n", "HTTP/1.1 400 Bad Request"},
        {"DELETE", "/fs/c/", "", "HTTP/1.1 204 No Content"},
        {"DELETE", "/fs/c/", "", "HTTP/1.1 404 Not Found"},
        {"GET", "/fs/lib/%00x", "", "HTTP/1.1 400 Bad Request"},
        {"GET", "/fs/../etc/passwd", "", "HTTP/1.1 400 Bad Request"},
        {"PATCH", "/fs/code.py", "", "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const Step &s : steps) {
        // A new connection for each step keeps earlier answers out of the text being compared.
        MemoryConnection m;
        EXPECT_EQ(status(exchange(head(s.method, s.path, s.headers), m)), s.status) << s.method << " " << s.path;
    }
    // The folder still contained b when it was deleted, so this also shows that a folder need not
    // be empty.
    EXPECT_FALSE(exists("/c"));
    EXPECT_TRUE(exists("/lib"));
}
