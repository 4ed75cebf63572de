// qn_hal_delay_ms on the virtual clock: its length, background work while it waits, and a pending
// exception from another context ending it at once.
#include <atomic>
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/delay.h"
#include "ticks_fixture.h"

namespace {

// Atomic because the callback runs on the delaying thread while the test thread reads the count.
std::atomic<int> runs{0};
background_callback_t rec;
void count_run(void *) { runs++; }

class DelayTest : public TicksTest {
  protected:
    void SetUp() override {
        TicksTest::SetUp();
        // A reset can leave records queued, so the run after it empties the queue. The count and
        // the record are cleared last: the run may still use both.
        background_callback_reset();
        background_callback_run_all();
        // The wake is posted first so that the idle call has something to return on.
        port_wake_main_task();
        port_idle_until_interrupt();
        runs = 0;
        rec = {};
    }
};

TEST_F(DelayTest, ZeroReturnsAtOnceWithoutRunningCallbacks) {
    background_callback_add(&rec, count_run, nullptr);
    // The callback stays queued through a zero delay, as the explicit run afterwards shows.
    qn_hal_delay_ms(0);
    EXPECT_EQ(runs, 0);
    background_callback_run_all();
    EXPECT_EQ(runs, 1);
}

TEST_F(DelayTest, LastsItsLengthAndRunsCallbacksQueuedWhileItWaits) {
    KThread sleeper([] { qn_hal_delay_ms(250); });
    ASSERT_TRUE(sleeper.blocked());
    sim_clock_advance(kGridTicks);
    in_isr([] { background_callback_add(&rec, count_run, nullptr); });
    ASSERT_TRUE(eventually([] { return runs == 1; })) << "the delay keeps the queue running";
    // The clock may move again only once the sleeper is back in its wait.
    ASSERT_TRUE(eventually([&] { return sleeper.blocked(0); }));
    // 250 ms is 2500 ticks. This stops at 2499, so the last tick alone must end the delay,
    // unchanged by the wake-up for the callback.
    sim_clock_advance(2500 - kGridTicks - 1);
    EXPECT_FALSE(sleeper.done());
    sim_clock_advance(1);
    EXPECT_TRUE(sleeper.join());
}

TEST_F(DelayTest, PendingExceptionFromAnotherContextEndsTheDelayAtOnce) {
    // The first case raises and wakes the task from the handler itself; the second just queues a
    // callback, which the waiting delay must run before it can notice the exception.
    struct Case {
        const char *how;
        std::function<void()> interrupt;
    } cases[] = {
        {"interrupt handler", [] { in_isr([] {
             qn_sched_keyboard_interrupt();
             port_wake_main_task_from_isr();
         }); }},
        {"background callback", [] { in_isr([] {
             background_callback_add(&rec, [](void *) { qn_sched_keyboard_interrupt(); }, nullptr);
         }); }},
    };
    for (const Case &c : cases) {
        // An exception left by the previous case would make the new delay return at once.
        qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
        KThread sleeper([] { qn_hal_delay_ms(10000); });
        ASSERT_TRUE(sleeper.blocked());
        int64_t start = k_uptime_ticks();
        sim_clock_advance(10000);
        EXPECT_FALSE(sleeper.done()) << c.how;
        c.interrupt();
        EXPECT_TRUE(sleeper.join()) << c.how;
        // The clock stood still after the interrupt, so exactly the 10000 ticks (1 s of the 10 s
        // delay) have passed.
        EXPECT_EQ(k_uptime_ticks() - start, 10000) << c.how;
    }
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
}

TEST_F(DelayTest, AlreadyPendingExceptionSkipsTheDelayAndItsCallbacks) {
    qn_sched_keyboard_interrupt();
    background_callback_add(&rec, count_run, nullptr);
    KThread sleeper([] { qn_hal_delay_ms(1000); });
    // The clock is not advanced here, so the join succeeds only if the delay does not wait.
    EXPECT_TRUE(sleeper.join());
    EXPECT_EQ(runs, 0);
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_NULL;
}

}  // namespace
