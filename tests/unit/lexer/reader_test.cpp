// Byte readers: the memory reader's bytes, end and buffer ownership; the file reader's bytes across
// its buffer refills, its errors (a read failing midway raises), and the lexer over a file on a test volume.
#include "lexer_fixture.h"
#include "unit/vfs/vfs_fixture.h"
#include "py/misc.h"
#include "py/reader.h"

static std::string read_all(qn_reader_t *reader, size_t limit = 1 << 20) {
    std::string out;
    for (size_t i = 0; i < limit; i++) {
        qn_uint_t b = reader->readbyte(reader->data);
        if (b == QN_READER_EOF) {
            break;
        }
        EXPECT_LE(b, 0xffu);
        out += (char)b;
    }
    return out;
}

TEST_F(LexerTest, MemoryReaderHandsOutEveryByteThenStaysAtTheEnd) {
    const byte src[] = {'a', 0xff, 0x00, '\n'};
    qn_reader_t reader;
    qn_reader_new_mem(&reader, src, sizeof(src), 0);
    EXPECT_EQ(read_all(&reader), std::string("a\xff\0\n", 4));
    EXPECT_EQ(reader.readbyte(reader.data), QN_READER_EOF);
    EXPECT_EQ(reader.readbyte(reader.data), QN_READER_EOF);
    reader.close(reader.data);
}

TEST_F(LexerTest, MemoryReaderFreesOnlyABufferItWasGiven) {
    struct {
        bool heap_buffer;
        size_t free_len;
        bool freed;
    } cases[] = {
        {true, 64, true},           // handed over: close frees it
        {true, 0, false},           // the caller keeps it
        {false, (size_t)QN_READER_EOF, false},  // read-only data
    };
    static const byte rom[64] = {'x'};
    for (const auto &c : cases) {
        gc_info_t before, after;
        byte *buf = c.heap_buffer ? (byte *)m_malloc(64) : (byte *)rom;
        gc_info(&before);
        qn_reader_t reader;
        qn_reader_new_mem(&reader, buf, 64, c.free_len);
        reader.close(reader.data);
        gc_info(&after);
        EXPECT_EQ(before.used - after.used, c.freed ? 64u : 0u) << c.free_len;
        if (c.heap_buffer && !c.freed) {
            m_free(buf);
        }
    }
}

class FileReaderTest : public VolumeTest<512 * 1024> {
protected:
    std::string path = "/src.py";

    void write_source(const std::string &content) {
        write_file(path, content);
    }
};

TEST_F(FileReaderTest, ReadsEveryByteAcrossBufferRefills) {
    // Sizes around the buffer length, with every byte value.
    for (size_t size : {0u, 1u, 24u, 25u, 26u, 50u, 1000u}) {
        std::string content;
        for (size_t i = 0; i < size; i++) {
            content += (char)(i * 7);
        }
        write_source(content);
        qn_reader_t reader;
        qn_obj_t exc = catch_raise([&] { qn_reader_new_file(&reader, qstr_from_str(path.c_str())); });
        ASSERT_EQ(exc, QN_NULL_OBJ);
        EXPECT_EQ(read_all(&reader), content) << size;
        EXPECT_EQ(reader.readbyte(reader.data), QN_READER_EOF);
        reader.close(reader.data);
    }
}

TEST_F(FileReaderTest, OpenFailuresRaiseOSErrorWithTheBoardsErrno) {
    qn_reader_t reader;
    EXPECT_EQ(oserror_errno(catch_raise([&] { qn_reader_new_file(&reader, qstr_from_str(path.c_str())); })),
              QN_ENOENT);
    // A directory is not a file the library can open.
    EXPECT_EQ(oserror_errno(catch_raise([&] { qn_reader_new_file(&reader, qstr_from_str("/lib")); })), QN_ENOENT);
    // The lexer over a missing file raises the same and leaves nothing open.
    EXPECT_EQ(oserror_errno(catch_raise([&] { qn_lexer_new_from_file(qstr_from_str(path.c_str())); })),
              QN_ENOENT);
}

TEST_F(FileReaderTest, LexerOverAFileNamesItsSource) {
    std::string body;
    for (int i = 0; i < 40; i++) {
        body += "x" + std::to_string(i) + " = f'{y}'\r\n";
    }
    write_source(body);
    qstr name = qstr_from_str(path.c_str());
    qn_lexer_t *volatile lex = nullptr;
    std::string out;
    ASSERT_EQ(catch_raise([&] {
                  lex = qn_lexer_new_from_file(name);
                  token_dump_lexer(lex, out);
              }),
              QN_NULL_OBJ);
    EXPECT_EQ(lex->source_name, name);
    qn_lexer_free(lex);
    // The same tokens as from memory, with line feeds.
    std::string lf;
    for (int i = 0; i < 40; i++) {
        lf += "x" + std::to_string(i) + " = f'{y}'\n";
    }
    EXPECT_EQ(out, LexerTest::dump(lf));
}

// A source whose flash read fails midway must not look like one that ended there.
TEST_F(FileReaderTest, ReadFailureMidwayRaisesOSError) {
    std::string body;
    for (int i = 0; i < 400; i++) {
        body += "x" + std::to_string(i) + " = 1\n";
    }
    write_source(body);
    filesystem_flush();  // onto flash, where the failure is injected
    qn_reader_t reader;
    ASSERT_EQ(catch_raise([&] { qn_reader_new_file(&reader, qstr_from_str(path.c_str())); }), QN_NULL_OBJ);
    std::string got;
    qn_obj_t exc = catch_raise([&] {
        for (int i = 0; i < 100; i++) {
            got += (char)reader.readbyte(reader.data);
        }
        sim_flash_fail_after(sim_flash_board(), SIM_FLASH_OP_READ, 0);
        for (;;) {
            qn_uint_t b = reader.readbyte(reader.data);
            if (b == QN_READER_EOF) {
                break;
            }
            got += (char)b;
        }
    });
    sim_flash_board()->fail_countdown[SIM_FLASH_OP_READ] = 0;
    EXPECT_EQ(oserror_errno(exc), QN_EIO) << "read " << got.size() << " of " << body.size() << " bytes";
    EXPECT_LT(got.size(), body.size());
    reader.close(reader.data);
}
