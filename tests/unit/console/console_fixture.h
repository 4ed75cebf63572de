// Shared by the console tests: recording stand-ins for the display terminal, web socket and status-bar
// fields (console_channels_stub.cpp), and a fixture over a fresh interpreter with the console device
// muted so that what the console sends is read from the display terminal's record.
#pragma once
#include <string>
#include "platform/sim_clock.h"
#include "py/qnhal.h"
#include "supervisor/shared/serial.h"
#include "unit/kernel/kernel_test_util.h"
#include "unit/object/object_fixture.h"

struct TestChannels {
    bool terminal_started = false;
    std::string terminal;  // everything written to the display terminal
    int terminal_status_clears = 0;
    bool websocket_connected = false;
    std::string websocket;     // everything written to the web socket
    std::string websocket_in;  // bytes the web socket client typed, not read yet
    std::string workflow_field;
    bool workflow_dirty = false;
    std::string run_state_field;
};
extern TestChannels channels;
// Writes channels.run_state_field: the run-state field handed to the status bar.
void channels_run_state_field(void);

// Takes what was written since the last call.
inline std::string take(std::string &record) {
    std::string s;
    s.swap(record);
    return s;
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += (char)b;
    return s;
}

class ConsoleTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        channels = TestChannels();
        qn_hal_set_interrupt_char(-1);
        while (serial_bytes_available() != 0) serial_read();
        boot_output = nullptr;
        console_was_ = serial_console_write_disable(true);
        serial_display_write_disable(false);
    }
    void TearDown() override {
        serial_console_write_disable(console_was_);
        serial_display_write_disable(false);
        qn_hal_set_interrupt_char(-1);
        boot_output = nullptr;
        ObjectTest::TearDown();
    }
    bool console_was_ = false;
};
