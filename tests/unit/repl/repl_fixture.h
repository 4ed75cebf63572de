// Shared by the prompt tests: a fresh interpreter whose console reads from a script of typed bytes and
// records what is sent to the user (console_io_stub.cpp), and a helper that runs Python text in __main__.
#pragma once
#include <string>
#include "py/parse.h"
#include "py/qnhal.h"
#include "py/vstr.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/serial.h"
#include "unit/object/object_fixture.h"

// Bytes the user will type, read one by one; running dry while the board waits for more fails the test.
void console_type(const std::string &bytes);
// Everything sent to the console since the last call.
std::string console_take_output();
void console_reset();

class ReplTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        console_reset();
        qn_hal_set_interrupt_char(-1);
        console_was_ = serial_console_write_disable(true);  // the console device stays quiet
        serial_display_write_disable(false);
    }
    void TearDown() override {
        serial_console_write_disable(console_was_);
        qn_hal_set_interrupt_char(-1);
        pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
        ObjectTest::TearDown();
    }
    // Runs text as a program in __main__; returns the code runner's result.
    int run(const std::string &text) {
        vstr_t source;
        vstr_init(&source, text.size() + 1);
        vstr_add_strn(&source, text.data(), text.size());
        int ret = parse_compile_execute(&source, QN_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_VSTR, nullptr);
        vstr_clear(&source);
        return ret;
    }
    bool console_was_ = false;
};
