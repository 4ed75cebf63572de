// File objects through the stream methods (text and binary, seek, lines, modes, errors), and the
// generic stream methods over a scripted device (non-blocking results, character counting).
#include "vfs_fixture.h"

class FileTest : public VolumeTest<> {
protected:
    // A method of its own, so that the test can run the whole body as the one expression that
    // EXPECT_RAISES takes; the empty text there means that no exception is expected.
    void text_mode_lines_and_append();
};

// The length is passed explicitly, so zero bytes inside the data are kept.
static qn_obj_t bytes_obj(const std::string &s) {
    return qn_obj_new_bytes((const byte *)s.data(), s.size());
}

TEST_F(FileTest, BinaryWriteSeekReadRoundTrip) {
    qn_obj_t f = open_file("/data.bin", "w+b");
    EXPECT_EQ(text_of(f).rfind("<io.FileIO ", 0), 0u) << text_of(f);
    std::string all;
    // The pattern takes 256 bytes to repeat, so a read from a slightly wrong position does not
    // match. 3000 bytes also cross several sector boundaries.
    for (int i = 0; i < 3000; i++) {
        all += (char)(i * 13);
    }
    EXPECT_EQ(call(f, QN_QSTR_write, {bytes_obj(all)}), QN_OBJ_NEW_SMALL_INT(3000));
    EXPECT_EQ(call(f, QN_QSTR_tell), QN_OBJ_NEW_SMALL_INT(3000));
    // Whence 2 counts from the end, 3000 - 10 = 2990, so the read of 100 below gets just the last
    // 10 bytes. Whence 1 further down counts from the current position, 600 - 100 = 500.
    EXPECT_EQ(call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(-10), QN_OBJ_NEW_SMALL_INT(2)}), QN_OBJ_NEW_SMALL_INT(2990));
    EXPECT_EQ(str_of(call(f, QN_QSTR_read, {QN_OBJ_NEW_SMALL_INT(100)})), all.substr(2990));
    EXPECT_EQ(call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(600)}), QN_OBJ_NEW_SMALL_INT(600));
    EXPECT_EQ(call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(-100), QN_OBJ_NEW_SMALL_INT(1)}), QN_OBJ_NEW_SMALL_INT(500));
    EXPECT_EQ(str_of(call(f, QN_QSTR_read, {QN_OBJ_NEW_SMALL_INT(1000)})), all.substr(500, 1000));
    EXPECT_EQ(oserror_errno(catch_raise([&] { call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(-1)}); })), QN_EINVAL);
    call(f, QN_QSTR_close);
    call(f, QN_QSTR_close);  // a second close does nothing
    EXPECT_EQ(read_file("/data.bin"), all);
    // Read-only files (with their link map) seek anywhere.
    qn_obj_t r = open_file("/data.bin", "rb");
    EXPECT_EQ(call(r, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(2500)}), QN_OBJ_NEW_SMALL_INT(2500));
    EXPECT_EQ(str_of(call(r, QN_QSTR_read)), all.substr(2500));
    EXPECT_EQ(oserror_errno(catch_raise([&] { call(r, QN_QSTR_write, {bytes_obj("x")}); })), QN_EACCES);
    call(r, QN_QSTR_close);
    // A closed file reports an invalid argument, unlike the access error for writing to a file
    // opened for reading.
    EXPECT_EQ(oserror_errno(catch_raise([&] { call(r, QN_QSTR_read); })), QN_EINVAL);
}

TEST_F(FileTest, TextModeLinesAndAppend) {
    EXPECT_RAISES("", text_mode_lines_and_append());
}

void FileTest::text_mode_lines_and_append() {
    write_file("/t.txt", "one\ntwo\n");
    qn_obj_t a = open_file("/t.txt", "a");
    call(a, QN_QSTR_write, {str_obj("thr\xc3\xa9\xc3\xa9")});
    call(a, QN_QSTR_close);
    qn_obj_t f = open_file("/t.txt");
    EXPECT_EQ(text_of(f).rfind("<io.TextIOWrapper ", 0), 0u);
    EXPECT_EQ(text_of(call(f, QN_QSTR_readline)), "'one\\n'");
    EXPECT_EQ(text_of(call(f, QN_QSTR_readline, {QN_OBJ_NEW_SMALL_INT(2)})), "'tw'");
    // The sized readline stopped inside "two", so readlines goes on from there and its first item
    // is the rest of that line.
    EXPECT_EQ(text_of(call(f, QN_QSTR_readlines)), "['o\\n', 'thr\xc3\xa9\xc3\xa9']");
    EXPECT_EQ(text_of(call(f, QN_QSTR_read)), "''");
    // read(n) counts characters, not bytes.
    call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(8)});
    // The appended text starts at byte 8, after two lines of four bytes. Four characters take five
    // bytes here, as the accented letter needs two; a count in bytes would cut that letter.
    EXPECT_EQ(text_of(call(f, QN_QSTR_read, {QN_OBJ_NEW_SMALL_INT(4)})), "'thr\xc3\xa9'");
    call(f, QN_QSTR_close);
    // Iterating a file yields its lines.
    qn_obj_t g = open_file("/t.txt");
    std::string lines;
    qn_obj_t line;
    qn_obj_t iter = qn_getiter(g, nullptr);
    while ((line = qn_iternext(iter)) != QN_OBJ_NULL) {
        lines += text_of(line) + ";";
    }
    EXPECT_EQ(lines, "'one\\n';'two\\n';'thr\xc3\xa9\xc3\xa9';");
    // Three None values stand for leaving a with block without an exception.
    call(g, QN_QSTR___exit__, {qn_const_none, qn_const_none, qn_const_none});
}

// Device bytes become a str only when they are valid UTF-8.
TEST_F(FileTest, TextReadRejectsMalformedUtf8) {
    // The samples include files that end inside a character; those must raise as well, not return
    // the part before it.
    const char *bad[] = {"\xff", "a\xc3", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ok\xe2\x82"};
    for (const char *b : bad) {
        write_file("/bad.txt", b);
        qn_obj_t f = open_file("/bad.txt");
        EXPECT_EQ(raised(catch_raise([&] { call(f, QN_QSTR_read); })), "UnicodeError: invalid UTF-8 data") << b;
        // Starts again from the beginning, because a read with a count finds its character
        // boundaries step by step and must reject the same data.
        call(f, QN_QSTR_seek, {QN_OBJ_NEW_SMALL_INT(0)});
        EXPECT_EQ(raised(catch_raise([&] { call(f, QN_QSTR_read, {QN_OBJ_NEW_SMALL_INT(3)}); })).substr(0, 12), "UnicodeError")
            << b;
        call(f, QN_QSTR_close);
    }
}

TEST_F(FileTest, ModesAndOpenErrors) {
    // A mode needs exactly one of r, w, a and x, at most one plus, and not a repeated or
    // contradictory b or t. The empty string is refused too, not taken as the default.
    for (const char *mode : {"rw", "rbb", "q", "", "r++", "bt", "wa"}) {
        EXPECT_EQ(raised(catch_raise([&] { open_file("/code.py", mode); })), "ValueError: Invalid mode") << mode;
    }
    qn_obj_t exc = catch_raise([&] { open_file("missing.txt"); });
    EXPECT_EQ(oserror_errno(exc), QN_ENOENT);
    // The second argument of the exception is the path made absolute, although the call gave a
    // relative one.
    EXPECT_EQ(text_of(qn_obj_exception_get_native(exc)->args->items[1], PRINT_STR), "/missing.txt");
    EXPECT_EQ(oserror_errno(catch_raise([&] { open_file("/code.py", "x"); })), QN_EEXIST);
    // While the USB host may write the drive, Python may only read it.
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    // /x.txt does not exist, yet r+ reports a read-only file system and not a missing file:
    // permission to write is checked before the file is looked up.
    for (const char *mode : {"w", "a", "x", "r+"}) {
        EXPECT_EQ(oserror_errno(catch_raise([&] { open_file("/x.txt", mode); })), QN_EROFS) << mode;
    }
    EXPECT_EQ(read_file("/code.py").size(), 22u);
}

// Files left open are closed (and written back) by the collector.
TEST_F(FileTest, UnreachableOpenFileIsClosedByTheCollector) {
    // The handle lives only inside the lambda, so the file object is out of use by the time the
    // collector runs. Keeping it in the test body would keep the file open.
    EXPECT_RAISES("", [&] {
        qn_obj_t f = open_file("/lost.txt", "w");
        call(f, QN_QSTR_write, {str_obj("written")});
    }());
    gc_collect();
    std::string got;
    EXPECT_RAISES("", got = read_file("/lost.txt"));
    EXPECT_EQ(got, "written");
}

// ---- the generic stream methods over a scripted device ----

typedef struct {
    // Must stay the first member, so that a pointer to the object is also a pointer to this
    // struct.
    qn_obj_base_t base;
    const char *data;
    size_t len;
    size_t pos;
    size_t eagain_at;  // position where the device reports EAGAIN (once), or SIZE_MAX
    size_t max_chunk;  // most bytes one read returns
    std::string *written;
    std::vector<size_t> *reads;  // sizes asked for
    qn_uint_t overclaim;         // added to every count the device reports
} script_stream_t;

static qn_uint_t script_read(qn_obj_t o, void *buf, qn_uint_t size, int *errcode) {
    script_stream_t *s = (script_stream_t *)QN_OBJ_TO_PTR(o);
    if (s->reads) {
        s->reads->push_back(size);
    }
    // Reports EAGAIN once and then disarms itself, so a later read gets the data that follows.
    if (s->pos == s->eagain_at) {
        s->eagain_at = SIZE_MAX;
        *errcode = QN_EAGAIN;
        return QN_STREAM_ERROR;
    }
    size_t n = std::min<size_t>({size, s->len - s->pos, s->max_chunk});
    // Ends a read at the marked position. With 16 bytes and the mark at 10, the first read returns
    // 10 and the next one reports EAGAIN.
    if (s->eagain_at != SIZE_MAX && s->pos < s->eagain_at) {
        n = std::min(n, s->eagain_at - s->pos);
    }
    memcpy(buf, s->data + s->pos, n);
    s->pos += n;
    // The position moves by the bytes really delivered, while the returned count may claim more.
    // Zero is never raised, since that would hide the end of the data.
    return n == 0 ? 0 : n + s->overclaim;
}

static qn_uint_t script_write(qn_obj_t o, const void *buf, qn_uint_t size, int *errcode) {
    script_stream_t *s = (script_stream_t *)QN_OBJ_TO_PTR(o);
    s->written->append((const char *)buf, size);
    return size;
}

static const qn_stream_p_t script_binary_p = {QN_QSTR_protocol_stream, 0, 0, 0, 0, script_read, script_write, nullptr};
// Differs from the binary table only in the second field, which makes reads return str instead of
// bytes.
static const qn_stream_p_t script_text_p = {QN_QSTR_protocol_stream, 1, 0, 0, 0, script_read, script_write, nullptr};
QN_DEFINE_CONST_OBJ_TYPE_STATIC(script_binary_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, protocol, &script_binary_p);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(script_text_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, protocol, &script_text_p);

class StreamTest : public InterpreterTest<64 * 1024> {
protected:
    // Both logs are shared by all streams of a test and keep growing, so expected values add up
    // unless the test clears them.
    std::string written;
    std::vector<size_t> reads;

    qn_obj_t stream(const std::string &data, bool text = false, size_t eagain_at = SIZE_MAX, size_t max_chunk = SIZE_MAX) {
        script_stream_t *s = qn_obj_malloc(script_stream_t, text ? &script_text_type : &script_binary_type);
        // The copy lives on the interpreter's heap because the argument is often a temporary that
        // is gone before the stream is read. The extra byte keeps the request above zero for empty
        // data.
        char *copy = (char *)m_malloc(data.size() + 1);
        memcpy(copy, data.data(), data.size());
        *s = {{text ? &script_text_type : &script_binary_type}, copy, data.size(), 0, eagain_at, max_chunk, &written, &reads, 0};
        return QN_OBJ_FROM_PTR(s);
    }

    static qn_obj_t m(const qn_obj_fun_builtin_var_t &fun, std::initializer_list<qn_obj_t> args) {
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&fun), args.size(), 0, args.begin());
    }
};

TEST_F(StreamTest, ReadAllAndNonBlockingResults) {
    // EAGAIN before any byte gives None, while EAGAIN after some bytes gives those bytes. The
    // calls below expect the same rule for a read with a count and for readline.
    EXPECT_EQ(m(qn_stream_read_obj, {stream("", false, 0)}), qn_const_none);
    EXPECT_EQ(text_of(m(qn_stream_read_obj, {stream("0123456789abcdef", false, 10)})), "b'0123456789'");
    EXPECT_EQ(m(qn_stream_read_obj, {stream("abc", false, 0), QN_OBJ_NEW_SMALL_INT(2)}), qn_const_none);
    std::string big(1000, 'z');
    EXPECT_EQ(str_of(m(qn_stream_read_obj, {stream(big, false, SIZE_MAX, 100)})), big);
    // Short reads are repeated until the count is met: 7, 7 and then 6 bytes.
    EXPECT_EQ(str_of(m(qn_stream_read_obj, {stream(big, false, SIZE_MAX, 7), QN_OBJ_NEW_SMALL_INT(20)})), big.substr(0, 20));
    EXPECT_EQ(m(qn_stream_unbuffered_readline_obj, {stream("ab", false, 0)}), qn_const_none);
    EXPECT_EQ(text_of(m(qn_stream_unbuffered_readline_obj, {stream("abcd\n", false, 2)})), "b'ab'");
}

TEST_F(StreamTest, TextReadCountsCharactersInSteps) {
    EXPECT_EQ(text_of(m(qn_stream_read_obj, {stream("a\xc3\xa9" "b", true), QN_OBJ_NEW_SMALL_INT(3)})), "'a\xc3\xa9" "b'");
    // Three characters need at least three bytes, so 3 are asked for first. They hold only two
    // characters, as one takes two bytes, so a single byte is requested for the third.
    EXPECT_EQ(reads, (std::vector<size_t>{3, 1}));
    reads.clear();
    // A character cut by the first read is completed by exactly its missing bytes.
    EXPECT_EQ(text_of(m(qn_stream_read_obj, {stream("ab\xe2\x82\xac" "cd", true), QN_OBJ_NEW_SMALL_INT(3)})), "'ab\xe2\x82\xac'");
    // The first three bytes are a, b and the lead byte of a three-byte character, which leaves 2
    // missing. Asking for more would take bytes of the following text from the device.
    EXPECT_EQ(reads, (std::vector<size_t>{3, 2}));
    // A bad lead byte never makes the count run past what arrived.
    EXPECT_EQ(raised(catch_raise([&] { m(qn_stream_read_obj, {stream("\xff\xff\xff", true), QN_OBJ_NEW_SMALL_INT(3)}); })),
              "UnicodeError: invalid UTF-8 data");
}

TEST_F(StreamTest, ReadlineStopsAtNewlineOrSize) {
    qn_obj_t s = stream("abcdefgh\n");
    EXPECT_EQ(text_of(m(qn_stream_unbuffered_readline_obj, {s, QN_OBJ_NEW_SMALL_INT(5)})), "b'abcde'");
    qn_obj_t t = stream("ab\ncd");
    EXPECT_EQ(text_of(m(qn_stream_unbuffered_readline_obj, {t})), "b'ab\\n'");
    // The rest is still there because readline took nothing past the newline; with no buffer to
    // hold extra bytes they would be lost.
    EXPECT_EQ(text_of(m(qn_stream_read_obj, {t})), "b'cd'");
}

TEST_F(StreamTest, WriteWithOffsetAndLength) {
    qn_obj_t s = stream("");
    qn_obj_t data = qn_obj_new_bytes((const byte *)"abcdef", 6);
    // With two numbers the first is the offset and the second the length, so 2 and 3 select "cde".
    // With one number, as in the last write below, it is the length. An offset past the end writes
    // nothing and returns 0.
    EXPECT_EQ(m(qn_stream_write_obj, {s, data, QN_OBJ_NEW_SMALL_INT(2), QN_OBJ_NEW_SMALL_INT(3)}), QN_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(written, "cde");
    qn_obj_t abc = qn_obj_new_bytes((const byte *)"abc", 3);
    EXPECT_EQ(m(qn_stream_write_obj, {s, abc, QN_OBJ_NEW_SMALL_INT(10), QN_OBJ_NEW_SMALL_INT(3)}), QN_OBJ_NEW_SMALL_INT(0));
    EXPECT_EQ(m(qn_stream_write_obj, {s, abc, QN_OBJ_NEW_SMALL_INT(2)}), QN_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(written, "cdeab");
    // No ioctl: seek and close are not supported.
    EXPECT_EQ(raised(catch_raise([&] { m(qn_stream_seek_obj, {s, QN_OBJ_NEW_SMALL_INT(1)}); })),
              "OSError: stream operation not supported");
}

// A device that reports more bytes than it was offered never makes a read run past the buffer.
TEST_F(StreamTest, OverclaimingDeviceIsBounded) {
    for (bool text : {false, true}) {
        qn_obj_t s = stream("abcdefghij", text);
        ((script_stream_t *)QN_OBJ_TO_PTR(s))->overclaim = 1000;
        // The device delivers 4 bytes but reports 1004; the result must hold just the 4 that were
        // asked for.
        EXPECT_EQ(str_of(m(qn_stream_read_obj, {s, QN_OBJ_NEW_SMALL_INT(4)})), "abcd") << text;
        qn_obj_t all = stream(std::string(600, 'q'), false, SIZE_MAX, 300);
        ((script_stream_t *)QN_OBJ_TO_PTR(all))->overclaim = 1000;
        // Whatever it claims, each read is held to the room offered (the sanitizer build checks).
        EXPECT_NO_RAISE(m(qn_stream_read_obj, {all}));
    }
}
