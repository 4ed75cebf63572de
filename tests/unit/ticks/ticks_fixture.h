// Shared by the tick, delay and time tests: the virtual clock aligned so that raw ticks, subticks and
// kernel ticks meet exactly, a fresh interpreter over a static heap, and an interrupt-context helper.
#pragma once
#include <functional>
#include "platform/kernel.h"
#include "platform/sim_clock.h"
#include "platform/sim_irq.h"
#include "unit/kernel/kernel_test_util.h"
#include "unit/object/object_fixture.h"

// 625 kernel ticks are exactly 2048 subticks (64 raw ticks): deadlines on this grid are met exactly,
// so a delay never ends in the sub-raw-tick spin, which the virtual clock would not move through.
constexpr k_ticks_t kGridTicks = 625;

inline void align_clock() {
    k_ticks_t off = k_uptime_ticks() % kGridTicks;
    if (off != 0) sim_clock_advance(kGridTicks - off);
}

// Runs f in interrupt context on the calling thread.
inline void in_isr(std::function<void()> f) {
    sim_irq_run([](void *arg) { (*static_cast<std::function<void()> *>(arg))(); }, &f);
}

class TicksTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        sim_clock_set_virtual(true);
        align_clock();
    }
    void TearDown() override {
        sim_clock_set_virtual(false);
        ObjectTest::TearDown();
    }
};
