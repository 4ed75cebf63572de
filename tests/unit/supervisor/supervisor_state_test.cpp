// The supervisor's long-lived state without a board run: the safe-mode explanation texts, the saved word at
// start-up, and auto-reload's trigger, quiet period and suspensions on the virtual clock.
#include <gtest/gtest.h>
#include <string>
#include "platform/hwinfo.h"
#include "platform/sim_clock.h"
#include "py/qnstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"
#include "unit/object/object_fixture.h"

// The display terminal's record: with the console device muted, it is what the console sends.
static std::string terminal;
bool supervisor_terminal_started(void) { return true; }
size_t supervisor_terminal_write(const char *text, size_t length) {
    terminal.append(text, length);
    return length;
}
void supervisor_terminal_clear_status_bar(void) {}

class SupervisorStateTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The earlier setting is kept so that TearDown puts back whatever was in force, rather
        // than assuming the device was on.
        console_was_ = serial_console_write_disable(true);
        terminal.clear();
    }
    void TearDown() override {
        serial_console_write_disable(console_was_);
        ObjectTest::TearDown();
    }
    bool console_was_ = false;
};

// Both are string literals, so they join the text beside them at compile time. ISSUE has no
// closing line break because the comparison below adds it for every case.
#define CRASH "Korvane core code crashed hard. Whoops!\r\n"
#define ISSUE "\r\nPlease file an issue with your program at https://korvane.example.org/issues."

// The value 200 matches none of the named reasons listed and must still get the crash wording with
// "Unknown reason." instead of an empty explanation.
TEST_F(SupervisorStateTest, SafeModeExplanationPerReason) {
    const struct {
        safe_mode_t reason;
        const char *text;
    } cases[] = {
        {SAFE_MODE_USER, "You pressed the reset button during boot."},
        {SAFE_MODE_NO_KORVY, "KORVY drive could not be found or created."},
        {SAFE_MODE_BROWNOUT, "Power dipped. Make sure you are providing enough power."},
        {SAFE_MODE_PROGRAMMATIC, "The `microcontroller` module was used to boot into safe mode."},
        {SAFE_MODE_WATCHDOG, "Internal watchdog timer expired."},
        {SAFE_MODE_FLASH_WRITE_FAIL, CRASH "Failed to write internal flash." ISSUE},
        {SAFE_MODE_MANUAL, CRASH "Unknown reason." ISSUE},
        {SAFE_MODE_NLR_JUMP_FAIL, CRASH "NLR jump failed. Likely memory corruption." ISSUE},
        {SAFE_MODE_NO_HEAP, CRASH "Unable to allocate to the heap." ISSUE},
        {SAFE_MODE_SAFEMODE_PY_ERROR, CRASH "Unknown reason." ISSUE},
        {SAFE_MODE_SDK_FATAL_ERROR, CRASH "Third-party firmware fatal error." ISSUE},
        {(safe_mode_t)200, CRASH "Unknown reason." ISSUE},
    };
    for (const auto &c : cases) {
        // The write function appends, so without this each case would be compared with the texts
        // of the cases before it as well.
        terminal.clear();
        print_safe_mode_message(c.reason);
        EXPECT_EQ(terminal, std::string("\r\nYou are in safe mode because:\r\n") + c.text +
                                "\r\nPress reset to exit safe mode.\r\n")
            << c.reason;
    }
    terminal.clear();
    print_safe_mode_message(SAFE_MODE_NONE);
    EXPECT_EQ(terminal, "");
}

TEST_F(SupervisorStateTest, SavedReasonIsTakenOnceAtStartUp) {
    // The reason is the second-lowest byte, framed by 0xad at the top and 0xaf at the bottom: 0x09
    // here, 0x00 once taken and 0x0a after the programmatic request below. Clearing it at start-up
    // keeps one crash from causing safe mode again at the following reset.
    port_set_saved_word(0xad0009afu);  // SAFE_MODE_NO_HEAP
    EXPECT_EQ(wait_for_safe_mode_reset(), SAFE_MODE_NO_HEAP);
    EXPECT_EQ(get_safe_mode(), SAFE_MODE_NO_HEAP);
    EXPECT_EQ(port_get_saved_word(), 0xad0000afu);  // consumed, guard kept
    safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    EXPECT_EQ(port_get_saved_word(), 0xad000aafu);
    // After a brown-out, watchdog or debugger start there is no window, and an unguarded word stays as it is.
    for (uint32_t cause : {RESET_BROWNOUT, RESET_WATCHDOG, RESET_DEBUG}) {
        sim_hwinfo_set_reset_cause(cause);
        port_set_saved_word(0x12345678u);
        EXPECT_EQ(wait_for_safe_mode_reset(), SAFE_MODE_NONE) << cause;
        EXPECT_EQ(port_get_saved_word(), 0x12345678u) << cause;
    }
    // Reset cause, saved word and safe mode are global state that outlives the fixture, so they
    // are set back for tests that run later in the process.
    sim_hwinfo_set_reset_cause(RESET_POR);
    port_set_saved_word(0);
    set_safe_mode(SAFE_MODE_NONE);
}

class AutoreloadTest : public SupervisorStateTest {
  protected:
    void SetUp() override {
        SupervisorStateTest::SetUp();
        sim_clock_set_virtual(true);
        // 0xff drops any suspension bit in the low byte left by an earlier test, enabling forgets
        // a pending trigger, and the start-up run reason lets a test see the change to
        // RUN_REASON_AUTO_RELOAD.
        autoreload_resume(0xff);
        autoreload_enable();
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }
    void TearDown() override {
        autoreload_disable();
        autoreload_reset();
        sim_clock_set_virtual(false);
        SupervisorStateTest::TearDown();
    }
    // One kernel tick is 100 us, so 500 ms becomes 5000 ticks.
    static void advance_ms(uint32_t ms) { sim_clock_advance((k_ticks_t)ms * 10); }
    static bool reload_pending_in_vm() {
        return qn_state_ctx.thread.qn_pending_exception == QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_reload_exception);
    }
};

TEST_F(AutoreloadTest, FirstTriggerStopsTheProgramAndTheLastOneStartsTheQuietPeriod) {
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_TRUE(reload_pending_in_vm());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    // Cleared by hand so that the second trigger would show if it raised the exception again.
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
    advance_ms(500);
    autoreload_trigger();  // later triggers only move the time
    EXPECT_FALSE(reload_pending_in_vm());
    // 740 ms after the second trigger is 1240 ms after the first, so a quiet period still measured
    // from the first would already be over. The next 20 ms bring the total to 760.
    advance_ms(740);  // the clock counts in 1/1024 s: a little off 750 either way, whatever its phase
    EXPECT_FALSE(autoreload_ready());
    advance_ms(20);
    EXPECT_TRUE(autoreload_ready());
    autoreload_reset();
    EXPECT_FALSE(autoreload_pending());
    EXPECT_FALSE(autoreload_ready());
}

TEST_F(AutoreloadTest, SuspensionsAndTheSwitchHoldTriggersOff) {
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL | AUTORELOAD_SUSPEND_USB);
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);  // one bit left still suspends
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    // A pending reload does not become ready while suspended.
    autoreload_suspend(AUTORELOAD_SUSPEND_WEB);
    // The quiet period runs on during the suspension: after these 1000 ms the reload is ready as
    // soon as the bit is cleared, with no further advance.
    advance_ms(1000);
    EXPECT_FALSE(autoreload_ready());
    autoreload_resume(AUTORELOAD_SUSPEND_WEB);
    EXPECT_TRUE(autoreload_ready());
    // Enabling forgets a pending trigger; disabled, triggers are ignored.
    autoreload_enable();
    EXPECT_FALSE(autoreload_pending());
    autoreload_disable();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending());
    // The accepted trigger left the reload exception pending, and it could otherwise be raised in
    // whatever runs next on this interpreter state.
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
}
