// Serial lines and encoders below Python: how a receiver decodes a sender with other settings, the
// controllers' FIFOs and overrun behind the driver face, the refused configurations, the broker's choice of
// controller by pins, the world file's uart and encoder parts, and the quadrature decoder.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "platform/errno_codes.h"
#include "platform/kernel.h"
#include "platform/pinctrl.h"
#include "platform/sim_irq.h"
#include "platform/uart.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "shared-module/rotaryio/softencoder.h"
#include "sim/uart.h"
#include "sim/world_file.h"

static const sim_uart_format_t F8N1_9600 = {9600, 8, SIM_UART_PARITY_NONE, 1};

static sim_uart_char_t decode_one(const sim_uart_format_t &tx, uint16_t byte, const sim_uart_format_t &rx,
                                  size_t *count = nullptr) {
    sim_uart_char_t out[4] = {};
    size_t n = sim_uart_decode(&tx, byte, &rx, out, 4);
    if (count != nullptr) {
        *count = n;
    }
    return out[0];
}

TEST(UartLine, MatchingSettingsCarryEveryByte) {
    const sim_uart_format_t formats[] = {
        {9600, 8, SIM_UART_PARITY_NONE, 1}, {115200, 8, SIM_UART_PARITY_EVEN, 1},
        {300, 7, SIM_UART_PARITY_ODD, 2},   {2000000, 5, SIM_UART_PARITY_NONE, 2},
        {19200, 9, SIM_UART_PARITY_EVEN, 1},
    };
    for (const auto &f : formats) {
        for (unsigned byte = 0; byte < (1u << f.data_bits); byte++) {
            size_t n;
            sim_uart_char_t c = decode_one(f, (uint16_t)byte, f, &n);
            ASSERT_EQ(n, 1u);
            ASSERT_EQ(c.data, byte) << f.baud;
            ASSERT_FALSE(c.framing_error || c.parity_error) << f.baud << " " << byte;
            ASSERT_EQ(c.brk, false);
        }
    }
    EXPECT_EQ(sim_uart_frame_ns(&F8N1_9600), 10ull * 1000000000u / 9600);
}

TEST(UartLine, MismatchedSettingsGiveTheErrorsOfARealLine) {
    struct {
        sim_uart_format_t tx, rx;
        uint16_t byte;
        bool framing, parity;
    } cases[] = {
        // Even parity sent, none expected: the parity bit of 0x01 (1) is read as the stop bit: fine.
        {{9600, 8, SIM_UART_PARITY_EVEN, 1}, F8N1_9600, 0x01, false, false},
        // ... but 0x03 sends a parity bit of 0, read as a low stop bit.
        {{9600, 8, SIM_UART_PARITY_EVEN, 1}, F8N1_9600, 0x03, true, false},
        {{9600, 8, SIM_UART_PARITY_EVEN, 1}, {9600, 8, SIM_UART_PARITY_ODD, 1}, 0x41, false, true},
        // A sender at twice the rate: the receiver's stop-bit sample falls after the frame, on the idle line,
        // and 0x00's short frame reads as 0x80-ish garbage rather than 0.
        {{19200, 8, SIM_UART_PARITY_NONE, 1}, F8N1_9600, 0x00, false, false},
        // A sender at half the rate holds each bit two sample periods: 0x00 reads as a break.
        {{4800, 8, SIM_UART_PARITY_NONE, 1}, F8N1_9600, 0x00, true, false},
    };
    for (const auto &c : cases) {
        sim_uart_char_t got = decode_one(c.tx, c.byte, c.rx);
        EXPECT_EQ(got.framing_error, c.framing) << c.tx.baud << " " << c.byte;
        EXPECT_EQ(got.parity_error, c.parity) << c.tx.baud << " " << c.byte;
    }
    sim_uart_char_t brk = decode_one({4800, 8, SIM_UART_PARITY_NONE, 1}, 0x00, F8N1_9600);
    EXPECT_TRUE(brk.brk);
    EXPECT_EQ(brk.data, 0);
    EXPECT_NE(decode_one({19200, 8, SIM_UART_PARITY_NONE, 1}, 0x00, F8N1_9600).data, 0);
    // A much faster receiver synchronises again inside one slow character and finds several.
    size_t n;
    decode_one({1200, 8, SIM_UART_PARITY_NONE, 1}, 0x0f, {115200, 8, SIM_UART_PARITY_NONE, 1}, &n);
    EXPECT_GE(n, 2u);
}

// A peer wired from UART0's TX line (GP0) back to its RX line (GP1), as the world's loopback is.
static sim_uart_peer_t *wire;
static void wire_hears(void *, const sim_uart_format_t *sender, uint16_t byte) { sim_uart_peer_deliver(wire, sender, byte); }

// GP0 and GP1 to UART0 (its TX and RX), or back to no function.
static void route_gp0_gp1(bool to_uart) {
    uint8_t function = to_uart ? RP2_PINCTRL_FUNC_UART : RP2_PINCTRL_FUNC_NULL;
    const pinctrl_soc_pin_t pins[] = {{0, function}, {1, function}};
    ASSERT_EQ(pinctrl_configure_pins(pins, 2), 0);
}

static std::string drain(const struct device *dev) {
    std::string got;
    unsigned char c;
    while (uart_poll_in(dev, &c) == 0) {
        got += (char)c;
    }
    return got;
}

// Waits (up to 5 s of real time, for a loaded machine) until the condition holds.
template <typename Cond>
static bool eventually(Cond cond) {
    for (int i = 0; i < 500; i++) {
        if (cond()) {
            return true;
        }
        k_busy_wait(10000);
    }
    return false;
}

TEST(UartController, LoopbackFifoAndOverrun) {
    const struct device *dev = &uart_devices[0];
    if (wire == nullptr) {
        wire = sim_uart_attach(0, 1, wire_hears, nullptr);
    }
    struct uart_config cfg = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                              UART_CFG_FLOW_CTRL_NONE};
    ASSERT_EQ(uart_configure(dev, &cfg), 0);
    route_gp0_gp1(true);
    drain(dev);
    uart_err_check(dev);
    for (char c : std::string("hello")) {
        uart_poll_out(dev, (unsigned char)c);
    }
    std::string got;
    EXPECT_TRUE(eventually([&] { return (got += drain(dev)).size() >= 5; }));
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(uart_err_check(dev), 0);

    // Nobody reads: the receive FIFO keeps its first 32 characters and reports the loss.
    for (int i = 0; i < SIM_UART_FIFO_DEPTH + 8; i++) {
        uart_poll_out(dev, (unsigned char)('A' + i % 26));
    }
    int errors = 0;
    EXPECT_TRUE(eventually([&] { return (errors = uart_err_check(dev)) != 0; }));
    EXPECT_EQ(errors, UART_ERROR_OVERRUN);
    k_busy_wait(20000);  // the last characters, also lost
    std::string kept = drain(dev);
    EXPECT_EQ(kept.size(), (size_t)SIM_UART_FIFO_DEPTH);
    EXPECT_EQ(kept.substr(0, 3), "ABC");
    uart_err_check(dev);
    EXPECT_EQ(uart_err_check(dev), 0);  // read once, cleared

    // Not routed: what is sent goes nowhere.
    route_gp0_gp1(false);
    uart_poll_out(dev, 'x');
    k_busy_wait(20000);
    EXPECT_EQ(drain(dev), "");
}

TEST(UartController, RefusedConfigurations) {
    const struct device *dev = &uart_devices[1];
    struct uart_config good = {9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                               UART_CFG_FLOW_CTRL_NONE};
    struct {
        uint32_t baud;
        uint8_t parity, stop, bits;
        int expect;
    } cases[] = {
        {0, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, -EINVAL},
        {100, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, -ENOTSUP},
        {20000000, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, -ENOTSUP},
        {9600, UART_CFG_PARITY_MARK, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8, -ENOTSUP},
        {9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1_5, UART_CFG_DATA_BITS_8, -ENOTSUP},
        {9600, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_9, -ENOTSUP},
        {9375000, UART_CFG_PARITY_ODD, UART_CFG_STOP_BITS_2, UART_CFG_DATA_BITS_5, 0},
    };
    ASSERT_EQ(uart_configure(dev, &good), 0);
    for (const auto &c : cases) {
        struct uart_config cfg = {c.baud, c.parity, c.stop, c.bits, UART_CFG_FLOW_CTRL_NONE};
        EXPECT_EQ(uart_configure(dev, &cfg), c.expect) << c.baud;
        if (c.expect != 0) {
            struct uart_config now;
            uart_config_get(dev, &now);
            EXPECT_EQ(now.baudrate, 9600u);  // a refused configuration changes nothing
        }
    }
}

TEST(UartBroker, ControllerChosenByPins) {
    const struct device *dev = nullptr, *other = nullptr;
    const package_pin_t none = IOBROKER_PIN_DISCONNECTED;
    EXPECT_EQ(iobroker_uart_allocate(0, 5, none, none, &dev), -EINVAL);  // UART0's TX with UART1's RX
    EXPECT_EQ(iobroker_uart_allocate(28, none, none, none, &dev), 0);
    EXPECT_EQ(dev, &uart_devices[0]);
    EXPECT_TRUE(iobroker_pin_in_use(28));
    EXPECT_EQ(iobroker_uart_allocate(12, 13, none, none, &other), -ENODEV);  // UART0 is taken
    EXPECT_EQ(iobroker_uart_allocate(4, 5, 7, 6, &other), 0);
    EXPECT_EQ(other, &uart_devices[1]);
    EXPECT_EQ(iobroker_claimed_count(), 5u);
    EXPECT_TRUE(iobroker_release(dev));
    EXPECT_FALSE(iobroker_release(dev));
    EXPECT_TRUE(iobroker_release(other));
    EXPECT_EQ(iobroker_claimed_count(), 0u);
    // A claimed pin refuses the controller and leaves nothing claimed.
    const struct device *port;
    gpio_pin_t line;
    ASSERT_EQ(iobroker_gpio_allocate(1, &port, &line), 0);
    EXPECT_EQ(iobroker_uart_allocate(0, 1, none, none, &dev), -EBUSY);
    EXPECT_FALSE(iobroker_pin_in_use(0));
    iobroker_gpio_release(port, line);
}

static std::string world_error(const char *text) {
    static sim_world_t world;
    char error[256] = "";
    bool ok = sim_world_parse("w.toml", text, strlen(text), &world, error, sizeof error);
    return ok ? "ok" : error;
}

TEST(WorldFile, UartAndEncoderParts) {
    struct {
        const char *text, *error;
    } cases[] = {
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\nrx = \"GP1\"\npeer = \"loopback\"\n", "ok"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP4\"\npeer = \"echo\"\nbaudrate = 19200\nparity = \"odd\"\nstop = 2\n", "ok"},
        {"[[uart]]\nname = \"u\"\nrx = \"GP1\"\npath = \"x.pty\"\n", "ok"},
        {"[[uart]]\nname = \"u\"\npath = \"x.pty\"\n", "w.toml:1: uart 'u' needs a 'tx' or an 'rx' pin"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\n", "w.toml:1: a pty peer needs a 'path'"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\npeer = \"loopback\"\n", "w.toml:1: a loopback needs both 'tx' and 'rx'"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\nrx = \"GP1\"\npeer = \"echo\"\npath = \"p\"\n",
         "w.toml:6: 'path' is only for a pty peer"},
        {"[[uart]]\nname = \"u\"\ntx = \"PCYW43_GPIO_00\"\npeer = \"echo\"\n",
         "w.toml:3: no pin named 'PCYW43_GPIO_00' on this board's GPIO0"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\npeer = \"echo\"\nbaudrate = 0\n",
         "w.toml:5: 'baudrate' must be a whole number from 50 to 10000000"},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\npeer = \"echo\"\nparity = \"mark\"\n",
         "w.toml:5: 'parity' must be \"none\" or \"odd\" or \"even\""},
        {"[[uart]]\nname = \"u\"\ntx = \"GP0\"\npeer = \"echo\"\n[[uart]]\nname = \"v\"\ntx = \"GP0\"\npeer = \"echo\"\n",
         "w.toml:5: uart 'v' shares a line with uart 'u'"},
        {"[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\nturns = [[100, 2], [200, -3]]\nbounce = 3\n", "ok"},
        {"[[encoder]]\nname = \"k\"\na = \"GP10\"\n", "w.toml:1: 'b' is missing"},
        {"[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP10\"\n", "w.toml:4: an encoder's 'a' and 'b' are two pins"},
        {"[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\nturns = [[200, 1], [100, 1]]\n",
         "w.toml:5: turns must be in time order"},
        {"[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\nturns = [[200, 1.5]]\n",
         "w.toml:5: a turn is [at_ms, steps] with steps -100000 to 100000"},
        {"[[uart]]\nname = \"k\"\ntx = \"GP0\"\npeer = \"echo\"\n[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\n",
         "w.toml:6: a part named 'k' exists already"},
        {"[[button]]\nname = \"p\"\npin = \"GP11\"\n[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\n",
         "w.toml:4: encoder 'k' is on the pin of button 'p'"},
        {"[[encoder]]\nname = \"j\"\na = \"GP1\"\nb = \"GP10\"\n[[encoder]]\nname = \"k\"\na = \"GP10\"\nb = \"GP11\"\n",
         "w.toml:5: encoder 'k' is on a pin of encoder 'j'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(world_error(c.text), c.error) << c.text;
    }
}

// Levels A << 1 | B around the cycle; clockwise from the detent (both high, the pull-ups): 3 -> 1 -> 0 -> 2.
static const uint8_t CYCLE[4] = {3, 1, 0, 2};
struct turner {
    softencoder_t e;
    int phase;  // the levels are CYCLE[phase]
};

static qn_int_t turn(turner &t, int quarter_steps) {
    for (int i = 0; i < (quarter_steps < 0 ? -quarter_steps : quarter_steps); i++) {
        t.phase = (t.phase + (quarter_steps > 0 ? 1 : 3)) % 4;
        shared_module_softencoder_state_update(&t.e, CYCLE[t.phase]);
    }
    return t.e.position;
}

static turner at_rest(int8_t divisor) {
    turner t = {};
    t.e.divisor = divisor;
    shared_module_softencoder_state_init(&t.e, CYCLE[0]);
    return t;
}

TEST(Softencoder, DivisorsDirectionsAndPositionWrites) {
    struct {
        int8_t divisor;
        int forward, back;  // quarter steps clockwise, then counter-clockwise
        qn_int_t after_forward, after_back;
    } cases[] = {
        {4, 8, -4, 2, 1}, {2, 8, -4, 4, 2}, {1, 8, -4, 8, 4}, {3, 9, -3, 3, 2}, {127, 200, -10, 1, 1},
        {4, 3, -3, 0, 0},  // short of a detent and back: nothing counted
    };
    for (const auto &c : cases) {
        turner t = at_rest(c.divisor);
        EXPECT_EQ(turn(t, c.forward), c.after_forward) << (int)c.divisor;
        EXPECT_EQ(turn(t, c.back), c.after_back) << (int)c.divisor;
    }
    // A write to position keeps the quarter steps already made.
    turner t = at_rest(4);
    turn(t, 3);
    t.e.position = 10;
    EXPECT_EQ(turn(t, 1), 11);
    // Both lines changing at once is no step at all.
    shared_module_softencoder_state_update(&t.e, 0);
    shared_module_softencoder_state_update(&t.e, 3);
    EXPECT_EQ(t.e.position, 11);
    EXPECT_EQ(t.e.sub_count, 0);
}
