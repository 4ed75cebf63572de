// Work items on the system work queue: delayable work runs at its deadline on the virtual clock,
// scheduling a pending item changes nothing, rescheduling moves it, cancelling stops it.
#include "kernel_test_util.h"

namespace {
struct Runs {
    std::atomic<int> count{0};
    std::atomic<int64_t> at{0};
    std::atomic<bool> on_work_queue{false};
};
// The handler receives only the work item, so it reaches the current test's results through this
// pointer, which SetUp sets before any work is scheduled.
Runs *runs;
void note_run(struct k_work *) {
    runs->at = k_uptime_ticks();
    runs->on_work_queue = k_current_get() == &k_sys_work_q.thread;
    // The count goes up last, so whoever sees the new count also sees the tick and thread of that
    // run.
    runs->count++;
}
}  // namespace

class WorkTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        runs = &r;
        k_work_init_delayable(&dwork, note_run);
    }
    void TearDown() override {
        // The synchronous form also waits for a handler that is already running, so none touches r
        // or dwork after the fixture is gone.
        k_work_cancel_delayable_sync(&dwork, &sync);
        VirtualClockTest::TearDown();
    }
    Runs r;
    struct k_work_delayable dwork;
    struct k_work_sync sync;
};

TEST_F(WorkTest, DelayableWorkRunsAtItsTimeOnTheSystemQueue) {
    int64_t t0 = k_uptime_ticks();
    EXPECT_EQ(k_work_schedule(&dwork, K_MSEC(3)), 1);
    EXPECT_TRUE(k_work_delayable_is_pending(&dwork));
    EXPECT_EQ(k_work_delayable_remaining_get(&dwork), 30);
    // The new request asks for 10 ticks, but the first deadline stands, and the run comes at tick
    // 30.
    EXPECT_EQ(k_work_schedule(&dwork, K_MSEC(1)), 0) << "already scheduled: unchanged";
    sim_clock_advance(29);
    EXPECT_EQ(r.count, 0);
    sim_clock_advance(1);
    EXPECT_EQ(r.count, 1) << "the advance waits for the work queue to run it";
    EXPECT_EQ(r.at, t0 + 30);
    EXPECT_TRUE(r.on_work_queue);
    EXPECT_FALSE(k_work_delayable_is_pending(&dwork));
    sim_clock_advance(100);
    EXPECT_EQ(r.count, 1);
}

TEST_F(WorkTest, RescheduleMovesThePendingDeadline) {
    int64_t t0 = k_uptime_ticks();
    ASSERT_EQ(k_work_schedule(&dwork, K_MSEC(3)), 1);
    EXPECT_EQ(k_work_reschedule(&dwork, K_MSEC(5)), 1);
    // This reaches the old deadline at tick 30, where nothing may run. The new one counts from the
    // reschedule at t0, so 20 more ticks reach it at 50.
    sim_clock_advance(30);
    EXPECT_EQ(r.count, 0);
    sim_clock_advance(20);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.at, t0 + 50);
}

TEST_F(WorkTest, CancelledWorkDoesNotRun) {
    ASSERT_EQ(k_work_schedule(&dwork, K_MSEC(1)), 1);
    // 0 means that nothing of the item is left queued or running.
    EXPECT_EQ(k_work_cancel_delayable(&dwork), 0);
    EXPECT_FALSE(k_work_delayable_is_pending(&dwork));
    sim_clock_advance(100);
    EXPECT_EQ(r.count, 0);
}

TEST_F(WorkTest, NoWaitSubmitsAtOnceAndFlushWaitsForTheRun) {
    ASSERT_EQ(k_work_schedule(&dwork, K_NO_WAIT), 1);
    // The clock never moves in this test: with no wait the item goes straight to the queue, and
    // the flush blocks until its handler has run.
    k_work_flush_delayable(&dwork, &sync);
    EXPECT_EQ(r.count, 1);

    struct k_work plain;
    k_work_init(&plain, note_run);
    EXPECT_EQ(k_work_submit(&plain), 1);
    // plain lives on this stack frame, so its run must be over before the test returns. sync can
    // be used again because the first flush has finished.
    k_work_flush(&plain, &sync);
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(k_work_is_pending(&plain));
}

TEST_F(WorkTest, ItemsRunOneAtATimeInSubmissionOrder) {
    // Handlers are plain function pointers and their lambdas cannot capture, so order and gate are
    // static. Both are reset here in case the test is repeated.
    static std::string order;
    order.clear();
    static struct k_sem gate;
    k_sem_init(&gate, 0, 1);
    struct k_work blocker, a, b;
    // The blocker keeps the queue's only thread waiting at the gate, so the items submitted after
    // it stay queued and can be inspected and cancelled.
    k_work_init(&blocker, [](struct k_work *) { k_sem_take(&gate, K_FOREVER); });
    k_work_init(&a, [](struct k_work *) { order += 'a'; });
    k_work_init(&b, [](struct k_work *) { order += 'b'; });
    ASSERT_EQ(k_work_submit(&blocker), 1);
    // Submitting returns before the handler starts, so the test waits until the blocker is really
    // running.
    ASSERT_TRUE(eventually([&] { return (k_work_busy_get(&blocker) & K_WORK_RUNNING) != 0; }));
    EXPECT_EQ(k_work_submit(&a), 1);
    EXPECT_EQ(k_work_submit(&b), 1);
    EXPECT_EQ(k_work_submit(&a), 0) << "already queued";
    EXPECT_EQ(k_work_cancel(&b), 0);
    // The cancel took b off the queue, so this submit returns 1 again and places b behind a. The
    // refused second submit of a did not add another run, hence "ab".
    EXPECT_EQ(k_work_submit(&b), 1);
    k_sem_give(&gate);
    // b is last in the queue, so once it has run, the blocker and a are finished too and the items
    // on this stack frame are no longer in use.
    k_work_flush(&b, &sync);
    EXPECT_EQ(order, "ab");
}
