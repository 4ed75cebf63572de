// input() and the console streams of sys as a program uses them: typed bytes in, cooked text out,
// the wrong direction refused, polling, and the control keys that end input().
#include <gtest/gtest.h>
#include <string>
#include "py/objmodule.h"
#include "py/stream.h"
#include "repl_fixture.h"
#include "py/sys_stdio.h"

namespace {

class ConsoleStreamsTest : public ReplTest {};

TEST_F(ConsoleStreamsTest, StreamsReadTypedBytesWriteCookedTextAndRefuseTheWrongDirection) {
    console_type("ab\rcd\xc3\xa9!");
    ASSERT_EQ(run("import sys\n"
                  "print(repr(sys.stdin.readline()))\n"  // Enter reads as a line feed
                  "print(repr(sys.stdin.read(3)))\n"     // three characters, one of them two bytes
                  "n = sys.stdout.write('x\\ny\\r\\n')\n"
                  "print(n)\n"
                  "print('to stderr', file=sys.stderr)\n"
                  "print(sys.stdin, sys.stdout, sys.stderr)\n"
                  "for f in (sys.stdin, sys.stdout, sys.stderr):\n"
                  "    try:\n"
                  "        f.write('w') if f is sys.stdin else f.read(1)\n"
                  "    except OSError as e:\n"
                  "        print('refused', e.args[0])\n"
                  "print(sys.stdout.flush(), sys.stdout.close())\n"),
              0);
    EXPECT_EQ(console_take_output(),
              "'ab\\n'\r\n"
              "'cd\xc3\xa9'\r\n"
              "x\r\ny\r\n"
              "5\r\n"
              "to stderr\r\n"
              "<io.TextIOWrapper 0> <io.TextIOWrapper 1> <io.TextIOWrapper 2>\r\n"
              "refused 1\r\nrefused 1\r\nrefused 1\r\n"
              "None None\r\n");
    // What the program did not read is still waiting.
    EXPECT_EQ(serial_bytes_available(), 1u);
}

TEST_F(ConsoleStreamsTest, PollReportsTypedBytesAndNeverWritable) {
    for (const qn_obj_sys_stdio_t *stream : {&qn_sys_stdin_obj, &qn_sys_stdout_obj}) {
        qn_obj_t obj = QN_OBJ_FROM_PTR(stream);
        const qn_stream_p_t *p = qn_get_stream(obj);
        int err = 0;
        EXPECT_EQ(p->ioctl(obj, QN_STREAM_POLL, QN_STREAM_POLL_RD | QN_STREAM_POLL_WR, &err), 0u);
        console_type("k");
        EXPECT_EQ(p->ioctl(obj, QN_STREAM_POLL, QN_STREAM_POLL_RD | QN_STREAM_POLL_WR, &err), (qn_uint_t)QN_STREAM_POLL_RD);
        EXPECT_EQ(p->ioctl(obj, QN_STREAM_POLL, QN_STREAM_POLL_WR, &err), 0u);
        EXPECT_EQ(p->ioctl(obj, QN_STREAM_SEEK, 0, &err), QN_STREAM_ERROR);
        EXPECT_EQ(err, QN_EINVAL);
        serial_read();
    }
}

TEST_F(ConsoleStreamsTest, InputReturnsTheEditedLineOrRaisesForTheControlKeys) {
    const struct {
        const char *typed;
        int code;
        const char *shown;  // the console after the prompt "? "
    } cases[] = {
        {"abc\r", 0, "abc\r\n'abc'\r\n"},
        {"ab\x7f" "c\r", 0, "ab\b\x1b[K" "c\r\n'ac'\r\n"},  // edited with the line editor
        {"\r", 0, "\r\n''\r\n"},
        {"ab\x04" "c\r", 0, "abc\r\n'abc'\r\n"},          // CTRL-D ends input only on an empty line
        {"\x04", 1, "EOFError"},
        {"ab\x03", 130, "KeyboardInterrupt"},
        {"\x03", 130, "KeyboardInterrupt"},
        {"\xff\r", 1, "UnicodeError: invalid UTF-8 data"},
    };
    for (const auto &c : cases) {
        console_reset();
        console_type(c.typed);
        EXPECT_EQ(run("print(repr(input('? ')))\n"), c.code) << c.typed;
        std::string out = console_take_output();
        ASSERT_EQ(out.compare(0, 2, "? "), 0) << out;
        if (c.code == 0) {
            EXPECT_EQ(out.substr(2), c.shown) << c.typed;
        } else {
            EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        }
    }
}

}  // namespace
