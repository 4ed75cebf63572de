// Time-outs on the virtual clock end exactly at their deadline, the advance runs woken threads
// before moving on, and the clock stays monotonic when switching between virtual and real time.
#include <vector>
#include "kernel_test_util.h"

// These tests park a thread in a timed call, move the virtual clock by hand and compare the tick
// at which the call returned. One tick is 100 microseconds, so K_MSEC(5) is 50 ticks. A test first
// waits until the thread is blocked and only then advances; otherwise the wait could begin at a
// later tick and its deadline would shift. Results travel back through atomics whose start values
// differ from the expected outcome.
class TimeoutTest : public VirtualClockTest {};

TEST_F(TimeoutTest, SemTakeTimesOutExactlyAtItsDeadline) {
    struct k_sem sem;
    k_sem_init(&sem, 0, 1);
    int64_t t0 = k_uptime_ticks();
    std::atomic<int> rc{1};
    std::atomic<int64_t> returned_at{0};
    KThread taker([&] {
        rc = k_sem_take(&sem, K_MSEC(5));
        returned_at = k_uptime_ticks();
    });
    ASSERT_TRUE(taker.blocked());
    sim_clock_advance(49);
    EXPECT_TRUE(taker.blocked(0)) << "still waiting one tick before the deadline";
    sim_clock_advance(1);
    EXPECT_TRUE(taker.done()) << "the advance lets the woken thread finish before returning";
    EXPECT_EQ(rc, -EAGAIN);
    EXPECT_EQ(returned_at, t0 + 50);

    k_sem_give(&sem);
    EXPECT_EQ(k_sem_count_get(&sem), 1u) << "a give after the time-out is not lost to the late waiter";
}

TEST_F(TimeoutTest, GiveBeforeTheDeadlineEndsTheWaitWithSuccess) {
    struct k_sem sem;
    k_sem_init(&sem, 0, 1);
    std::atomic<int> rc{1};
    KThread taker([&] { rc = k_sem_take(&sem, K_MSEC(5)); });
    ASSERT_TRUE(taker.blocked());
    // Only 30 of the 50 ticks pass, so the give arrives while the taker still waits.
    sim_clock_advance(30);
    k_sem_give(&sem);
    ASSERT_TRUE(taker.join());
    EXPECT_EQ(rc, 0);
    // The unit went straight to the waiter, so none is left in the count.
    EXPECT_EQ(k_sem_count_get(&sem), 0u);
    sim_clock_advance(100);  // the cancelled deadline must not fire into a finished wait
}

TEST_F(TimeoutTest, TimeoutArgumentForms) {
    struct k_sem sem;
    k_sem_init(&sem, 0, 1);
    // The two failures differ: not waiting at all gives -EBUSY, while a deadline that has already
    // passed counts as a time-out and gives -EAGAIN.
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), -EBUSY);
    EXPECT_EQ(k_sem_take(&sem, K_TIMEOUT_ABS_TICKS(k_uptime_ticks() - 1)), -EAGAIN) << "deadline already past";

    struct Case {
        // The absolute form reads the uptime when it is called. Built together with the table, its
        // deadline would be long past, because the cases before it advance the clock by 7 + 3 + 20
        // + 10000 = 10030 ticks.
        std::function<k_timeout_t()> timeout;  // made when the wait starts
        // The expected wait in ticks. Partial ticks round up so that a wait is not cut short: 250
        // microseconds is 2.5 ticks and becomes 3.
        int64_t ticks;
    } cases[] = {{[] { return K_TICKS(7); }, 7},
                 {[] { return K_USEC(250); }, 3},
                 {[] { return K_MSEC(2); }, 20},
                 {[] { return K_SECONDS(1); }, 10000},
                 {[] { return K_TIMEOUT_ABS_TICKS(k_uptime_ticks() + 12); }, 12}};
    for (const Case &c : cases) {
        int64_t t0 = k_uptime_ticks();
        std::atomic<int64_t> at{0};
        KThread taker([&] {
            k_sem_take(&sem, c.timeout());
            at = k_uptime_ticks();
        });
        ASSERT_TRUE(taker.blocked());
        sim_clock_advance(c.ticks);
        // The thread holds references to c and at, so it has to end within this iteration.
        ASSERT_TRUE(taker.join());
        EXPECT_EQ(at - t0, c.ticks);
    }
}

TEST_F(TimeoutTest, AdvanceStepsThroughEveryDeadlineOfALoopingThread) {
    std::atomic<int> wakeups{0};
    std::atomic<int64_t> last{0};
    KThread sleeper([&] {
        for (int i = 0; i < 5; i++) {
            k_msleep(1);
            wakeups++;
            last = k_uptime_ticks();
        }
    });
    ASSERT_TRUE(sleeper.blocked());
    int64_t t0 = k_uptime_ticks();
    // The 45 ticks cover the wake-ups at 10, 20, 30 and 40; the fifth is due at 50. Jumping
    // straight to the end would give one wake-up, with the next sleep starting at 45.
    sim_clock_advance(45);
    EXPECT_EQ(wakeups, 4) << "each sleep of the loop started from the tick the previous one ended";
    EXPECT_EQ(last, t0 + 40);
    sim_clock_advance(5);
    EXPECT_EQ(wakeups, 5);
}

TEST_F(TimeoutTest, WakeupEndsASleepEarlyAndReportsWhatIsLeft) {
    std::atomic<int32_t> left{-2};
    KThread sleeper([&] { left = k_msleep(100); });
    ASSERT_TRUE(sleeper.blocked());
    // 300 ticks are 30 ms of the 100 ms sleep, so the early wake-up has 70 ms to report.
    sim_clock_advance(300);
    k_wakeup(sleeper.tid());
    ASSERT_TRUE(sleeper.join());
    EXPECT_EQ(left, 70);
}

TEST_F(TimeoutTest, TimepointsCountDownAndForeverNeverExpires) {
    k_timepoint_t soon = sys_timepoint_calc(K_MSEC(1));
    k_timepoint_t never = sys_timepoint_calc(K_FOREVER);
    // K_FOREVER gives a time point that sorts after every finite one.
    EXPECT_LT(sys_timepoint_cmp(soon, never), 0);
    sim_clock_advance(4);
    // The time point is fixed when it is calculated, so the time-out made from it shrinks: 10
    // ticks less the 4 passed leaves 6.
    EXPECT_EQ(sys_timepoint_timeout(soon).ticks, 6);
    EXPECT_FALSE(sys_timepoint_expired(soon));
    sim_clock_advance(6);
    EXPECT_TRUE(sys_timepoint_expired(soon));
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(never), K_FOREVER));
    // A zero wait ends at the moment it is calculated, so it is expired at once.
    EXPECT_TRUE(sys_timepoint_expired(sys_timepoint_calc(K_NO_WAIT)));
}

TEST(ClockTest, UptimeIsMonotonicAcrossClockSwitchesAndVirtualTimeStandsStill) {
    int64_t before = k_uptime_ticks();
    sim_clock_set_virtual(true);
    int64_t frozen = k_uptime_ticks();
    EXPECT_GE(frozen, before);
    // On the real clock 1000 microseconds would be 10 ticks; virtual time moves only through
    // sim_clock_advance.
    k_busy_wait(1000);
    EXPECT_EQ(k_uptime_ticks(), frozen);
    sim_clock_advance(12345);
    EXPECT_EQ(k_uptime_ticks(), frozen + 12345);
    // All three readings come from one clock: 10 ticks make a millisecond, rounded down, and each
    // tick is 100 cycles, so a cycle is one microsecond.
    EXPECT_EQ(k_uptime_get(), (frozen + 12345) / 10);
    EXPECT_EQ(k_cycle_get_64(), (uint64_t)(frozen + 12345) * 100);
    sim_clock_set_virtual(false);
    EXPECT_GE(k_uptime_ticks(), frozen + 12345) << "real time resumes from the virtual time";
}

TEST(ClockTest, RealClockSleepsAndTimeoutsLastAtLeastTheirDuration) {
    int64_t t0 = k_uptime_ticks();
    k_msleep(2);
    // 2 ms is 20 ticks. Only the lower bound is checked, since the host may wake the thread late.
    EXPECT_GE(k_uptime_ticks() - t0, 20);

    struct k_sem sem;
    k_sem_init(&sem, 0, 1);
    t0 = k_uptime_ticks();
    EXPECT_EQ(k_sem_take(&sem, K_MSEC(3)), -EAGAIN);
    EXPECT_GE(k_uptime_ticks() - t0, 30);
}

// The first clock readings of a process, taken by many threads at once while one of them fixes the
// start of time, are all small: none is taken against a start that is still to come. Runs alone in its
// process, so these are the process's first readings.
TEST(ClockStartTest, FirstReadingsFromManyThreadsAreNeverBeforeTheStart) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, so the arrays need no lock; the joins make the values
    // visible to the checks.
    uint64_t us[kThreads];
    int64_t ticks[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&, i] {
            ready++;
            // Spinning instead of sleeping lets the threads take their first readings as close
            // together as possible once go is set.
            while (!go) {
            }
            us[i] = k_cycle_get_64();
            ticks[i] = k_uptime_ticks();
        });
    }
    // go is held back until every thread has reported in, so that no thread starts late and misses
    // the race.
    while (ready < kThreads) {
    }
    go = true;
    for (auto &t : threads) t.join();
    for (int i = 0; i < kThreads; i++) {
        // The cycle count is unsigned, so a reading from before the start would wrap to a huge
        // number. The limit of 3600000000 microseconds, one hour, catches that; the signed ticks
        // are checked for being negative instead.
        EXPECT_LT(us[i], 3600000000ull) << "thread " << i;
        EXPECT_GE(ticks[i], 0) << "thread " << i;
    }
}
