// Helpers for the kernel tests: kernel threads running a lambda, bounded real-time waits, and a
// fixture that puts the kernel on the virtual clock.
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include "platform/kernel.h"
#include "platform/sim_clock.h"

// Generous bound for anything that needs the host to schedule a thread (loaded 2-core machines).
constexpr uint32_t kHostSlackMs = 10000;

// Polls `cond` until it holds or `ms` of real time pass.
inline bool eventually(const std::function<bool()> &cond, uint32_t ms = kHostSlackMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return cond();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A kernel thread running `body`; joined (bounded) on destruction.
class KThread {
  public:
    explicit KThread(std::function<void()> body, int prio = 5, k_timeout_t delay = K_NO_WAIT)
        : body_(std::move(body)) {
        k_thread_create(&thread_, NULL, 0, &KThread::entry, this, NULL, NULL, prio, 0, delay);
    }
    ~KThread() { join(); }
    bool join(uint32_t ms = kHostSlackMs) {
        if (joined_) return true;
        // The joiner may be on the virtual clock: wait on the real clock instead.
        if (!eventually([this] { return done_.load(); }, ms)) return false;
        joined_ = k_thread_join(&thread_, K_FOREVER) == 0;
        return joined_;
    }
    bool done() const { return done_.load(); }
    k_tid_t tid() { return &thread_; }
    bool blocked(uint32_t ms = kHostSlackMs) { return sim_thread_wait_blocked(&thread_, ms); }

  private:
    static void entry(void *self, void *, void *) {
        auto *t = static_cast<KThread *>(self);
        t->body_();
        t->done_ = true;
    }
    std::function<void()> body_;
    struct k_thread thread_ = {};
    std::atomic<bool> done_{false};
    bool joined_ = false;
};

class VirtualClockTest : public ::testing::Test {
  protected:
    void SetUp() override { sim_clock_set_virtual(true); }
    void TearDown() override { sim_clock_set_virtual(false); }
};
