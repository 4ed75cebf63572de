// k_poll over a signal, a semaphore and a FIFO: reports what is ready without taking it, wakes
// on a signal raised in interrupt context, times out, and reports a cancelled wait.
#include "kernel_test_util.h"
#include "platform/sim_irq.h"

namespace {
// An entry for the FIFO, which uses the first word of the caller's own memory as its link instead
// of copying the item. The link must therefore stay first, and the item must stay alive while it
// is queued.
struct Item {
    void *reserved;  // the queue's link
    int value;
};
}  // namespace

class PollTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        k_poll_signal_init(&signal);
        k_sem_init(&sem, 0, 5);
        k_fifo_init(&fifo);
        // Each event keeps a pointer to its object, so the index tells the objects apart in the
        // tests: 0 is the signal, 1 the semaphore and 2 the FIFO.
        k_poll_event_init(&events[0], K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &signal);
        k_poll_event_init(&events[1], K_POLL_TYPE_SEM_AVAILABLE, K_POLL_MODE_NOTIFY_ONLY, &sem);
        k_poll_event_init(&events[2], K_POLL_TYPE_FIFO_DATA_AVAILABLE, K_POLL_MODE_NOTIFY_ONLY, &fifo);
    }
    struct k_poll_signal signal;
    struct k_sem sem;
    struct k_fifo fifo;
    struct k_poll_event events[3];
};

TEST_F(PollTest, SignalRaisedInInterruptWakesThePoller) {
    std::atomic<int> rc{1};
    KThread poller([&] { rc = k_poll(events, 3, K_FOREVER); });
    ASSERT_TRUE(poller.blocked());
    // A lambda without captures is needed to convert to a plain handler function, so the signal is
    // reached through a static pointer.
    static struct k_poll_signal *sig;
    sig = &signal;
    ASSERT_EQ(sim_irq_raise([](void *) { k_poll_signal_raise(sig, 42); }, NULL), 0);
    ASSERT_TRUE(poller.join());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(events[0].state, (uint32_t)K_POLL_STATE_SIGNALED);
    EXPECT_EQ(events[1].state, (uint32_t)K_POLL_STATE_NOT_READY);
    EXPECT_EQ(events[2].state, (uint32_t)K_POLL_STATE_NOT_READY);
    unsigned int signaled;
    int result;
    k_poll_signal_check(&signal, &signaled, &result);
    EXPECT_EQ(signaled, 1u);
    EXPECT_EQ(result, 42);
    // A signal stays raised after the poll and the check, until it is reset here.
    k_poll_signal_reset(&signal);
    k_poll_signal_check(&signal, &signaled, &result);
    EXPECT_EQ(signaled, 0u);
}

TEST_F(PollTest, ReadyObjectsAreReportedNotTaken) {
    k_sem_give(&sem);
    Item item{NULL, 9};
    k_fifo_put(&fifo, &item);
    // One ready object is enough for 0, so the states must be read to learn which ones are ready.
    ASSERT_EQ(k_poll(events, 3, K_NO_WAIT), 0);
    EXPECT_EQ(events[0].state, (uint32_t)K_POLL_STATE_NOT_READY);
    EXPECT_EQ(events[1].state, (uint32_t)K_POLL_STATE_SEM_AVAILABLE);
    EXPECT_EQ(events[2].state, (uint32_t)K_POLL_STATE_FIFO_DATA_AVAILABLE);
    // Both takes succeed without waiting, which shows that the poll left the count and the item in
    // place.
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), 0);
    EXPECT_EQ(k_fifo_get(&fifo, K_NO_WAIT), &item);
}

TEST_F(PollTest, NothingReadyTimesOutAndCancelReportsInterrupted) {
    EXPECT_EQ(k_poll(events, 3, K_NO_WAIT), -EAGAIN);
    std::atomic<int> rc{1};
    KThread timed([&] { rc = k_poll(events, 3, K_MSEC(2)); });
    ASSERT_TRUE(timed.blocked());
    // 2 ms are 20 units: the poll still waits at 19 and times out at 20.
    sim_clock_advance(19);
    EXPECT_TRUE(timed.blocked(0));
    sim_clock_advance(1);
    ASSERT_TRUE(timed.join());
    EXPECT_EQ(rc, -EAGAIN);

    // Polls the FIFO alone, since its cancel is what ends this wait.
    KThread cancelled([&] { rc = k_poll(&events[2], 1, K_FOREVER); });
    ASSERT_TRUE(cancelled.blocked());
    k_fifo_cancel_wait(&fifo);
    ASSERT_TRUE(cancelled.join());
    EXPECT_EQ(rc, -EINTR);
    EXPECT_EQ(events[2].state, (uint32_t)K_POLL_STATE_CANCELLED);
}

TEST_F(PollTest, SemGivenToAWaitingTakerDoesNotWakeThePoller) {
    std::atomic<int> take_rc{1}, poll_rc{1};
    KThread taker([&] { take_rc = k_sem_take(&sem, K_FOREVER); });
    // The taker must be waiting before the give; otherwise the count would rise to 1 and the
    // poller would see it.
    ASSERT_TRUE(taker.blocked());
    KThread poller([&] { poll_rc = k_poll(&events[1], 1, K_MSEC(1)); });
    ASSERT_TRUE(poller.blocked());
    k_sem_give(&sem);
    ASSERT_TRUE(taker.join());
    EXPECT_EQ(take_rc, 0);
    // Moves to the poller's 1 ms deadline after the taker has finished, so -EAGAIN means that the
    // give did not wake it.
    sim_clock_advance(10);
    ASSERT_TRUE(poller.join());
    EXPECT_EQ(poll_rc, -EAGAIN) << "the count went straight to the taker";
}
