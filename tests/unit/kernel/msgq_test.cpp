// Message queues: filled from interrupt context until full, drained by a thread in order; blocked
// receivers and senders meet the other side directly; purge releases blocked senders.
#include "kernel_test_util.h"
#include "platform/sim_irq.h"

namespace {
// One put made by a handler. The callers start rc at 1, which is neither success nor an error
// code, so a handler that never ran shows up.
struct Filler {
    struct k_msgq *queue;
    uint32_t value;
    int rc;
};
void put_from_isr(void *arg) {
    auto *f = static_cast<Filler *>(arg);
    f->rc = k_msgq_put(f->queue, &f->value, K_NO_WAIT);
}
}  // namespace

class MsgqTest : public VirtualClockTest {
  protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        k_msgq_init(&queue, buffer, sizeof(uint32_t), 4);
    }
    // Storage for the queue, sized as message size times capacity; it has to live as long as the
    // queue.
    char buffer[4 * sizeof(uint32_t)];
    struct k_msgq queue;
};

TEST_F(MsgqTest, FilledFromInterruptsAndDrainedByAThread) {
    // Two more than the queue holds. Each handler has its own entry, because the raised handlers
    // may run after the loop has moved on.
    Filler fillers[6];
    for (uint32_t i = 0; i < 6; i++) {
        fillers[i] = {&queue, 100 + i, 1};
        ASSERT_EQ(sim_irq_raise(put_from_isr, &fillers[i]), 0);
    }
    // The results are written by the handlers, so they are read only once all of them are done.
    ASSERT_TRUE(sim_irq_wait_idle(kHostSlackMs));
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(fillers[i].rc, i < 4 ? 0 : -ENOMSG) << "message " << i;
    }
    EXPECT_EQ(k_msgq_num_used_get(&queue), 4u);
    EXPECT_EQ(k_msgq_num_free_get(&queue), 0u);

    std::vector<uint32_t> drained;
    KThread drainer([&] {
        uint32_t v;
        while (k_msgq_get(&queue, &v, K_NO_WAIT) == 0) drained.push_back(v);
    });
    ASSERT_TRUE(drainer.join());
    EXPECT_EQ(drained, (std::vector<uint32_t>{100, 101, 102, 103}));
    EXPECT_EQ(k_msgq_num_used_get(&queue), 0u);
}

TEST_F(MsgqTest, BlockedReceiverGetsTheNextMessageFromAnInterrupt) {
    std::atomic<int> rc{1};
    uint32_t got = 0;
    KThread receiver([&] { rc = k_msgq_get(&queue, &got, K_FOREVER); });
    // Makes sure the receiver is waiting first; otherwise the message would be queued and then
    // fetched, and the direct path would go untested.
    ASSERT_TRUE(receiver.blocked());
    Filler f{&queue, 7, 1};
    sim_irq_run(put_from_isr, &f);
    ASSERT_TRUE(receiver.join());
    EXPECT_EQ(f.rc, 0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(k_msgq_num_used_get(&queue), 0u) << "handed over, not queued";
}

TEST_F(MsgqTest, BlockedSenderTakesTheFreedSlotInOrderOrTimesOutOrIsPurged) {
    // Fills all four slots, so the next put has to wait.
    for (uint32_t v = 1; v <= 4; v++) ASSERT_EQ(k_msgq_put(&queue, &v, K_NO_WAIT), 0);
    uint32_t v5 = 5;
    std::atomic<int> rc{1};
    KThread sender([&] { rc = k_msgq_put(&queue, &v5, K_FOREVER); });
    ASSERT_TRUE(sender.blocked());
    uint32_t got;
    // Taking 1 frees a slot, and the waiting 5 goes in behind 4, which gives 2, 3, 4, 5 below.
    ASSERT_EQ(k_msgq_get(&queue, &got, K_NO_WAIT), 0);
    EXPECT_EQ(got, 1u);
    ASSERT_TRUE(sender.join());
    EXPECT_EQ(rc, 0);
    std::vector<uint32_t> rest;
    while (k_msgq_peek(&queue, &got) == 0 && k_msgq_get(&queue, &got, K_NO_WAIT) == 0) rest.push_back(got);
    EXPECT_EQ(rest, (std::vector<uint32_t>{2, 3, 4, 5}));

    for (uint32_t v = 1; v <= 4; v++) ASSERT_EQ(k_msgq_put(&queue, &v, K_NO_WAIT), 0);
    KThread timed([&] { rc = k_msgq_put(&queue, &v5, K_MSEC(1)); });
    ASSERT_TRUE(timed.blocked());
    // Reaches the 1 ms deadline, at 10 units to the millisecond.
    sim_clock_advance(10);
    ASSERT_TRUE(timed.join());
    EXPECT_EQ(rc, -EAGAIN);

    // The put that timed out added nothing and nothing was taken, so the queue is still full and
    // this one blocks as well.
    KThread purged([&] { rc = k_msgq_put(&queue, &v5, K_FOREVER); });
    ASSERT_TRUE(purged.blocked());
    // Purging drops the queued messages and the waiting one: the sender gets -ENOMSG instead of
    // the freed space.
    k_msgq_purge(&queue);
    ASSERT_TRUE(purged.join());
    EXPECT_EQ(rc, -ENOMSG);
    EXPECT_EQ(k_msgq_num_used_get(&queue), 0u);
    EXPECT_EQ(k_msgq_get(&queue, &got, K_NO_WAIT), -ENOMSG);
}

TEST_F(MsgqTest, GetTimesOutAtItsDeadline) {
    std::atomic<int> rc{1};
    uint32_t got;
    KThread receiver([&] { rc = k_msgq_get(&queue, &got, K_MSEC(3)); });
    // The deadline counts from the start of the wait, so the clock may move only once the receiver
    // is blocked.
    ASSERT_TRUE(receiver.blocked());
    // 3 ms are 30 units: at 29 the wait goes on, and one more ends it.
    sim_clock_advance(29);
    EXPECT_TRUE(receiver.blocked(0));
    sim_clock_advance(1);
    ASSERT_TRUE(receiver.join());
    EXPECT_EQ(rc, -EAGAIN);
}

TEST(MsgqDefine, StaticQueueWorks) {
    // Two slots of 3 bytes with alignment 1, so messages need not be a multiple of the word size.
    K_MSGQ_DEFINE(static_q, 3, 2, 1);
    const char a[3] = {'x', 'y', 'z'};
    char b[3] = {};
    EXPECT_EQ(k_msgq_put(&static_q, a, K_NO_WAIT), 0);
    EXPECT_EQ(k_msgq_get(&static_q, b, K_NO_WAIT), 0);
    EXPECT_EQ(memcmp(a, b, 3), 0);
}
