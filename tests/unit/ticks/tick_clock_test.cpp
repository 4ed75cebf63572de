// The supervisor clock over the virtual kernel clock, the counted 1-ms tick, and the port's
// deadline-driven sleep and wake-up of the main thread.
#include <atomic>
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "ticks_fixture.h"

// The subsystems' tick work (this program links these in place of the face library kv_face_tick_work),
// counting what the tick drives.
static std::atomic<int> fs_ticks{0};
static std::atomic<int> fs_background_runs{0};
void supervisor_tick_work(void) { fs_ticks++; }
void supervisor_tick_background_work(void) { fs_background_runs++; }

namespace {

class TickTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        background_callback_reset();
        background_callback_run_all();
        fs_ticks = 0;
        fs_background_runs = 0;
    }
    void TearDown() override {
        supervisor_disable_tick();  // harmless when already stopped
        VirtualClockTest::TearDown();
    }
    // Kernel ticks of 100 us; the supervisor tick is 10 of them.
    int ticks_over(k_ticks_t kernel_ticks) {
        int before = fs_ticks;
        sim_clock_advance(kernel_ticks);
        return fs_ticks - before;
    }
};

TEST_F(TickTest, EnableCountDecidesWhetherTheTickRuns) {
    supervisor_enable_tick();
    supervisor_enable_tick();
    EXPECT_EQ(ticks_over(30), 3);
    supervisor_disable_tick();
    EXPECT_EQ(ticks_over(30), 3) << "one user still needs the tick";
    supervisor_disable_tick();
    EXPECT_EQ(ticks_over(30), 0);
    supervisor_disable_tick();  // a third disable must not make the count negative
    supervisor_enable_tick();
    EXPECT_EQ(ticks_over(30), 3);
    supervisor_disable_tick();
    EXPECT_EQ(ticks_over(30), 0);
}

TEST_F(TickTest, TicksWaitingForTheMainThreadCollapseIntoOneRun) {
    supervisor_enable_tick();
    EXPECT_EQ(ticks_over(50), 5);
    supervisor_disable_tick();
    background_callback_run_all();
    EXPECT_EQ(fs_background_runs, 1);
    background_callback_run_all();
    EXPECT_EQ(fs_background_runs, 1);
}

TEST_F(TickTest, RawTicksAdvance1024PerSecondAndMillisecondsFollow) {
    uint8_t sub0, sub1;
    uint64_t raw0 = port_get_raw_ticks(&sub0);
    uint64_t ms0 = supervisor_ticks_ms64();
    uint64_t fine0 = _get_raw_subticks();
    sim_clock_advance(10000);
    uint64_t raw1 = port_get_raw_ticks(&sub1);
    EXPECT_EQ(raw1 - raw0, 1024u);
    EXPECT_EQ(sub1, sub0);
    EXPECT_LT(sub1, 32);
    EXPECT_EQ(_get_raw_subticks() - fine0, 32768u);
    EXPECT_EQ(supervisor_ticks_ms64() - ms0, 1000u);
}

TEST_F(TickTest, MillisecondsBeyond32BitsKeepCountingAndTheLowWordWraps) {
    // About 50 days of uptime: past 2^32 ms.
    k_ticks_t target = (k_ticks_t)(((1ull << 32) + 5000) * 10);
    if (k_uptime_ticks() < target) sim_clock_advance(target - k_uptime_ticks());
    uint64_t ms = supervisor_ticks_ms64();
    EXPECT_GT(ms, 1ull << 32);
    EXPECT_EQ(supervisor_ticks_ms32(), (uint32_t)ms);
    uint32_t before = supervisor_ticks_ms32();
    sim_clock_advance(10000);
    EXPECT_EQ((uint32_t)(supervisor_ticks_ms32() - before), 1000u) << "wrapping intervals still subtract";
}

// ---- main-thread sleep ----

class IdleTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        align_clock();
        // Consume any wake-up left by earlier tests, so it cannot end the first sleep here.
        port_wake_main_task();
        port_idle_until_interrupt();
    }
};

TEST_F(IdleTest, EarliestRequestedDeadlineBeforeASleepWins) {
    // 2 raw ticks are 19 kernel ticks (rounded down); 5 are 48.
    const uint64_t orders[2][2] = {{5, 2}, {2, 5}};
    for (const auto &order : orders) {
        KThread sleeper([&] {
            port_interrupt_after_ticks(order[0]);
            port_interrupt_after_ticks(order[1]);
            port_idle_until_interrupt();
        });
        ASSERT_TRUE(sleeper.blocked());
        sim_clock_advance(18);
        EXPECT_FALSE(sleeper.done());
        sim_clock_advance(1);
        EXPECT_TRUE(sleeper.join());
    }
}

TEST_F(IdleTest, EachSleepNeedsItsOwnDeadlineAndAWakeUpEndsIt) {
    KThread sleeper([] {
        port_interrupt_after_ticks(1);
        port_idle_until_interrupt();
        port_idle_until_interrupt();  // no request: only a wake-up ends this one
    });
    ASSERT_TRUE(sleeper.blocked());
    sim_clock_advance(9);
    ASSERT_TRUE(eventually([&] { return sleeper.blocked(0); }));
    sim_clock_advance(100000);
    EXPECT_FALSE(sleeper.done());
    in_isr([] { port_wake_main_task_from_isr(); });
    EXPECT_TRUE(sleeper.join());
}

TEST_F(IdleTest, WakeUpPostedBeforeTheSleepEndsItAtOnce) {
    port_wake_main_task();
    KThread sleeper([] { port_idle_until_interrupt(); });
    EXPECT_TRUE(sleeper.join());
}

TEST_F(IdleTest, PlainTaskSleepCountsMillisecondsAndNegativeIsZero) {
    KThread negative([] { port_task_sleep_ms(-5); });
    EXPECT_TRUE(negative.join());
    KThread sleeper([] { port_task_sleep_ms(3); });
    ASSERT_TRUE(sleeper.blocked());
    sim_clock_advance(29);
    EXPECT_FALSE(sleeper.done());
    sim_clock_advance(1);
    EXPECT_TRUE(sleeper.join());
}

}  // namespace
