// What each prompt hands back to the run loop for the keys and exits that end it, and which prompt it
// selects for the next phase.
#include <gtest/gtest.h>
#include <string>
#include "repl_fixture.h"

namespace {

class PromptResultsTest : public ReplTest {};

TEST_F(PromptResultsTest, EachEndingGivesItsCodeAndPrompt) {
    const struct {
        pyexec_mode_kind_t prompt;
        const char *typed;
        int code;
        pyexec_mode_kind_t next;
        const char *output_ends;
    } cases[] = {
        {PYEXEC_MODE_FRIENDLY_REPL, "\x04", PYEXEC_FORCED_EXIT, PYEXEC_MODE_FRIENDLY_REPL, ">>> \r\n"},
        {PYEXEC_MODE_FRIENDLY_REPL, "import sys\rsys.exit(3)\r", 0x103, PYEXEC_MODE_FRIENDLY_REPL, "sys.exit(3)\r\n"},
        {PYEXEC_MODE_FRIENDLY_REPL, "raise SystemExit('x')\r", 0x101, PYEXEC_MODE_FRIENDLY_REPL, "\r\nx\r\n"},
        {PYEXEC_MODE_FRIENDLY_REPL, "\x01", 0, PYEXEC_MODE_RAW_REPL, ">>> \r\n"},
        // Paste mode runs the text as a file, so SystemExit inside it ends the prompt too.
        {PYEXEC_MODE_FRIENDLY_REPL, "\x05" "import sys\rsys.exit(7)\x04", 0x107, PYEXEC_MODE_FRIENDLY_REPL,
         "=== sys.exit(7)\r\n"},
        {PYEXEC_MODE_RAW_REPL, "\x02", 0, PYEXEC_MODE_FRIENDLY_REPL, ">\r\n"},
        {PYEXEC_MODE_RAW_REPL, "\x04", PYEXEC_FORCED_EXIT, PYEXEC_MODE_RAW_REPL, ">OK\r\n"},
        {PYEXEC_MODE_RAW_REPL, "import sys\nsys.exit(5)\x04", 0x105, PYEXEC_MODE_RAW_REPL, ">OK\x04\x04"},
        {PYEXEC_MODE_RAW_REPL, "\x05" "A" "\x01" "import sys\nsys.exit(6)\x04", 0x106, PYEXEC_MODE_RAW_REPL,
         "\x01\x04\x04\x04"},  // the grant, the end of input, the two frames
    };
    for (const auto &c : cases) {
        console_reset();
        console_type(c.typed);
        pyexec_mode_kind = c.prompt;
        int code = c.prompt == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl();
        std::string out = console_take_output();
        std::string end = c.output_ends;
        EXPECT_EQ(code, c.code) << c.typed;
        EXPECT_EQ(pyexec_mode_kind, c.next) << c.typed;
        EXPECT_TRUE(out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0)
            << c.typed << " gave " << testing::PrintToString(out);
    }
}

}  // namespace
