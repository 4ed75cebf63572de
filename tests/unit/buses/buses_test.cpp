// The bus layers below Python: the broker's allocation of controllers by pins, the I2C driver's message
// lists as bus conditions at a target, signalled SPI transfers and their cancellation, the NOR flash's
// busy time and write-enable rule on the test clock, the sensor's CRC and the world file's bus parts.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "platform/errno_codes.h"
#include "platform/i2c.h"
#include "platform/kernel.h"
#include "platform/pinctrl.h"
#include "platform/sim_clock.h"
#include "platform/spi.h"
#include "ports/zephyr-kv/modules/iobroker/iobroker.h"
#include "sim/bus_parts.h"
#include "sim/gpio.h"
#include "sim/world_file.h"

namespace {
// Records the conditions it sees: S/R (start for write/read), bytes, N (its byte not acknowledged), P.
struct recording_target final : sim_i2c_target {
    // Tests compare this with a whole expected string, so order and number of conditions count.
    // Two bytes written and three read in one transaction give "S0102Rrrr.P".
    std::string log;
    bool ack_address = true;
    // Value of the next byte read. It counts up across transactions until a test sets it back, so
    // a three-byte read from 0x10 returns 0x10, 0x11, 0x12.
    uint8_t next = 0x10;
    // The condition is logged before the answer is given, so a refused address still leaves its
    // "S" or "R" in the log.
    bool start(bool read) override {
        log += read ? "R" : "S";
        return ack_address;
    }
    // A byte of 0xee is logged and then refused, which lets a test provoke a data NACK at a chosen
    // place in a message.
    bool write(uint8_t byte) override {
        // Two hex digits and the terminator fit for any byte value.
        char text[4];
        snprintf(text, sizeof text, "%02x", byte);
        log += text;
        return byte != 0xee;
    }
    // The dot marks the read that the controller announced as its last, so a wrong end of a read
    // shows up in the log.
    uint8_t read(bool last) override {
        log += last ? "r." : "r";
        return next++;
    }
    void stop() override { log += "P"; }
};
}  // namespace

// The table's successful rows release their controller at once, so the rows don't depend on each
// other. The second half keeps controllers claimed to tell -ENODEV (valid pins, controller taken)
// from -EINVAL (pins that no controller can serve together).
TEST(BusBroker, ControllersByPins) {
    struct {
        package_pin_t sda, scl;
        int expect;
    } i2c_cases[] = {
        {4, 5, 0},        // I2C0
        {6, 7, 0},        // I2C1
        {5, 4, -EINVAL},  // swapped
        {4, 7, -EINVAL},  // the pins of two controllers
        {128, 5, -EINVAL},  // a line of the Wi-Fi chip
    };
    for (const auto &c : i2c_cases) {
        const struct device *dev = nullptr;
        // Compared again at the end of the row: a refused request must claim nothing, and an
        // accepted one must give everything back on release.
        size_t claimed = iobroker_claimed_count();
        int err = iobroker_i2c_allocate(c.sda, c.scl, &dev);
        EXPECT_EQ(err, c.expect) << c.sda << "/" << c.scl;
        if (err == 0) {
            EXPECT_TRUE(iobroker_pin_in_use(c.sda));
            EXPECT_EQ(pinctrl_get_function((uint8_t)c.scl), RP2_PINCTRL_FUNC_I2C);
            EXPECT_TRUE(iobroker_release(dev));
            // The first release ended the claim, so a second one for the same device has to report
            // that there was nothing to release.
            EXPECT_FALSE(iobroker_release(dev));
            // Releasing also has to undo the pin routing, not just the bookkeeping; otherwise the
            // line would stay tied to the I2C block.
            EXPECT_EQ(pinctrl_get_function((uint8_t)c.scl), RP2_PINCTRL_FUNC_NULL);
        }
        EXPECT_EQ(iobroker_claimed_count(), claimed) << "nothing left claimed";
    }
    const struct device *first, *second;
    // Held until the end of the test. The table showed 4/5 to be a valid pair, so its refusal
    // below can come only from this claim.
    ASSERT_EQ(iobroker_i2c_allocate(0, 1, &first), 0);
    EXPECT_EQ(iobroker_i2c_allocate(4, 5, &second), -ENODEV) << "the one controller for these pins is taken";
    // The third data line is optional: IOBROKER_PIN_DISCONNECTED leaves it out and the allocation
    // still succeeds.
    EXPECT_EQ(iobroker_spi_allocate(2, 3, IOBROKER_PIN_DISCONNECTED, &second), 0);
    // 18/19/16 is a valid set, used by the flash test below, but it needs the controller that 2/3
    // just took.
    EXPECT_EQ(iobroker_spi_allocate(18, 19, 16, &second), -ENODEV);
    // Clock 10 and data 3 belong to different controllers, so this is an invalid combination
    // whatever is claimed at the moment.
    EXPECT_EQ(iobroker_spi_allocate(10, 3, IOBROKER_PIN_DISCONNECTED, &second), -EINVAL);
    EXPECT_TRUE(iobroker_release(&spi_devices[0]));
    EXPECT_TRUE(iobroker_release(first));
    // Later tests allocate the same controllers in the same process, so a claim left here would
    // make them fail.
    EXPECT_EQ(iobroker_claimed_count(), 0u);
}

TEST(I2cDriver, MessagesBecomeBusConditions) {
    // Static so that it outlives the test body: it is attached by pointer and not detached here.
    static recording_target t;
    t.name = "recorder";
    t.address = 0x30;
    t.sda_line = 8;
    t.scl_line = 9;
    sim_i2c_attach(&t);
    const struct device *dev;
    uint8_t out[2] = {0x01, 0x02};
    uint8_t in[3];
    // The first message carries no stop and the second asks for a restart, so both form one
    // transaction on the bus: S0102, then R and three reads, then P.
    struct i2c_msg write_read[] = {{out, 2, I2C_MSG_WRITE}, {in, 3, I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART}};
    // Goes to the device table directly, since dev is filled in only by the allocation below.
    // Before that the controller has no pins, and the transfer is refused.
    EXPECT_EQ(i2c_transfer(&i2c_devices[0], write_read, 2, 0x30), -ENODEV) << "no lines routed yet";
    ASSERT_EQ(iobroker_i2c_allocate(8, 9, &dev), 0);
    ASSERT_EQ(i2c_configure(dev, I2C_SPEED_SET(I2C_SPEED_FAST) | I2C_MODE_CONTROLLER), 0);
    // An unknown speed code is refused. The transfers below still run on the configuration
    // accepted just before.
    EXPECT_EQ(i2c_configure(dev, I2C_SPEED_SET(7) | I2C_MODE_CONTROLLER), -EINVAL);
    // Each row gives the log and the result of one transfer. In the row with 0xee the transfer
    // ends at the refused byte: 0x02 is never sent, but the stop is. The last two rows expect an
    // empty log because bad arguments, a zero-length read and an address beyond seven bits, are
    // refused before the bus is touched.
    struct {
        std::string expect;
        int result;
        std::vector<struct i2c_msg> msgs;
        uint16_t addr;
    } cases[] = {
        {"S0102Rrrr.P", 0, {write_read[0], write_read[1]}, 0x30},
        {"SP", 0, {{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x30},  // a probe
        {"", -EIO, {{nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x31},  // nobody there
        {"S01eeP", -EIO, {{(uint8_t *)"\x01\xee\x02", 3, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x30},  // data NACK
        {"", -EINVAL, {{in, 0, I2C_MSG_READ | I2C_MSG_STOP}}, 0x30},  // a read of nothing
        {"", -EINVAL, {{out, 1, I2C_MSG_WRITE | I2C_MSG_STOP}}, 0x80},
    };
    for (auto &c : cases) {
        // The target is shared by all rows, so its log and its read counter start afresh for each
        // one.
        t.log.clear();
        t.next = 0x10;
        EXPECT_EQ(i2c_transfer(dev, c.msgs.data(), (uint8_t)c.msgs.size(), c.addr), c.result) << c.expect;
        EXPECT_EQ(t.log, c.expect);
    }
    t.log.clear();
    // The counter still stands at 0x10 here: the last row reset it and read nothing. The three
    // bytes are therefore 0x10 to 0x12.
    i2c_transfer(dev, write_read, 2, 0x30);
    EXPECT_EQ(in[0], 0x10);
    EXPECT_EQ(in[2], 0x12);
    // From here the target refuses its address. Neither the two data bytes nor the second message
    // may follow, so "S" is all that it sees.
    t.ack_address = false;
    t.log.clear();
    EXPECT_EQ(i2c_transfer(dev, write_read, 2, 0x30), -EIO);
    EXPECT_EQ(t.log, "S") << "no stop sent to a target that did not answer";
    iobroker_release(dev);
}

namespace {
struct echo_target final : sim_spi_target {
    unsigned selections = 0;
    // Adding the bool counts selections only; a deselection adds 0.
    void select(bool active) override { selections += active; }
    // The complement differs both from what was sent and from a zeroed receive buffer, so a check
    // can tell a real exchange from a copy or from no transfer at all.
    uint8_t exchange(uint8_t mosi) override { return (uint8_t)~mosi; }
};

// A chip-select line driven by the test as the firmware would.
void select_line(unsigned line, bool selected) {
    gpio_pin_configure(&gpio_devices[DT_GPIO_GPIO0], (gpio_pin_t)line, GPIO_OUTPUT);
    gpio_pin_set(&gpio_devices[DT_GPIO_GPIO0], (gpio_pin_t)line, selected ? 0 : 1);
}
}  // namespace

TEST(SpiDriver, SignalledTransferDeliversOrIsCancelled) {
    // Static for the same reason as the I2C recorder: the simulated bus is handed a pointer to it.
    static echo_target t;
    t.name = "echo";
    t.sck_line = 10;
    t.mosi_line = 11;
    t.miso_line = 12;
    t.cs_controller = DT_GPIO_GPIO0;
    t.cs_line = 13;
    t.mode = 0;
    t.max_hz = 1000000;
    sim_spi_attach(&t);
    const struct device *dev;
    ASSERT_EQ(iobroker_spi_allocate(10, 11, 12, &dev), 0);
    struct spi_config config = {};
    config.frequency = 1000000;
    config.operation = SPI_WORD_SET(8);
    // rx starts at zero so that a byte delivered too early can be seen.
    uint8_t tx[4] = {1, 2, 3, 4}, rx[4] = {};
    struct spi_buf tb = {tx, 4}, rb = {rx, 4};
    struct spi_buf_set txs = {&tb, 1}, rxs = {&rb, 1};
    struct k_poll_signal sig;
    k_poll_signal_init(&sig);
    unsigned signaled;
    int result;

    // On the virtual clock time moves only when the test advances it, so the transfer stays
    // pending for as long as the checks below need.
    sim_clock_set_virtual(true);
    // The spi_config names no chip select, so the test has to drive the line itself before any
    // word is clocked.
    select_line(13, true);
    EXPECT_EQ(t.selections, 1u);
    ASSERT_EQ(spi_transceive_signal(dev, &config, &txs, &rxs, &sig), 0);
    // One transfer at a time: while the first is pending, a second is refused instead of queued.
    EXPECT_EQ(spi_transceive_signal(dev, &config, &txs, &rxs, &sig), -EBUSY);
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 0u) << "32 clocks at 1 MHz are not over yet";
    EXPECT_EQ(rx[0], 0) << "the received words arrive with the end of the transfer";
    // Four words of 8 bits are 32 clocks, or 32 us at 1 MHz; one tick is enough to cover them.
    sim_clock_advance(1);
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 1u);
    EXPECT_EQ(result, 0);
    // The target answers with complements: 1 comes back as 0xfe and 4 as 0xfb.
    EXPECT_EQ(rx[0], 0xfe);
    EXPECT_EQ(rx[3], 0xfb);

    // Both leftovers of the first transfer have to go. Otherwise its signal and its bytes would
    // look as if the cancelled transfer had completed.
    memset(rx, 0, sizeof rx);
    k_poll_signal_reset(&sig);
    ASSERT_EQ(spi_transceive_signal(dev, &config, &txs, &rxs, &sig), 0);
    EXPECT_EQ(spi_cancel(dev), 0);
    // The first cancel removed the pending transfer, so there is nothing left to cancel.
    EXPECT_EQ(spi_cancel(dev), -EALREADY);
    // Ten times the wait that completed the first transfer, so a completion that survived the
    // cancel would show.
    sim_clock_advance(10);
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 0u) << "a cancelled transfer never signals";
    EXPECT_EQ(rx[0], 0) << "nor touches its buffers";

    config.frequency = 0;
    EXPECT_EQ(spi_transceive(dev, &config, &txs, &rxs), -EINVAL);
    // Put back to a valid value so that the bit order alone causes the next refusal.
    config.frequency = 1000000;
    config.operation = SPI_WORD_SET(8) | SPI_TRANSFER_LSB;
    EXPECT_EQ(spi_transceive(dev, &config, &txs, &rxs), -EINVAL);
    // The clock mode and the line level outlast this test, so both are restored for those that
    // follow.
    sim_clock_set_virtual(false);
    select_line(13, false);
    iobroker_release(dev);
}

TEST(NorFlash, BusyTimeAndWriteEnable) {
    static sim_world_spi_device_t d = {};
    snprintf(d.name, sizeof d.name, "flash");
    d.kind = SIM_PART_NOR_FLASH;
    d.sck = {DT_GPIO_GPIO0, 18};
    d.mosi = {DT_GPIO_GPIO0, 19};
    d.miso = {DT_GPIO_GPIO0, 16};
    d.cs = {DT_GPIO_GPIO0, 17};
    d.max_hz = 10000000;
    d.flash_size = 65536;
    // Only the first of the three ID bytes is set; the other two stay zero, hence ef 00 00 in the
    // reply below.
    d.jedec_id[0] = 0xef;
    d.page_program_us = 1000;
    d.sector_erase_us = 5000;
    d.chip_erase_us = 9000;
    sim_spi_attach(sim_spi_nor_flash_new(&d));
    const struct device *dev;
    ASSERT_EQ(iobroker_spi_allocate(18, 19, 16, &dev), 0);
    struct spi_config config = {};
    config.frequency = 8000000;
    config.operation = SPI_WORD_SET(8);
    // Runs one flash command as one chip-select period. SPI receives a byte for each byte sent, so
    // n_in filler bytes are appended to clock the reply out, and only the last n_in received bytes
    // are returned. A read {0x03, 0, 0, 0} with n_in 1 clocks five bytes and returns the fifth.
    auto command = [&](std::vector<uint8_t> out, size_t n_in) {
        out.resize(out.size() + n_in, 0);
        std::vector<uint8_t> in(out.size());
        struct spi_buf tb = {out.data(), out.size()}, rb = {in.data(), in.size()};
        struct spi_buf_set txs = {&tb, 1}, rxs = {&rb, 1};
        select_line(17, true);
        EXPECT_EQ(spi_transceive(dev, &config, &txs, &rxs), 0);
        // Deselecting ends the command, so it has to happen before the next one starts.
        select_line(17, false);
        return std::vector<uint8_t>(in.end() - (long)n_in, in.end());
    };
    // With time standing still, a program or erase stays busy until the test advances the clock.
    sim_clock_set_virtual(true);
    EXPECT_EQ(command({0x9f}, 3), (std::vector<uint8_t>{0xef, 0x00, 0x00}));
    command({0x02, 0, 0, 0, 0x12}, 0);
    EXPECT_EQ(command({0x03, 0, 0, 0}, 1)[0], 0xff) << "no program without write enable";
    // Write enable shows as 0x02 in the status byte read by 0x05, and the busy state as 0x01.
    command({0x06}, 0);
    EXPECT_EQ(command({0x05}, 1)[0], 0x02);
    command({0x02, 0, 0, 0xff, 0x12, 0x34}, 0);  // wraps within the page: 0x34 lands at offset 0
    EXPECT_EQ(command({0x05}, 1)[0], 0x01) << "busy, write enable used up";
    EXPECT_EQ(command({0x03, 0, 0, 0}, 1)[0], 0xff) << "ignored while busy";
    // Exactly page_program_us, rounded up to whole ticks so that the wait can't fall short.
    sim_clock_advance(k_us_to_ticks_ceil64(1000));
    EXPECT_EQ(command({0x05}, 1)[0], 0x00);
    EXPECT_EQ(command({0x03, 0, 0, 0xff}, 1)[0], 0x12);
    EXPECT_EQ(command({0x03, 0, 0, 0x00}, 1)[0], 0x34);
    command({0x06}, 0);
    command({0x20, 0, 0}, 0);  // two address bytes: no erase
    // The incomplete erase neither starts nor uses up the write enable, so the complete one that
    // follows needs no second 0x06.
    EXPECT_EQ(command({0x05}, 1)[0], 0x02);
    command({0x20, 0, 0, 0}, 0);
    // The sector erase takes 5000 us: after 4900 it must still be busy, and the remaining 100
    // finish it.
    sim_clock_advance(k_us_to_ticks_ceil64(4900));
    EXPECT_EQ(command({0x05}, 1)[0], 0x01);
    sim_clock_advance(k_us_to_ticks_ceil64(100));
    // Offset 0xff held 0x12 before, so reading 0xff there shows that the erase took effect.
    EXPECT_EQ(command({0x03, 0, 0, 0xff}, 2), (std::vector<uint8_t>{0xff, 0xff}));
    sim_clock_set_virtual(false);
    iobroker_release(dev);
}

TEST(ClimateSensor, Crc8) {
    const uint8_t data[] = {0xbe, 0xef};
    EXPECT_EQ(sim_climate_crc8(data, 2), 0x92);
    // With no data the start value 0xff comes back unchanged.
    EXPECT_EQ(sim_climate_crc8(data, 0), 0xff);
}

TEST(WorldFile, BusPartsRefused) {
    const char *i2c = "[[i2c_device]]\nname = \"s\"\nkind = \"climate\"\nsda = \"GP4\"\nscl = \"GP5\"\naddress = 0x44\n";
    const char *spi = "[[spi_device]]\nname = \"f\"\nkind = \"nor_flash\"\nsck = \"GP18\"\nmosi = \"GP19\"\n"
                      "miso = \"GP16\"\ncs = \"GP17\"\n";
    // A line number in an error points at the offending key. The missing address is reported
    // without one in its expected text, as there is no such line to point at.
    struct {
        std::string text;
        const char *error;  // null: accepted
    } cases[] = {
        {i2c, nullptr},
        {spi, nullptr},
        {std::string(i2c) + "temperature = 200\n", "w:7: 'temperature' must be a number from -45 to 130"},
        {"[[i2c_device]]\nname = \"s\"\nsda = \"GP4\"\nscl = \"GP7\"\naddress = 0x44\n",
         "w:4: 'GP7' is not a pin the controller of the other bus pins can use as scl"},
        {"[[i2c_device]]\nname = \"s\"\nsda = \"GP5\"\nscl = \"GP4\"\naddress = 0x44\n", "w:3: 'GP5' is not a pin"},
        {"[[i2c_device]]\nname = \"s\"\nsda = \"GP4\"\nscl = \"GP5\"\naddress = 0x78\n",
         "w:5: 'address' must be a whole number from 8 to 119"},
        {"[[i2c_device]]\nname = \"s\"\nsda = \"GP4\"\nscl = \"GP5\"\n", "'address' is missing"},
        {std::string(i2c) + i2c, "w:8: a part named 's' exists already"},
        {std::string(i2c) + "[[i2c_device]]\nname = \"t\"\nsda = \"GP4\"\nscl = \"GP5\"\naddress = 0x44\n",
         "w:11: 's' answers at that address on those pins already"},
        {"[[i2c_device]]\nname = \"r\"\nsda = \"GP4\"\nscl = \"GP5\"\naddress = 0x40\nsize = 4\nread_only = [4]\n",
         "w:7: each of 'read_only' must be a whole number from 0 to 3"},
        {std::string(spi) + "size = 100000\n", "w:8: 'size' must be a power of two"},
        {std::string(spi) + "jedec_id = [1, 2]\n", "w:8: 'jedec_id' is [maker, type, capacity]"},
        {std::string(spi) + "mode = 4\n", "w:8: 'mode' must be a whole number from 0 to 3"},
        {std::string(spi) + "[[spi_device]]\nname = \"g\"\nsck = \"GP18\"\nmosi = \"GP19\"\nmiso = \"GP16\"\ncs = \"GP17\"\n",
         "w:13: 'f' uses that chip select already"},
        {"[[spi_device]]\nname = \"g\"\nsck = \"GP18\"\nmosi = \"GP11\"\nmiso = \"GP16\"\ncs = \"GP17\"\n",
         "w:4: 'GP11' is not a pin"},
        {"[[spi_device]]\nname = \"g\"\nkind = \"eeprom\"\n", "w:3: 'kind' must be \"registers\" or \"nor_flash\""},
    };
    // One world serves all rows. The part name "s" comes back in many of them, so each parse has
    // to start from an empty world or the duplicate check would trip.
    static sim_world_t world;
    for (const auto &c : cases) {
        // Cleared per row so that a message left by an earlier row can't satisfy the comparison.
        char error[256] = "";
        bool ok = sim_world_parse("w", c.text.data(), c.text.size(), &world, error, sizeof error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok) << c.text;
            // A substring match, so a row may give just the part of the message that matters to
            // it.
            EXPECT_NE(strstr(error, c.error), nullptr) << error;
        }
    }
    std::string regs = "[[i2c_device]]\nname = \"r\"\nsda = \"GP4\"\nscl = \"GP5\"\naddress = 0x40\n"
                       "registers = [1, 2]\nread_only = [1, 9]\n";
    char error[256];
    ASSERT_TRUE(sim_world_parse("w", regs.data(), regs.size(), &world, error, sizeof error)) << error;
    // No size is given, so the default of 256 registers applies although only two have values.
    EXPECT_EQ(world.i2c_devices[0].registers.size, 256);
    EXPECT_EQ(world.i2c_devices[0].registers.values[1], 2);
    // The read_only list holds register numbers, kept as one bit per register, eight to a byte.
    // Register 1 is bit 1 of byte 0, and register 9 is bit 1 of byte 1, so both bytes are 0x02.
    EXPECT_EQ(world.i2c_devices[0].registers.read_only[0], 0x02);
    EXPECT_EQ(world.i2c_devices[0].registers.read_only[1], 0x02);
}
