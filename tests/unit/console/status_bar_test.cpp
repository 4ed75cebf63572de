// The status bar's bytes exactly, its suspension and scheduling, and the console and display settings
// with their Python properties.
#include <gtest/gtest.h>
#include "console_fixture.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/StatusBar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/status_bar.h"

namespace {

// The tests change the bar through its C functions or its Python attributes, then compare the
// bytes that reach captured stdout, the display terminal's record and the web socket's record.
// Direct updates and clears write at once, while requested or postponed ones need
// background_callback_run_all() before anything can be checked. take() empties a record, so each
// comparison covers only what was written since the previous one.
const std::string kClear = "\x1b]0;\x1b\\";

// The workflow field follows the leading character with no space, while the later fields are set
// off by " | ": bar("w", "REPL") holds "w | REPL | 11.0.0-alpha.1" after that character. The
// version is spelled out, so it must change together with the one the bar prints.
std::string bar(const std::string &workflow, const std::string &run_state) {
    return "\x1b]0;\xf0\x9f\x90\x8d" + workflow + " | " + run_state + " | 11.0.0-alpha.1\x1b\\";
}

class StatusBarTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // The console channel under test is the web socket (the console device is muted by the fixture).
        serial_console_write_disable(false);
        serial_console_write_disable(true);
        // The fields are filled before the bar is started, because drawing reads them.
        channels.websocket_connected = true;
        channels.workflow_field = "192.168.4.20:8080";
        channels.run_state_field = "code.py";
        supervisor_status_bar_resume();
        supervisor_status_bar_init(channels_run_state_field);
        // Runs any update still queued from the setup, so that its output is thrown away below and
        // not counted in the test.
        background_callback_run_all();
        take(channels.terminal);
        take(channels.websocket);
        // Drawing sets this flag, so it is reset by hand. The display test depends on starting
        // with no bar drawn.
        shared_module_supervisor_status_bar_obj.updated = false;
    }
    // Resuming first covers a test that stopped while the bar was suspended. The queue is then
    // emptied so no update is left for the next test.
    void TearDown() override {
        supervisor_status_bar_resume();
        supervisor_status_bar_init(channels_run_state_field);
        background_callback_run_all();
        ConsoleTest::TearDown();
    }
    // The fixture keeps the console device muted; the bar restores whatever it found.
    void console_on() { serial_console_write_disable(false); }
};

TEST_F(StatusBarTest, UpdateWritesTheTitleSequenceToEveryChannel) {
    console_on();
    testing::internal::CaptureStdout();
    supervisor_status_bar_update();
    std::string device = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device, bar("192.168.4.20:8080", "code.py"));
    EXPECT_EQ(take(channels.websocket), device);
    EXPECT_EQ(take(channels.terminal), device);
    EXPECT_TRUE(shared_module_supervisor_status_bar_obj.updated);
    // The call returns the previous setting, so false means the console was still enabled after
    // the update. It also mutes the console again.
    EXPECT_FALSE(serial_console_write_disable(true)) << "the switches are restored";
}

TEST_F(StatusBarTest, SuspendedBarWritesNothingAndDrawsOnceWhenResumed) {
    console_on();
    supervisor_status_bar_suspend();
    testing::internal::CaptureStdout();
    supervisor_status_bar_update();
    supervisor_status_bar_clear();
    background_callback_run_all();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(take(channels.terminal), "");
    EXPECT_FALSE(shared_module_supervisor_status_bar_obj.updated);
    serial_console_write_disable(true);

    supervisor_status_bar_resume();
    background_callback_run_all();
    EXPECT_EQ(take(channels.terminal), bar("192.168.4.20:8080", "code.py")) << "the update asked for while suspended";
    // The postponed update is used up by the first run, so a second run draws nothing.
    background_callback_run_all();
    EXPECT_EQ(take(channels.terminal), "");
}

TEST_F(StatusBarTest, ClearWritesAnEmptyTitle) {
    supervisor_status_bar_clear();
    EXPECT_EQ(take(channels.terminal), kClear);
}

TEST_F(StatusBarTest, RequestedUpdatesRunWhenForcedOrWhenTheWorkflowChanged) {
    supervisor_status_bar_request_update(false);
    background_callback_run_all();
    EXPECT_EQ(take(channels.terminal), "") << "nothing changed";
    channels.workflow_dirty = true;
    supervisor_status_bar_request_update(false);
    background_callback_run_all();
    EXPECT_EQ(take(channels.terminal), bar("192.168.4.20:8080", "code.py"));
    // The stub never resets this flag itself. With it cleared, only the force argument can account
    // for the next bar.
    channels.workflow_dirty = false;
    channels.run_state_field = "REPL";
    supervisor_status_bar_request_update(true);
    background_callback_run_all();
    EXPECT_EQ(take(channels.terminal), bar("192.168.4.20:8080", "REPL"));
}

TEST_F(StatusBarTest, ConsoleOffClearsTheTitleOnceThenTheBarReachesOnlyTheDisplay) {
    console_on();
    supervisor_status_bar_update();
    take(channels.terminal);
    take(channels.websocket);
    testing::internal::CaptureStdout();
    // The empty title has to go out before the console is switched off, or the old title would
    // stay on the device and web socket.
    shared_module_supervisor_status_bar_set_console(&shared_module_supervisor_status_bar_obj, false);
    supervisor_status_bar_update();
    shared_module_supervisor_status_bar_set_console(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kClear);
    EXPECT_EQ(take(channels.websocket), kClear);
    const std::string b = bar("192.168.4.20:8080", "code.py");
    // One bar comes from switching the console off and one from the explicit update. The repeated
    // call adds neither a bar nor a second clear.
    EXPECT_EQ(take(channels.terminal), b + b) << "the display keeps its bar; setting the same value does nothing";
}

TEST_F(StatusBarTest, DisplayOffBlanksTheStatusLineAndKeepsTheBarOffTheDisplay) {
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(channels.terminal_status_clears, 0) << "no bar drawn yet: nothing to blank";
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, true);
    // Blanking happens on a change in either direction once a bar has been drawn, so switching on
    // counts too. The repeated false below leaves the count at 2.
    EXPECT_EQ(channels.terminal_status_clears, 1);
    take(channels.terminal);
    console_on();
    testing::internal::CaptureStdout();
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(channels.terminal_status_clears, 2);
    supervisor_status_bar_update();
    // The first bar comes from the switch to false, the second from the explicit update.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bar("192.168.4.20:8080", "code.py") + bar("192.168.4.20:8080", "code.py"));
    EXPECT_EQ(take(channels.terminal), "");
}

TEST_F(StatusBarTest, PythonPropertiesReadAndWriteTheSettings) {
    qn_obj_t sb = QN_OBJ_FROM_PTR(&shared_module_supervisor_status_bar_obj);
    // An empty expected text means no exception. If the load does raise, v stays QN_OBJ_NULL and
    // the caller's comparison fails as well.
    auto load = [&](qstr attr) {
        qn_obj_t v = QN_OBJ_NULL;
        EXPECT_RAISES("", v = qn_load_attr(sb, attr));
        return v;
    };
    EXPECT_EQ(qn_obj_get_type(sb), &supervisor_status_bar_type);
    EXPECT_EQ(load(QN_QSTR_console), qn_const_true);
    EXPECT_RAISES("", qn_store_attr(sb, QN_QSTR_console, qn_const_false));
    EXPECT_EQ(load(QN_QSTR_console), qn_const_false);
    EXPECT_FALSE(shared_module_supervisor_status_bar_obj.console);
    // A plain integer is accepted and taken by its truth value: 0 reads back as False.
    EXPECT_RAISES("", qn_store_attr(sb, QN_QSTR_display, I(0)));
    EXPECT_EQ(load(QN_QSTR_display), qn_const_false);
    EXPECT_RAISES("AttributeError: can't set attribute 'updated'", qn_store_attr(sb, qstr_from_str("updated"), qn_const_true));
}

}  // namespace
