// Text sent to the prompts that the heap cannot hold: the raw prompt, paste mode and raw paste report
// MemoryError, drop the rest of that text up to its end mark, and keep serving the next program.
#include <gtest/gtest.h>
#include <string>
#include "repl_fixture.h"

using namespace std::string_literals;

namespace {

// Far more than the test heap (64 KiB, growing by areas of at most that size) can hold in one piece.
const size_t HUGE_TEXT = 256 * 1024;

class PromptMemoryTest : public ReplTest {};

// The text between the first two end-of-transmission bytes after `from`, and where it ends.
std::string framed(const std::string &out, size_t from, size_t *end) {
    size_t a = out.find('\x04', from);
    size_t b = a == std::string::npos ? a : out.find('\x04', a + 1);
    if (b == std::string::npos) {
        *end = std::string::npos;
        return "";
    }
    *end = b + 1;
    return out.substr(a + 1, b - a - 1);
}

TEST_F(PromptMemoryTest, RawPromptReportsTheDroppedProgramInItsFrameAndRunsTheNext) {
    console_type(std::string(HUGE_TEXT, 'x') + "\x04" + "print(1)\x04" + "\x02");
    EXPECT_EQ(pyexec_raw_repl(), 0);
    std::string out = console_take_output();
    const std::string head = "raw REPL; CTRL-B to exit\r\n>OK";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    size_t end;
    std::string error = framed(out, head.size(), &end);
    EXPECT_NE(error.find("MemoryError"), std::string::npos) << out;
    EXPECT_EQ(out.substr(end), ">OK1\r\n\x04\x04>\r\n") << "the next program runs as usual";
}

TEST_F(PromptMemoryTest, RawPromptCtrlCAfterADroppedProgramStartsAfresh) {
    console_type(std::string(HUGE_TEXT, 'x') + "\x03" + "print(2)\x04" + "\x02");
    EXPECT_EQ(pyexec_raw_repl(), 0);
    EXPECT_EQ(console_take_output(), "raw REPL; CTRL-B to exit\r\n>OK2\r\n\x04\x04>\r\n");
}

TEST_F(PromptMemoryTest, PasteModeReadsTheWholePasteThenReportsIt) {
    // The tail of the paste must not be taken as typed lines once the text is dropped.
    console_type("\x05" + std::string(HUGE_TEXT / 2, 'y') + "\rundefined_name\r" + std::string(HUGE_TEXT / 2, 'y') +
                 "\x04" + "print(3)\r" + "\x04");
    EXPECT_EQ(pyexec_friendly_repl(), PYEXEC_FORCED_EXIT);
    std::string out = console_take_output();
    size_t report = out.find("MemoryError");
    ASSERT_NE(report, std::string::npos) << out.substr(out.size() - 400);
    EXPECT_EQ(out.find("NameError"), std::string::npos);
    std::string after = out.substr(out.find('\n', report) + 1);
    EXPECT_EQ(after, ">>> print(3)\r\n3\r\n>>> \r\n");
}

TEST_F(PromptMemoryTest, RawPasteOfAProgramTooBigToCompileEndsTheTransfer) {
    // One string literal the lexer cannot hold; the host is told to stop with 0x04 while it still sends.
    std::string program = "s = '" + std::string(HUGE_TEXT, 'z') + "'\n";
    console_type("\x05" "A" "\x01" + program + "\x04" + "print(4)\x04" + "\x02");
    EXPECT_EQ(pyexec_raw_repl(), 0);
    std::string out = console_take_output();
    const std::string head = "raw REPL; CTRL-B to exit\r\n>R\x01\x80\x00\x01"s;
    ASSERT_EQ(out.compare(0, head.size(), head), 0);
    size_t stop = out.find('\x04', head.size());
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(out.substr(head.size(), stop - head.size()).find_first_not_of('\x01'), std::string::npos)
        << "only window grants before the stop";
    size_t end;
    std::string error = framed(out, stop + 1, &end);
    // The stop, then the empty output frame and the error frame.
    EXPECT_EQ(out[stop + 1], '\x04');
    EXPECT_NE(error.find("MemoryError"), std::string::npos) << out.substr(stop);
    EXPECT_EQ(out.substr(end), ">OK4\r\n\x04\x04>\r\n");
}

}  // namespace
