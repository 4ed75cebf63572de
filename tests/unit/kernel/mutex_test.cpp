// Mutexes: a try-lock from another thread fails at once while the owner holds it (also while the
// owner nests), the owner may relock, and release order hands the mutex to a waiter.
#include "kernel_test_util.h"

// Uses the test's own thread as the owner and short-lived kernel threads as rivals, since a second
// lock by the owner would nest instead of competing. Their results come back through atomics that
// are read after a join. The virtual clock moves only when a test advances it, so a try-lock that
// waited would never finish, and deadlines can be checked to the unit.
class MutexTest : public VirtualClockTest {};

TEST_F(MutexTest, TryLockFailsAtOnceWhileOwnerHoldsItAndOwnerMayRelock) {
    K_MUTEX_DEFINE(mutex);
    ASSERT_EQ(k_mutex_lock(&mutex, K_FOREVER), 0);
    ASSERT_EQ(k_mutex_lock(&mutex, K_NO_WAIT), 0) << "the owner relocks";

    std::atomic<int> try_result{1};
    KThread other([&] { try_result = k_mutex_lock(&mutex, K_NO_WAIT); });
    ASSERT_TRUE(other.join()) << "a try-lock must not wait, even on a clock that stands still";
    EXPECT_EQ(try_result, -EBUSY);

    // The count goes from 2 to 1, and the second unlock below brings it to 0.
    EXPECT_EQ(k_mutex_unlock(&mutex), 0);
    KThread still_held([&] { try_result = k_mutex_lock(&mutex, K_NO_WAIT); });
    ASSERT_TRUE(still_held.join());
    EXPECT_EQ(try_result, -EBUSY) << "one unlock of two nested locks keeps it held";

    EXPECT_EQ(k_mutex_unlock(&mutex), 0);
    KThread now_free([&] {
        try_result = k_mutex_lock(&mutex, K_NO_WAIT);
        // The thread that took the mutex must release it, because another thread would get -EPERM.
        k_mutex_unlock(&mutex);
    });
    ASSERT_TRUE(now_free.join());
    EXPECT_EQ(try_result, 0);
}

TEST_F(MutexTest, UnlockErrors) {
    K_MUTEX_DEFINE(mutex);
    EXPECT_EQ(k_mutex_unlock(&mutex), -EINVAL) << "not locked";
    ASSERT_EQ(k_mutex_lock(&mutex, K_NO_WAIT), 0);
    std::atomic<int> rc{0};
    KThread stranger([&] { rc = k_mutex_unlock(&mutex); });
    ASSERT_TRUE(stranger.join());
    EXPECT_EQ(rc, -EPERM);
    // The stranger's failed unlock changed nothing, so the owner's single lock is still there to
    // release.
    EXPECT_EQ(k_mutex_unlock(&mutex), 0);
}

TEST_F(MutexTest, TimedLockGivesUpAtItsDeadlineAndAWaiterInheritsOnRelease) {
    K_MUTEX_DEFINE(mutex);
    ASSERT_EQ(k_mutex_lock(&mutex, K_FOREVER), 0);

    std::atomic<int> timed{1};
    KThread impatient([&] { timed = k_mutex_lock(&mutex, K_MSEC(2)); });
    ASSERT_TRUE(impatient.blocked());
    // 2 ms are 20 units, so 19 is one short of the deadline.
    sim_clock_advance(19);
    EXPECT_FALSE(impatient.done());
    sim_clock_advance(1);
    ASSERT_TRUE(impatient.join());
    EXPECT_EQ(timed, -EAGAIN);

    std::atomic<int> patient_rc{1};
    std::atomic<bool> owned_after{false};
    KThread patient([&] {
        patient_rc = k_mutex_lock(&mutex, K_FOREVER);
        // Read while the lock is held, when no other thread can change the owner.
        owned_after = mutex.owner == k_current_get();
        k_mutex_unlock(&mutex);
    });
    ASSERT_TRUE(patient.blocked());
    EXPECT_EQ(k_mutex_unlock(&mutex), 0);
    ASSERT_TRUE(patient.join());
    EXPECT_EQ(patient_rc, 0);
    EXPECT_TRUE(owned_after);
}
