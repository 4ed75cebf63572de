// Threads: the given stack memory is used when large enough, delayed and held starts, joining,
// priorities ordering waiters, names.
#include <mutex>
#include <vector>
#include "kernel_test_util.h"

namespace {
// big_stack exceeds K_SIM_HOST_STACK_MIN by 1024 bytes, so a thread is expected to run on it. The
// 1024 bytes of small_stack are expected to be replaced by a stack from the host.
K_THREAD_STACK_DEFINE(big_stack, K_SIM_HOST_STACK_MIN + 1024);
K_THREAD_STACK_DEFINE(small_stack, 1024);
struct StackProbe {
    std::atomic<uintptr_t> local{0};
};
void probe_stack(void *p1, void *, void *) {
    int here = 0;
    // The address of a local variable shows which stack the thread runs on. It is kept as an
    // integer because it is only compared with array bounds, after the thread has ended.
    static_cast<StackProbe *>(p1)->local = (uintptr_t)&here;
}
}  // namespace

TEST(ThreadTest, GivenStackIsUsedWhenLargeEnoughElseTheHostProvidesOne) {
    StackProbe big, small;
    struct k_thread t1, t2;
    k_thread_create(&t1, big_stack, K_THREAD_STACK_SIZEOF(big_stack), probe_stack, &big, NULL, NULL, 5, 0, K_NO_WAIT);
    k_thread_create(&t2, small_stack, K_THREAD_STACK_SIZEOF(small_stack), probe_stack, &small, NULL, NULL, 5, 0,
                    K_NO_WAIT);
    // Both joins must come before the probes are read, and before the thread records and probes go
    // out of scope.
    ASSERT_EQ(k_thread_join(&t1, K_FOREVER), 0);
    ASSERT_EQ(k_thread_join(&t2, K_FOREVER), 0);
    uintptr_t lo = (uintptr_t)big_stack, hi = lo + sizeof(big_stack);
    EXPECT_TRUE(big.local >= lo && big.local < hi);
    uintptr_t slo = (uintptr_t)small_stack, shi = slo + sizeof(small_stack);
    // Without this check a probe that never ran would pass the next one, since its initial 0 also
    // lies outside small_stack.
    EXPECT_NE(small.local, 0u);
    EXPECT_FALSE(small.local >= slo && small.local < shi);
}

class ThreadClockTest : public VirtualClockTest {};

TEST_F(ThreadClockTest, DelayedStartHeldStartAndJoinResults) {
    std::atomic<bool> delayed_ran{false}, held_ran{false};
    KThread delayed([&] { delayed_ran = true; }, 5, K_MSEC(1));
    ASSERT_TRUE(delayed.blocked());
    // The delay of K_MSEC(1) is 10 ticks: after 9 the thread has not run, and the tenth starts it.
    sim_clock_advance(9);
    EXPECT_FALSE(delayed_ran);
    sim_clock_advance(1);
    EXPECT_TRUE(delayed_ran);

    // K_FOREVER as the start delay holds the thread back until k_thread_start, however far the
    // clock moves.
    KThread held([&] { held_ran = true; }, 5, K_FOREVER);
    ASSERT_TRUE(held.blocked());
    EXPECT_EQ(k_thread_join(held.tid(), K_NO_WAIT), -EBUSY);
    std::atomic<int> timed_join{1};
    // A join without waiting gives -EBUSY on an unfinished thread, while a join whose time runs
    // out gives -EAGAIN. The start value 1 is neither 0 nor a negative error code.
    KThread joiner([&] { timed_join = k_thread_join(held.tid(), K_MSEC(1)); });
    ASSERT_TRUE(joiner.blocked());
    sim_clock_advance(10);
    ASSERT_TRUE(joiner.join());
    EXPECT_EQ(timed_join, -EAGAIN);
    EXPECT_FALSE(held_ran);
    k_thread_start(held.tid());
    ASSERT_TRUE(held.join());
    EXPECT_TRUE(held_ran);
    EXPECT_EQ(k_thread_join(k_current_get(), K_NO_WAIT), -EDEADLK);
}

TEST_F(ThreadClockTest, WaitersAreServedByPriorityThenArrival) {
    struct k_sem sem;
    k_sem_init(&sem, 0, 10);
    std::mutex lock;
    std::vector<int> served;
    auto taker = [&](int id) {
        // id is captured by value because the parameter is gone once taker returns. The semaphore,
        // mutex and vector are shared by reference and outlive the threads, which are joined
        // below.
        return [&, id] {
            k_sem_take(&sem, K_FOREVER);
            std::lock_guard<std::mutex> g(lock);
            served.push_back(id);
        };
    };
    // id = priority * 10 + arrival
    KThread a(taker(70), 7);
    // Each thread must be seen waiting before the next one starts. This fixes the arrival order,
    // which decides between 70 and 71 at the same priority.
    ASSERT_TRUE(a.blocked());
    KThread b(taker(30), 3);
    ASSERT_TRUE(b.blocked());
    KThread c(taker(71), 7);
    ASSERT_TRUE(c.blocked());
    KThread d(taker(50), 5);
    ASSERT_TRUE(d.blocked());
    // A lower number is a higher priority, so the turns are 3, 5, 7, 7.
    KThread *by_turn[] = {&b, &d, &a, &c};
    for (KThread *next : by_turn) {
        k_sem_give(&sem);
        // Joining after each single give lets that thread record its id before the next is woken,
        // so served shows the wake-up order and not a race for the mutex.
        ASSERT_TRUE(next->join());
    }
    EXPECT_EQ(served, (std::vector<int>{30, 50, 70, 71}));
}

TEST(ThreadTest, PriorityAndNameAreRecorded) {
    k_tid_t self = k_current_get();
    EXPECT_EQ(k_current_get(), self) << "a host thread keeps one record";
    int old = k_thread_priority_get(self);
    k_thread_priority_set(self, 14);
    EXPECT_EQ(k_thread_priority_get(self), 14);
    // The host thread keeps its record beyond this test, so the old priority is put back.
    k_thread_priority_set(self, old);
    // NULL names the calling thread, as the read through self confirms.
    k_thread_name_set(NULL, "a-rather-long-thread-name-here");
    EXPECT_STREQ(k_thread_name_get(self), "a-rather-long-thread-name-here");
}
