// The console's output and input paths: cooked line ends, fan-out to the channels and its switches,
// boot-output capture with its cap, the receive ring, and the interrupt character from interrupt context.
#include <gtest/gtest.h>
#include <string.h>
#include "console_fixture.h"
#include "platform/sim_irq.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/delay.h"

namespace {

// Runs f in interrupt context on the calling thread.
void in_isr(void (*f)(void *), void *arg = nullptr) { sim_irq_run(f, arg); }

// Hands the whole string over in a single interrupt. in_isr takes a plain function pointer, which
// a capturing lambda cannot become, so the text travels through the void pointer. The copy
// supplies the non-const object this needs and stays alive because the handler finishes before
// in_isr returns.
void type_in_isr(const std::string &s) {
    std::string copy = s;
    in_isr([](void *p) {
        for (char c : *static_cast<std::string *>(p)) serial_receive_byte((uint8_t)c);
    }, &copy);
}

using SerialTest = ConsoleTest;

// The byte before a line feed decides: in "\r\n\n" the first LF already has its CR and passes
// unchanged, while the second gains one. A CR that follows a LF, as in "\n\r", is passed on as it
// is.
TEST_F(SerialTest, CookedOutputTurnsLoneLineFeedsIntoCrLf) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\n\n", "\r\n\r\n"},
        {"\n\r", "\r\n\r"},
        {"no line end", "no line end"},
    };
    for (const Case &c : cases) {
        qn_hal_stdout_tx_strn_cooked(c.in, strlen(c.in));
        EXPECT_EQ(take(channels.terminal), c.out) << c.in;
    }
}

// The console device is the host's standard output, hence the capture. The line feed inside the %s
// argument must be cooked just like the one in the format. The web socket goes with the console
// switch, so it gets the same bytes while the display gets none.
TEST_F(SerialTest, PrintingThroughThePlatformPrinterIsCookedOnTheConsoleDevice) {
    serial_console_write_disable(false);
    serial_display_write_disable(true);
    testing::internal::CaptureStdout();
    qn_printf(&qn_plat_print, "%s|%d\n", "a\nb", 7);
    std::string device = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device, "a\r\nb|7\r\n");
    EXPECT_EQ(take(channels.websocket), "a\r\nb|7\r\n");
    EXPECT_EQ(channels.terminal, "") << "display output was switched off";
}

TEST_F(SerialTest, FanOutFollowsTheSwitches) {
    struct Case {
        bool console_off, display_off;
        const char *device, *websocket, *terminal;
    } cases[] = {
        {false, false, "xy", "xy", "xy"},
        {true, false, "", "", "xy"},
        {false, true, "xy", "xy", ""},
        {true, true, "", "", ""},
    };
    for (const Case &c : cases) {
        serial_console_write_disable(c.console_off);
        serial_display_write_disable(c.display_off);
        testing::internal::CaptureStdout();
        // Length 2 of "xyz" shows that the count and not the terminator bounds the write. The
        // result is 2 in the last row too, where both switches are off and the text reaches no
        // channel.
        EXPECT_EQ(serial_write_substring("xyz", 2), 2u);
        EXPECT_EQ(serial_write_substring("ignored", 0), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.device);
        EXPECT_EQ(take(channels.websocket), c.websocket);
        EXPECT_EQ(take(channels.terminal), c.terminal);
    }
    // The last row left the console off, so the first call reports true. It also switches the
    // console on, which is why the same call then reports false.
    EXPECT_TRUE(serial_console_write_disable(false)) << "returns the previous value";
    EXPECT_FALSE(serial_console_write_disable(false));
}

TEST_F(SerialTest, BootOutputCaptureTakesTheInterpreterOutputButNotRawWrites) {
    vstr_t captured;
    vstr_init(&captured, SERIAL_BOOT_OUTPUT_MAX);
    boot_output = &captured;
    // The 16 bytes passed become 17 in the capture, since it takes the text after cooking. The
    // title sequence sent next through serial_write must leave no trace between the two pieces.
    qn_hal_stdout_tx_strn_cooked("boot.py output:\n", 16);
    serial_write("\x1b]0;title\x1b\\");
    qn_hal_stdout_tx_str("done");
    EXPECT_EQ(std::string(captured.buf, captured.len), "boot.py output:\r\ndone");
    EXPECT_EQ(boot_output, &captured);
}

// The notice is 26 bytes long, so 486 bytes of output remain in front of it. The piece sizes
// approach that limit differently: 7 crosses it inside the 70th piece (483 + 7 = 490), 486 fills
// it exactly and overflows with the second piece, 487 passes it by one byte at once, and 600
// exceeds the whole buffer.
TEST_F(SerialTest, BootOutputPastTheCapEndsInTheNoticeAtExactly512Bytes) {
    const std::string notice = "[truncated due to length]\n";
    for (size_t piece : {1u, 7u, 100u, 486u, 487u, 600u}) {
        vstr_t captured;
        vstr_init(&captured, SERIAL_BOOT_OUTPUT_MAX);
        boot_output = &captured;
        std::string sent;
        // Reaching the cap sets boot_output to null, which ends the loop. One-byte pieces need 487
        // rounds, so the bound of 1000 is met only if capturing fails to stop.
        for (int i = 0; boot_output != nullptr && i < 1000; i++) {
            // The letter changes with each piece, so a lost or repeated piece shows up in the
            // comparison with what was sent.
            std::string chunk(piece, (char)('a' + i % 26));
            qn_hal_stdout_tx_strn(chunk.data(), chunk.size());
            sent += chunk;
        }
        std::string text(captured.buf, captured.len);
        ASSERT_EQ(text.size(), 512u) << piece;
        EXPECT_EQ(text.substr(486), notice) << piece;
        EXPECT_EQ(text.substr(0, 486), sent.substr(0, 486)) << piece;
        qn_hal_stdout_tx_str("later");
        EXPECT_EQ(captured.len, 512u) << "capturing stopped";
    }
    // Exactly 486 bytes must not bring the notice: only output beyond the limit does, and until
    // then the capture stays active.
    vstr_t exact;
    vstr_init(&exact, SERIAL_BOOT_OUTPUT_MAX);
    boot_output = &exact;
    std::string fits(486, 'f');
    qn_hal_stdout_tx_strn(fits.data(), fits.size());
    EXPECT_EQ(exact.len, 486u) << "output up to the limit is kept whole";
    EXPECT_EQ(boot_output, &exact);
}

TEST_F(SerialTest, ReceiveRingKeepsOrderAndDropsWhatDoesNotFit) {
    std::string typed;
    // The pattern repeats every 50 bytes while 40 are surplus, so a ring that overwrote its oldest
    // bytes would give a shifted text and fail the comparison. The bytes to be dropped are the
    // newest ones.
    for (int i = 0; i < SERIAL_RX_RING_SIZE + 40; i++) typed += (char)('A' + i % 50);
    type_in_isr(typed);
    ASSERT_EQ(serial_bytes_available(), (uint32_t)SERIAL_RX_RING_SIZE);
    std::string got;
    while (serial_bytes_available() != 0) got += serial_read();
    EXPECT_EQ(got, typed.substr(0, SERIAL_RX_RING_SIZE));
    EXPECT_EQ((uint8_t)serial_read(), 0xFF) << "nothing waiting";
    type_in_isr("again");
    EXPECT_EQ(serial_bytes_available(), 5u) << "room again once read";
}

// The web socket's byte arrives last but is delivered first, and the available count is the sum of
// both sources, 2 + 1.
TEST_F(SerialTest, WebSocketInputIsReadFirst) {
    type_in_isr("uv");
    channels.websocket_in = "w";
    EXPECT_EQ(serial_bytes_available(), 3u);
    std::string got;
    for (int i = 0; i < 3; i++) got += serial_read();
    EXPECT_EQ(got, "wuv");
}

TEST_F(SerialTest, InterruptCharacterOnlyWhileArmed) {
    type_in_isr(bytes({'a', 3}));
    EXPECT_EQ(serial_bytes_available(), 2u) << "not armed: Ctrl-C is a byte like any other";
    EXPECT_EQ(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_NULL);
    while (serial_bytes_available() != 0) serial_read();

    qn_hal_set_interrupt_char(3);
    // Ctrl-C empties the ring of the three letters before it and sets the pending exception, and
    // "z" then enters the empty ring as usual.
    type_in_isr(bytes({'t', 'y', 'p', 3, 'z'}));
    EXPECT_TRUE(qn_hal_is_interrupted());
    EXPECT_EQ(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_kbd_exception));
    EXPECT_EQ(serial_bytes_available(), 1u) << "what was typed before Ctrl-C is discarded, Ctrl-C not delivered";
    EXPECT_EQ(serial_read(), 'z');
    // The exception was only made pending and nothing here raises it, so it has to be cleared
    // before the interpreter runs on.
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
}

class SerialWakeTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        sim_clock_set_virtual(true);
        // The wake-up is posted first so that the idle call returns at once even when none was
        // left over; on its own the idle call could block here.
        port_wake_main_task();
        port_idle_until_interrupt();  // no wake-up left over from earlier tests
    }
    void TearDown() override {
        sim_clock_set_virtual(false);
        qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
        ConsoleTest::TearDown();
    }
};

TEST_F(SerialWakeTest, CtrlCFromInterruptContextWakesASleepingMainThread) {
    qn_hal_set_interrupt_char(3);
    KThread sleeper([] { qn_hal_delay_ms(60000); });
    // The thread must already be asleep when the byte arrives, otherwise the test would not show
    // that the interrupt wakes it. The 60 s sleep cannot run out by itself while the virtual clock
    // stands still.
    ASSERT_TRUE(sleeper.blocked());
    int64_t start = k_uptime_ticks();
    type_in_isr(bytes({3}));
    EXPECT_TRUE(sleeper.join()) << "the sleep ends without the clock moving";
    EXPECT_EQ(k_uptime_ticks(), start);
    EXPECT_TRUE(qn_hal_is_interrupted());
}

TEST_F(SerialWakeTest, WaitingForInputEndsWithTheByteOrTheInterrupt) {
    // The initial -2 is no byte value, so a reader that never stored its result cannot pass for
    // one that did. It is atomic because the reader thread writes it and the test thread reads it.
    std::atomic<int> got{-2};
    {
        KThread reader([&] { got = qn_hal_stdin_rx_chr(); });
        ASSERT_TRUE(reader.blocked());
        type_in_isr("q");
        EXPECT_TRUE(reader.join());
        EXPECT_EQ(got, 'q');
    }
    qn_hal_set_interrupt_char(3);
    std::atomic<qn_obj_t> raised_obj{QN_OBJ_NULL};
    // The exception is raised on the reader thread, so it is caught there and its object handed
    // back for checking. Raising it also takes it out of the pending slot, as the last check
    // shows.
    KThread reader([&] { raised_obj = catch_raise([&] { got = qn_hal_stdin_rx_chr(); }); });
    ASSERT_TRUE(reader.blocked());
    int64_t start = k_uptime_ticks();
    type_in_isr(bytes({3}));
    EXPECT_TRUE(reader.join());
    EXPECT_EQ(k_uptime_ticks(), start);
    EXPECT_EQ(raised(raised_obj), "KeyboardInterrupt: ");
    EXPECT_FALSE(qn_hal_is_interrupted()) << "the pending exception was taken and raised";
}

}  // namespace
