// The GPIO lines from the driver's face down to the electrical model: levels from drivers and pulls,
// open drain against an outside driver, contention, edge callbacks in interrupt context, refused
// configurations; the pin broker's claims; the world file's reader.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "platform/errno_codes.h"
#include "platform/gpio.h"
#include "platform/kernel.h"
#include "platform/sim_irq.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "sim/gpio.h"
#include "sim/world_file.h"

// Exercises simulated lines from two sides: the driver calls that configure, set and read a pin,
// and sim_gpio_external_drive, which plays whatever is wired to it. Both sides act on state shared
// by the whole process, so a test that attaches an outside driver detaches it and disconnects its
// line before ending. Edge callbacks arrive through the simulated interrupts, so their effects are
// read only after sim_irq_wait_idle. The broker test turns package pin numbers into port and line
// pairs and gives every claim back. The world-file tests only parse text in memory and touch no
// line.
static const struct device *soc = &gpio_devices[DT_GPIO_GPIO0];
static const struct device *wifi = &gpio_devices[DT_GPIO_CYW43_GPIO];

// All rows reuse one line, so each must set the outside drive, the flags and, where given, the
// output value anew. The expected value is the logical one gpio_pin_get returns: the active-low
// row writes 1 and reads 1, which says nothing of the electrical level.
TEST(GpioLines, LevelFromDriversAndPulls) {
    const gpio_pin_t line = 3;
    struct {
        gpio_flags_t flags;
        int written;          // -1: nothing written
        sim_drive_t outside;  // what a part of the world does
        int expect;
    } cases[] = {
        {GPIO_INPUT, -1, SIM_DRIVE_NONE, 0},                  // floating reads low
        {GPIO_INPUT | GPIO_PULL_UP, -1, SIM_DRIVE_NONE, 1},
        {GPIO_INPUT | GPIO_PULL_UP, -1, SIM_DRIVE_LOW, 0},    // a button to ground beats the pull-up
        {GPIO_INPUT | GPIO_PULL_DOWN, -1, SIM_DRIVE_HIGH, 1},
        {GPIO_OUTPUT, 1, SIM_DRIVE_NONE, 1},
        {GPIO_OUTPUT | GPIO_OPEN_DRAIN, 1, SIM_DRIVE_NONE, 0},  // released open drain floats
        {GPIO_OUTPUT | GPIO_OPEN_DRAIN | GPIO_PULL_UP, 1, SIM_DRIVE_NONE, 1},
        {GPIO_OUTPUT | GPIO_OPEN_DRAIN | GPIO_PULL_UP, 1, SIM_DRIVE_LOW, 0},  // another device holds it low
        {GPIO_OUTPUT | GPIO_ACTIVE_LOW, 1, SIM_DRIVE_NONE, 1},  // logical level round-trips
    };
    for (const auto &c : cases) {
        // The outside drive changes before the configuration, so a row's new flags never meet the
        // drive left by the row before: the plain active-low output follows a row that held the
        // line low.
        sim_gpio_external_drive(DT_GPIO_GPIO0, line, c.outside);
        ASSERT_EQ(gpio_pin_configure(soc, line, c.flags), 0);
        if (c.written >= 0) {
            gpio_pin_set(soc, line, c.written);
        }
        EXPECT_EQ(gpio_pin_get(soc, line), c.expect) << "flags " << std::hex << c.flags << " outside " << c.outside;
    }
    sim_gpio_external_drive(DT_GPIO_GPIO0, line, SIM_DRIVE_NONE);
    gpio_pin_configure(soc, line, GPIO_DISCONNECTED);
}

// The counter is compared with its value at the start because it is not reset here, and EXPECT_GT
// leaves open by how much one conflict raises it. The output is already at 1 when the outside
// driver pulls low, so the two disagree from that call on.
TEST(GpioLines, DrivingAgainstAnOutsideDriverIsCountedAsContention) {
    unsigned before = sim_gpio_contentions();
    gpio_pin_configure(soc, 4, GPIO_OUTPUT);
    gpio_pin_set(soc, 4, 1);
    sim_gpio_external_drive(DT_GPIO_GPIO0, 4, SIM_DRIVE_LOW);
    EXPECT_GT(sim_gpio_contentions(), before);
    sim_gpio_external_drive(DT_GPIO_GPIO0, 4, SIM_DRIVE_NONE);
    gpio_pin_configure(soc, 4, GPIO_DISCONNECTED);
}

static volatile int edges_seen;
// Latches to false on the first call outside interrupt context and is never set back. It also
// stays true if no callback runs at all, so it proves something only together with the count in
// edges_seen.
static volatile bool in_isr_each_time = true;
// Counts calls, not pins. The callback is registered for a single line, so one call stands for one
// edge.
static void on_edge(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins) {
    edges_seen = edges_seen + 1;
    in_isr_each_time = in_isr_each_time && k_is_in_isr();
}

TEST(GpioLines, EdgeCallbacksRunInInterruptContextForTheConfiguredEdgesOnly) {
    const gpio_pin_t line = 6;
    // Static, so the structure outlives the test body: a failed ASSERT returns early, before
    // gpio_remove_callback, and would leave the port with a registered callback.
    static struct gpio_callback cb;
    gpio_init_callback(&cb, on_edge, BIT(line));
    // The pull-up sets the idle level to 1, which makes driving low a falling edge and letting go
    // a rising one.
    ASSERT_EQ(gpio_pin_configure(soc, line, GPIO_INPUT | GPIO_PULL_UP), 0);
    ASSERT_EQ(gpio_add_callback(soc, &cb), 0);
    ASSERT_EQ(gpio_pin_interrupt_configure(soc, line, GPIO_INT_EDGE_FALLING), 0);
    edges_seen = 0;
    for (int i = 0; i < 3; i++) {  // three presses: three falling edges, the rising ones ignored
        sim_gpio_external_drive(DT_GPIO_GPIO0, line, SIM_DRIVE_LOW);
        sim_gpio_external_drive(DT_GPIO_GPIO0, line, SIM_DRIVE_NONE);
    }
    ASSERT_TRUE(sim_irq_wait_idle(5000));
    EXPECT_EQ(edges_seen, 3);
    EXPECT_TRUE(in_isr_each_time);
    // The line rests high again and the count is not reset, so one press now adds a falling and a
    // rising edge: 3 + 2 = 5.
    gpio_pin_interrupt_configure(soc, line, GPIO_INT_EDGE_BOTH);
    sim_gpio_external_drive(DT_GPIO_GPIO0, line, SIM_DRIVE_LOW);
    sim_gpio_external_drive(DT_GPIO_GPIO0, line, SIM_DRIVE_NONE);
    ASSERT_TRUE(sim_irq_wait_idle(5000));
    EXPECT_EQ(edges_seen, 5);
    EXPECT_EQ(gpio_remove_callback(soc, &cb), 0);
    // The callback is no longer registered, so removing it a second time is an error rather than a
    // silent success.
    EXPECT_EQ(gpio_remove_callback(soc, &cb), -EINVAL);
    gpio_pin_configure(soc, line, GPIO_DISCONNECTED);
}

TEST(GpioLines, RefusedConfigurations) {
    EXPECT_EQ(gpio_pin_configure(soc, 30, GPIO_INPUT), -EINVAL);  // the SoC has 30 lines
    EXPECT_EQ(gpio_pin_configure(soc, 1, GPIO_INPUT | GPIO_PULL_UP | GPIO_PULL_DOWN), -EINVAL);
    EXPECT_EQ(gpio_pin_configure(wifi, 0, GPIO_INPUT | GPIO_PULL_UP), -ENOTSUP);
    EXPECT_EQ(gpio_pin_configure(wifi, 0, GPIO_OUTPUT | GPIO_OPEN_DRAIN), -ENOTSUP);
    EXPECT_EQ(gpio_pin_configure(wifi, 0, GPIO_OUTPUT), 0);
    EXPECT_EQ(gpio_pin_configure(wifi, 3, GPIO_OUTPUT), -EINVAL);
}

TEST(PinBroker, ClaimsReleasesAndTheFullRegistry) {
    const struct device *port;
    gpio_pin_t line;
    EXPECT_EQ(iobroker_gpio_allocate(IOBROKER_PIN_DISCONNECTED, &port, &line), -EINVAL);
    EXPECT_EQ(iobroker_gpio_allocate(40, &port, &line), -EINVAL);  // no controller owns 32..63
    ASSERT_EQ(iobroker_gpio_allocate(4 * 32 + 2, &port, &line), 0);  // the Wi-Fi chip's line 2
    EXPECT_EQ(port, wifi);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(iobroker_gpio_allocate(4 * 32 + 2, &port, &line), -EBUSY);
    EXPECT_TRUE(iobroker_gpio_release(wifi, 2));
    EXPECT_FALSE(iobroker_gpio_release(wifi, 2));
    for (unsigned pin = 0; pin < IOBROKER_MAX_CLAIMS; pin++) {
        package_pin_t number = pin < 30 ? pin : 4 * 32 + (pin - 30);
        ASSERT_EQ(iobroker_gpio_allocate(number, &port, &line), 0) << pin;
    }
    // With the registry full the answer is -ENOMEM, distinct from the -EBUSY of a pin already
    // claimed.
    EXPECT_EQ(iobroker_gpio_allocate(4 * 32 + 2, &port, &line), -ENOMEM);
    EXPECT_EQ(iobroker_claimed_count(), (size_t)IOBROKER_MAX_CLAIMS);
    for (unsigned pin = 0; pin < IOBROKER_MAX_CLAIMS; pin++) {
        package_pin_t number = pin < 30 ? pin : 4 * 32 + (pin - 30);
        // Release wants a port and line, and the split works them out for a pin that is already
        // claimed, where another allocate would be refused.
        ASSERT_EQ(iobroker_gpio_split(number, &port, &line), 0);
        EXPECT_TRUE(iobroker_gpio_release(port, line));
    }
    EXPECT_EQ(iobroker_claimed_count(), 0u);
}

// Returns the parser's message, or an empty string when the text parses, so a row that is wrongly
// accepted fails the comparison. The message is copied into the returned string before the local
// buffer goes away.
static std::string world_error(const char *text) {
    static sim_world_t world;
    char error[256] = "";
    return sim_world_parse("w.toml", text, strlen(text), &world, error, sizeof error) ? "" : error;
}

TEST(WorldFile, ReadsPartsAndPinNames) {
    static sim_world_t world;
    const char *text =
        "record = \"leds.txt\"\n"
        "[[led]]\nname = \"red\"\npin = \"A0\"\nlit = \"low\"\n"
        "[[led]]\nname = \"onboard\"\npin = \"PCYW43_GPIO_00\"\n"
        "[[button]]\nname = \"a\"\npin = \"PGPIO0_14\"\npull = \"up\"\npresses = [[100, 50], [150, 0]]\n";
    char error[256] = "";
    ASSERT_TRUE(sim_world_parse("w.toml", text, strlen(text), &world, error, sizeof error)) << error;
    EXPECT_STREQ(world.record_path, "leds.txt");
    ASSERT_EQ(world.n_leds, 2u);
    EXPECT_EQ(world.leds[0].pin.controller, DT_GPIO_GPIO0);
    EXPECT_EQ(world.leds[0].pin.line, 26);
    EXPECT_FALSE(world.leds[0].lit_when_high);
    EXPECT_EQ(world.leds[1].pin.controller, DT_GPIO_CYW43_GPIO);
    ASSERT_EQ(world.n_buttons, 1u);
    EXPECT_EQ(world.buttons[0].pin.line, 14);
    EXPECT_EQ(world.buttons[0].pull, SIM_PULL_UP);
    EXPECT_EQ(world.buttons[0].n_presses, 2u);
    // The first press lasts from 100 to 100 + 50 = 150 ms, so a press starting at exactly 150
    // touches it without overlapping.
    EXPECT_EQ(world.buttons[0].presses[1].at_ms, 150u);
}

TEST(WorldFile, ErrorsNameTheLineAndTheReason) {
    struct {
        const char *text, *error;
    } cases[] = {
        {"[[led]]\nname = \"x\"\npin = \"GP29\"\n", "w.toml:3: no pin named 'GP29' on this board"},
        {"[[led]]\nname = \"x\"\n", "w.toml:1: 'pin' is missing"},
        {"[[led]]\nname = \"x\"\npin = 15\n", "w.toml:3: 'pin' must be a string"},
        {"[[led]]\nname = \"x\"\npin = \"GP1\"\nlit = \"on\"\n", "w.toml:4: 'lit' must be \"high\" or \"low\""},
        {"[[led]]\nname = \"x\"\npin = \"GP1\"\ncolour = \"red\"\n", "w.toml:4: unknown key 'colour'"},
        {"[[i2c]]\naddress = 0x40\n", "w.toml:1: unknown key 'i2c'"},
        {"led = 3\n", "w.toml:1: 'led' must be an array of tables ([[led]])"},
        {"[[led]]\nname = \"x\"\npin = \"GP1\"\n[[button]]\nname = \"x\"\npin = \"GP2\"\n",
         "w.toml:5: a part named 'x' exists already"},
        {"[[button]]\nname = \"a\"\npin = \"GP2\"\n[[button]]\nname = \"b\"\npin = \"GP2\"\n",
         "w.toml:6: button 'b' is on the pin of button 'a'"},
        {"[[button]]\nname = \"a\"\npin = \"GP2\"\npresses = [[100, 50], [120, 10]]\n",
         "w.toml:4: presses must be in time order and not overlap"},
        {"[[button]]\nname = \"a\"\npin = \"GP2\"\npresses = [[-1, 50]]\n",
         "w.toml:4: the time of a press must be a whole number of milliseconds, 0 to 86400000"},
        {"[[button]]\nname = \"a\"\npin = \"GP2\"\npresses = [100]\n", "w.toml:4: a press is [at_ms, hold_ms]"},
        {"x = [\n", "w.toml:1: Error while parsing array: encountered end-of-file"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(world_error(c.text), c.error) << c.text;
    }
}
