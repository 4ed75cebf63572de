// Message texts: every record of the build expands to its source text byte for byte, and the errno
// texts fall back to names when the caller's buffer is small.
#include "py/errno_text.h"
#include "genhdr/compressed_texts.h"
#include "text_fixture.h"

TEST(Translate, EveryMessageRoundTrips) {
    ASSERT_GT(qn_rom_texts_count, 10u);
    bool saw_empty = false;
    for (size_t i = 0; i < qn_rom_texts_count; i++) {
        const qn_rom_text_entry_t &e = qn_rom_texts[i];
        ASSERT_EQ(decompress_length(e.handle), e.len + 1u) << e.text;
        char buf[QN_ROM_TEXT_MAX_BUF + 8];
        memset(buf, 0x7f, sizeof(buf));
        EXPECT_EQ(decompress(e.handle, buf), buf);
        EXPECT_EQ(std::string(buf, e.len), std::string(e.text, e.len));
        EXPECT_EQ(buf[e.len], '\0') << e.text;
        EXPECT_EQ(buf[e.len + 1], 0x7f) << "wrote past the NUL: " << e.text;
        saw_empty |= e.len == 0;
    }
    EXPECT_TRUE(saw_empty);
}

TEST(Translate, HandlesAreCompileTimeConstants) {
    static constexpr qn_rom_error_text_t table[] = {QN_ERROR_TEXT("File exists"),
                                                    QN_COMPRESSED_ROM_TEXT("File " "exists")};
    static_assert(table[0] == table[1]);
    char buf[QN_ROM_TEXT_MAX_BUF];
    EXPECT_STREQ(decompress(table[0], buf), "File exists");
    EXPECT_STREQ(decompress(QN_ERROR_TEXT(""), buf), "");
}

TEST(ErrnoText, MessagesThenNamesThenNothing) {
    char buf[64];
    EXPECT_STREQ(qn_common_errno_to_str(2, buf, sizeof(buf)), "No such file/directory");
    EXPECT_STREQ(qn_common_errno_to_str(30, buf, sizeof(buf)), "Read-only filesystem");
    EXPECT_STREQ(qn_common_errno_to_str(2, buf, 22), "ENOENT");  // one byte short of the text and its NUL
    EXPECT_STREQ(qn_common_errno_to_str(2, buf, 23), "No such file/directory");
    EXPECT_STREQ(qn_common_errno_to_str(9, buf, sizeof(buf)), "EBADF");
    EXPECT_STREQ(qn_common_errno_to_str(128, nullptr, 0), "ENOTCONN");
    EXPECT_EQ(qn_common_errno_to_str(32, buf, sizeof(buf)), nullptr);
    EXPECT_EQ(qn_common_errno_to_str(-2, buf, sizeof(buf)), nullptr);
}
