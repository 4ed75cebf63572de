// Kernel timers on the virtual clock: periodic expiry once per period in interrupt context, order
// of deadlines, status, stopping, and restarting.
#include <mutex>
#include <vector>
#include "kernel_test_util.h"

namespace {
// What the timer callbacks saw. The mutex guards the list while callbacks append to it; the flag
// and the counter are atomic instead.
struct Record {
    std::mutex lock;
    std::vector<std::pair<char, int64_t>> fired;  // timer tag, tick
    std::atomic<bool> all_in_isr{true};
    std::atomic<int> stops{0};
};
// A callback receives only its timer, so it finds the current test's record through this pointer.
// SetUp sets it before a timer starts, and no timer using these callbacks may still be running
// when the fixture goes away.
Record *record;

void expiry(struct k_timer *timer) {
    // The flag is only ever cleared here, so a single call outside interrupt context is enough to
    // fail the test.
    if (!k_is_in_isr()) record->all_in_isr = false;
    std::lock_guard<std::mutex> g(record->lock);
    // The user data must point to a char that is set before the start and lives as long as the
    // timer runs.
    record->fired.push_back({*(char *)k_timer_user_data_get(timer), k_uptime_ticks()});
}
void stopped(struct k_timer *) { record->stops++; }
}  // namespace

class TimerTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        record = &rec;
    }
    // GoogleTest builds a new fixture for each test, so the record starts out empty.
    Record rec;
};

TEST_F(TimerTest, PeriodicTimerFiresOncePerPeriodInInterruptContext) {
    struct k_timer timer;
    char tag = 'p';
    k_timer_init(&timer, expiry, stopped);
    k_timer_user_data_set(&timer, &tag);
    int64_t t0 = k_uptime_ticks();
    k_timer_start(&timer, K_TICKS(10), K_TICKS(10));

    sim_clock_advance(9);
    EXPECT_TRUE(rec.fired.empty());
    sim_clock_advance(1);
    ASSERT_EQ(rec.fired.size(), 1u);
    // The clock now stands at t0 + 35, past the expiries at 10, 20 and 30. The next is due at 40,
    // which leaves the 5 ticks checked below.
    sim_clock_advance(25);
    ASSERT_EQ(rec.fired.size(), 3u);
    for (size_t i = 0; i < rec.fired.size(); i++) {
        EXPECT_EQ(rec.fired[i].second, t0 + 10 * (int64_t)(i + 1));
    }
    EXPECT_TRUE(rec.all_in_isr);
    // The status counts the expiries since it was last read.
    EXPECT_EQ(k_timer_status_get(&timer), 3u);
    EXPECT_EQ(k_timer_status_get(&timer), 0u) << "reading the status resets it";
    EXPECT_EQ(k_timer_remaining_ticks(&timer), 5);

    k_timer_stop(&timer);
    EXPECT_EQ(rec.stops, 1);
    sim_clock_advance(100);
    EXPECT_EQ(rec.fired.size(), 3u);
    k_timer_stop(&timer);
    EXPECT_EQ(rec.stops, 1) << "stopping a stopped timer does not call the stop function";
}

TEST_F(TimerTest, DeadlinesInOneAdvanceFireInOrder) {
    struct k_timer a, b, c;
    char ta = 'a', tb = 'b', tc = 'c';
    for (auto [t, tag] : {std::pair{&a, &ta}, {&b, &tb}, {&c, &tc}}) {
        k_timer_init(t, expiry, NULL);
        k_timer_user_data_set(t, tag);
    }
    k_timer_start(&a, K_TICKS(10), K_TICKS(10));
    // A period of K_NO_WAIT or K_FOREVER makes a timer fire once, so only a repeats.
    k_timer_start(&b, K_TICKS(15), K_NO_WAIT);
    k_timer_start(&c, K_TICKS(20), K_FOREVER);
    sim_clock_advance(30);
    std::string order;
    for (auto &f : rec.fired) order += f.first;
    // a at 10, b at 15; at 20 c was waiting before a re-armed itself, so c goes first; a at 30.
    EXPECT_EQ(order, "abcaa");
    // The timer is still periodic and lives on this stack frame, so it must be stopped before the
    // test returns.
    k_timer_stop(&a);
}

TEST_F(TimerTest, RestartResetsStatusAndDeadlineAndForeverDurationDoesNotStart) {
    struct k_timer timer;
    char tag = 'r';
    k_timer_init(&timer, expiry, NULL);
    k_timer_user_data_set(&timer, &tag);
    k_timer_start(&timer, K_TICKS(5), K_NO_WAIT);
    sim_clock_advance(5);
    EXPECT_EQ(rec.fired.size(), 1u);
    int64_t t1 = k_uptime_ticks();
    k_timer_start(&timer, K_TICKS(8), K_NO_WAIT);
    // The first expiry was never read, so the status would be 1 here if the restart did not clear
    // it.
    EXPECT_EQ(k_timer_status_get(&timer), 0u);
    EXPECT_EQ(k_timer_expires_ticks(&timer), t1 + 8);
    sim_clock_advance(8);
    EXPECT_EQ(rec.fired.size(), 2u);
    EXPECT_EQ(k_timer_remaining_ticks(&timer), 0) << "a one-shot timer is done";

    // A first duration of K_FOREVER keeps the timer from starting, even with a period of one tick.
    k_timer_start(&timer, K_FOREVER, K_TICKS(1));
    sim_clock_advance(50);
    EXPECT_EQ(rec.fired.size(), 2u);
}

TEST_F(TimerTest, StatusSyncWaitsForTheNextExpiry) {
    struct k_timer timer;
    k_timer_init(&timer, NULL, NULL);
    k_timer_start(&timer, K_TICKS(30), K_NO_WAIT);
    // 99 cannot be mistaken for the single expiry that the waiter should report.
    std::atomic<uint32_t> status{99};
    KThread waiter([&] { status = k_timer_status_sync(&timer); });
    ASSERT_TRUE(waiter.blocked());
    sim_clock_advance(30);
    ASSERT_TRUE(waiter.join());
    EXPECT_EQ(status, 1u);
}

namespace {
struct k_timer self_restarting;
std::atomic<int> restarts;
void restart_now(struct k_timer *timer) {
    // The limit ends the chain if a restart with no wait were to fire again within the same tick.
    // The test would then fail on the count instead of hanging.
    if (++restarts < 1000) k_timer_start(timer, K_NO_WAIT, K_NO_WAIT);
}
}  // namespace

TEST_F(TimerTest, TimerRestartedFromItsExpiryWithNoWaitFiresOncePerTick) {
    restarts = 0;
    k_timer_init(&self_restarting, restart_now, NULL);
    k_timer_start(&self_restarting, K_NO_WAIT, K_NO_WAIT);
    sim_clock_advance(10);
    // Ten ticks give ten runs, so a restart from the callback waits for another tick.
    EXPECT_EQ(restarts, 10);
    k_timer_stop(&self_restarting);
}

TEST(TimerRealClock, PeriodicTimerRunsOnTheRealClock) {
    // Static storage lets the lambda use the counter without a capture, which it needs to convert
    // to a plain function pointer. The reset below covers repeated runs in one process.
    static std::atomic<int> count;
    count = 0;
    struct k_timer timer;
    k_timer_init(&timer, [](struct k_timer *) { count++; }, NULL);
    k_timer_start(&timer, K_TICKS(10), K_TICKS(10));
    // Real time goes on while the test looks, so it asks for at least three expiries, not an exact
    // number.
    EXPECT_TRUE(eventually([] { return count >= 3; }));
    k_timer_stop(&timer);
}
