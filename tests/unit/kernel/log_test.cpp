// The captured log: printk text and log lines with level tags land in the ring; debug lines are
// dropped at the default level; overflow keeps the newest text; the echo file gets the same.
#include <regex>
#include <string>
#include "kernel_test_util.h"

// Writes through printk and the LOG macros, then compares the captured text as one string. The
// name registered here is the one expected after each level tag. The ring outlives a test, so
// those that look at its whole content clear it first.
LOG_MODULE_REGISTER(kernel_test);

TEST(LogTest, PrintkAndLogLinesAreCaptured) {
    sim_log_clear();
    printk("UID shorter %d than defined length %d\n", 8, 32);
    LOG_ERR("Failed to set UART IRQ callback: %d", -ENOSYS);
    LOG_WRN("w");
    LOG_INF("i %s", "x");
    LOG_DBG("hidden");
    std::string text = sim_log_text();
    // Searching backwards from position 0 can match only at the start, so this also shows that
    // printk adds no time or level in front.
    EXPECT_EQ(text.rfind("UID shorter 8 than defined length 32\n", 0), 0u) << text;
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\[\d\d:\d\d:\d\d\.\d{3},\d{3}\] <err> kernel_test: Failed to set UART IRQ callback: -88\n)")))
        << text;
    EXPECT_NE(text.find("<wrn> kernel_test: w\n"), std::string::npos);
    EXPECT_NE(text.find("<inf> kernel_test: i x\n"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    sim_log_clear();
    EXPECT_STREQ(sim_log_text(), "");
}

TEST(LogTest, OverflowKeepsTheNewestTextAndLongLinesAreCut) {
    sim_log_clear();
    for (int i = 0; i < 5000; i++) printk("line %05d\n", i);
    std::string text = sim_log_text();
    // The 5000 lines of 11 bytes make 55000, more than the 32768 kept. That leaves 2978 whole
    // lines and the last 10 bytes of an older one.
    EXPECT_EQ(text.size(), 32u * 1024u);
    EXPECT_EQ(text.substr(text.size() - 11), "line 04999\n");
    EXPECT_EQ(text.find("line 00000"), std::string::npos);

    sim_log_clear();
    std::string huge(5000, 'z');
    LOG_INF("%s", huge.c_str());
    text = sim_log_text();
    EXPECT_LT(text.size(), 1100u);
    EXPECT_EQ(text.back(), '\n') << "a cut line still ends its line";
}

TEST(LogTest, EchoFileReceivesTheSameText) {
    char path[] = "/tmp/kv_log_echo_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the echo opens the path itself.
    close(fd);
    ASSERT_EQ(sim_log_echo_to(path), 0);
    printk("to the file %d\n", 1);
    // Ends the echo before the next printk and before the file is read.
    ASSERT_EQ(sim_log_echo_to(NULL), 0);
    printk("not to the file\n");
    FILE *f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    unlink(path);
    EXPECT_EQ(std::string(buf, n), "to the file 1\n");
    EXPECT_EQ(sim_log_echo_to("/nonexistent-dir/x.log"), -EIO);
}
