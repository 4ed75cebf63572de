// The simulator's pseudo-terminal console seen through the firmware's console: connection state
// follows a program having it open, typed bytes arrive in the receive ring, and output written before
// anyone opened it is held and sent once a program has opened it. Its own program: the console stays
// on the pseudo-terminal for good once switched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "platform/console_uart.h"
#include "sim/console.h"
#include "supervisor/shared/serial.h"
#include "unit/kernel/kernel_test_util.h"

namespace {

std::string read_available(int fd, size_t want) {
    std::string got;
    eventually([&] {
        char buf[256];
        struct pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, (size_t)n);
        }
        return got.size() >= want;
    });
    return got;
}

TEST(PtyConsoleTest, ConnectionInputAndHeldOutputFollowTheProgramThatOpensIt) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(sim_console_use_pty());
    std::string said = testing::internal::GetCapturedStdout();
    const std::string prefix = "korvane-sim: console on ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    std::string path = said.substr(prefix.size(), said.size() - prefix.size() - 1);
    ASSERT_EQ(std::to_string(atoi(getenv("KORVANE_SIM_PTY_FD"))), getenv("KORVANE_SIM_PTY_FD"));

    EXPECT_FALSE(console_uart_connected());
    EXPECT_FALSE(serial_connected()) << "no display, no web socket client, nobody on the port";
    serial_write("held\r\n");

    serial_early_init();
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(eventually([] { return serial_connected(); }));
    EXPECT_EQ(read_available(fd, 6), "held\r\n") << "sent once the program had opened it";
    serial_write("live");
    EXPECT_EQ(read_available(fd, 4), "live");

    ASSERT_EQ(write(fd, "hi\x03", 3), 3);
    EXPECT_TRUE(eventually([] { return serial_bytes_available() == 3; }));
    EXPECT_EQ(serial_read(), 'h');
    EXPECT_EQ(serial_read(), 'i');
    EXPECT_EQ(serial_read(), '\x03') << "not armed: Ctrl-C arrives as a byte";

    close(fd);
    EXPECT_TRUE(eventually([] { return !serial_connected(); }));
    fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(eventually([] { return serial_connected(); })) << "a second program connects as well";
    serial_write("again");
    EXPECT_EQ(read_available(fd, 5), "again");
    close(fd);
}

}  // namespace
