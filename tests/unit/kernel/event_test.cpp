// Events: a flag posted from interrupt context ends a wait for it; unrelated flags do not;
// wait-all needs every flag; time-outs return 0; reset clears before waiting.
#include "kernel_test_util.h"
#include "platform/sim_irq.h"

namespace {
// The handler gets a pointer to this, so it must stay alive until the handler has run.
struct Post {
    struct k_event *event;
    uint32_t bits;
};
void post_from_isr(void *arg) {
    auto *p = static_cast<Post *>(arg);
    k_event_post(p->event, p->bits);
}
}  // namespace

class EventTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        k_event_init(&event);
    }
    struct k_event event;
};

TEST_F(EventTest, PostFromInterruptEndsAWaitForThatFlagOnly) {
    // A start value that is neither 0 nor a flag used here, so an unwritten result cannot pass for
    // a real one.
    std::atomic<uint32_t> got{0xdead};
    KThread waiter([&] { got = k_event_wait(&event, BIT(1), false, K_FOREVER); });
    ASSERT_TRUE(waiter.blocked());
    Post other{&event, BIT(0)};
    ASSERT_EQ(sim_irq_raise(post_from_isr, &other), 0);
    // The handler must have finished first, or the waiter would be seen blocked merely because
    // nothing was posted yet.
    ASSERT_TRUE(sim_irq_wait_idle(kHostSlackMs));
    EXPECT_TRUE(waiter.blocked(0)) << "an unrelated flag does not wake it";
    Post wanted{&event, BIT(1) | BIT(3)};
    ASSERT_EQ(sim_irq_raise(post_from_isr, &wanted), 0);
    ASSERT_TRUE(waiter.join());
    // BIT(3) came in the same post but was not asked for, so it is left out of the result.
    EXPECT_EQ(got, BIT(1));
    EXPECT_EQ(k_event_test(&event, UINT32_MAX), BIT(0) | BIT(1) | BIT(3)) << "waiting does not consume";
}

TEST_F(EventTest, WaitAllNeedsEveryFlagAndTimeoutReturnsZero) {
    std::atomic<uint32_t> got{0};
    KThread waiter([&] { got = k_event_wait_all(&event, BIT(0) | BIT(2), false, K_FOREVER); });
    ASSERT_TRUE(waiter.blocked());
    k_event_post(&event, BIT(0));
    EXPECT_TRUE(waiter.blocked(0));
    k_event_post(&event, BIT(2));
    ASSERT_TRUE(waiter.join());
    EXPECT_EQ(got, BIT(0) | BIT(2));

    // Waiting left BIT(0) and BIT(2) set, so they are cleared before the next case.
    k_event_clear(&event, UINT32_MAX);
    std::atomic<uint32_t> timed{0xdead};
    KThread impatient([&] { timed = k_event_wait(&event, BIT(5), false, K_MSEC(1)); });
    ASSERT_TRUE(impatient.blocked());
    // The clock counts 10 units to the millisecond, so this reaches the 1 ms deadline.
    sim_clock_advance(10);
    ASSERT_TRUE(impatient.join());
    EXPECT_EQ(timed, 0u);
}

TEST_F(EventTest, SetReplacesResetClearsAndAlreadySetReturnsAtOnce) {
    EXPECT_EQ(k_event_post(&event, BIT(4)), 0u);
    EXPECT_EQ(k_event_wait(&event, BIT(4) | BIT(6), false, K_NO_WAIT), BIT(4));
    // Returns the flags from before the call, and drops BIT(4) because set replaces where post
    // adds.
    EXPECT_EQ(k_event_set(&event, BIT(6)), BIT(4));
    EXPECT_EQ(k_event_test(&event, UINT32_MAX), BIT(6));
    // Flags outside the mask are kept. Here the mask covers both, so BIT(6) goes and BIT(1) comes.
    EXPECT_EQ(k_event_set_masked(&event, BIT(1), BIT(1) | BIT(6)), BIT(6));
    EXPECT_EQ(k_event_test(&event, UINT32_MAX), BIT(1));
    EXPECT_EQ(k_event_wait(&event, BIT(1), true, K_NO_WAIT), 0u) << "reset clears before waiting";
}
