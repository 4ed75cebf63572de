// Board services: error numbers in the board's numbering, entropy, hardware ID and reset cause,
// and the reboot hook.
#include <setjmp.h>
#include "kernel_test_util.h"
#include "platform/entropy.h"
#include "platform/hwinfo.h"
#include "platform/reboot.h"

// Sets up simulator state through the sim_ calls and checks what the platform calls then report.
// That state outlives a single test, so the tests switch the entropy failure off, put the device
// ID back and remove the reboot hook when done. The two reboot tests leave sys_reboot differently:
// one jumps out through the hook, the other lets the process end.
TEST(ErrnoTest, NumbersAreTheBoardsNotTheHosts) {
    // Several values differ from Linux, where ETIMEDOUT is 110 and ENOTSUP equals EOPNOTSUPP; here
    // they are 116, 134 and 95.
    struct {
        int value, board;
    } cases[] = {{EIO, 5},         {EAGAIN, 11},       {EBUSY, 16},         {EINVAL, 22},       {ENOMSG, 35},
                 {ENOSYS, 88},     {EOPNOTSUPP, 95},   {ECONNRESET, 104},   {EADDRINUSE, 112},  {ETIMEDOUT, 116},
                 {EINPROGRESS, 119}, {EALREADY, 120},  {ENOTCONN, 128},     {ENOTSUP, 134}};
    for (auto c : cases) EXPECT_EQ(c.value, c.board);
}

TEST(EntropyTest, CsrandFillsOrFailsAndSeededRandRepeats) {
    uint8_t a[64] = {}, b[64] = {};
    ASSERT_EQ(sys_csrand_get(a, sizeof(a)), 0);
    ASSERT_EQ(sys_csrand_get(b, sizeof(b)), 0);
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    sim_entropy_set_failing(true);
    EXPECT_EQ(sys_csrand_get(a, sizeof(a)), -EIO);
    sim_entropy_set_failing(false);

    // Repeating needs the same seed and the same requests in the same order: 13 bytes, then one
    // 32-bit value.
    sim_entropy_seed(1234);
    sys_rand_get(a, 13);
    uint32_t r1 = sys_rand32_get();
    sim_entropy_seed(1234);
    sys_rand_get(b, 13);
    EXPECT_EQ(memcmp(a, b, 13), 0);
    EXPECT_EQ(sys_rand32_get(), r1);
}

TEST(HwinfoTest, DeviceIdAndResetCause) {
    uint8_t id[32] = {}, board_id[8];
    // The result is the number of bytes written: 8 although 32 fit, and 4 when the buffer holds
    // only 4.
    ASSERT_EQ(hwinfo_get_device_id(id, sizeof(id)), 8) << "the simulated board's own ID";
    memcpy(board_id, id, sizeof(board_id));
    EXPECT_EQ(hwinfo_get_device_id(id, 4), 4);
    const uint8_t custom[32] = {1, 2, 3};
    sim_hwinfo_set_device_id(custom, 32);
    EXPECT_EQ(hwinfo_get_device_id(id, sizeof(id)), 32);
    EXPECT_EQ(memcmp(id, custom, 32), 0);
    // An ID of length 0 makes the board one without an ID, hence -ENOSYS.
    sim_hwinfo_set_device_id(NULL, 0);
    EXPECT_EQ(hwinfo_get_device_id(id, sizeof(id)), -ENOSYS);
    sim_hwinfo_set_device_id(board_id, sizeof(board_id));

    uint32_t cause = 0, supported = 0;
    sim_hwinfo_set_reset_cause(RESET_WATCHDOG | RESET_PIN);
    ASSERT_EQ(hwinfo_get_reset_cause(&cause), 0);
    EXPECT_EQ(cause, RESET_WATCHDOG | RESET_PIN);
    ASSERT_EQ(hwinfo_clear_reset_cause(), 0);
    hwinfo_get_reset_cause(&cause);
    EXPECT_EQ(cause, 0u);
    hwinfo_get_supported_reset_cause(&supported);
    // The mask lets the board support further causes without failing the test.
    EXPECT_EQ(supported & (RESET_POR | RESET_SOFTWARE | RESET_WATCHDOG | RESET_BROWNOUT | RESET_PIN),
              RESET_POR | RESET_SOFTWARE | RESET_WATCHDOG | RESET_BROWNOUT | RESET_PIN);
}

namespace {
jmp_buf back;
int hook_type = -1;
// Stores the type first, since longjmp does not return. It lands in the setjmp of the test below,
// whose frame must still be active.
void hook(int type) {
    hook_type = type;
    longjmp(back, 1);
}
}  // namespace

TEST(RebootTest, HookReceivesTheTypeAndTheNextResetCauseIsSoftware) {
    // Starts from another cause, so RESET_SOFTWARE can only come from the reboot.
    sim_hwinfo_set_reset_cause(RESET_POR);
    sim_set_reboot_hook(hook);
    // setjmp yields 0 at first and 1 after the hook's jump, which skips a second reboot.
    if (setjmp(back) == 0) {
        sys_reboot(SYS_REBOOT_COLD);
    }
    sim_set_reboot_hook(NULL);
    EXPECT_EQ(hook_type, SYS_REBOOT_COLD);
    uint32_t cause = 0;
    hwinfo_get_reset_cause(&cause);
    EXPECT_EQ(cause, RESET_SOFTWARE);
}

TEST(RebootTest, WithoutAHookTheProcessEnds) {
    // EXPECT_EXIT runs the reboot in a child process, so the test program itself survives.
    EXPECT_EXIT(sys_reboot(SYS_REBOOT_WARM), ::testing::ExitedWithCode(0), "");
}
