// FIFO and LIFO queues: intrusive links in the first word, order, hand-over to a blocked getter,
// removal, and a time-out.
#include "kernel_test_util.h"

namespace {
// A queue stores its link in the first pointer-sized word of an item, so reserved must stay the
// first member. Its content is overwritten while the item is queued.
struct Item {
    void *reserved;
    int value;
};
}  // namespace

class QueueTest : public VirtualClockTest {};

TEST_F(QueueTest, FifoKeepsOrderLifoReversesAndItemsAreNotCopied) {
    struct k_fifo fifo;
    struct k_lifo lifo;
    k_fifo_init(&fifo);
    k_lifo_init(&lifo);
    Item items[3] = {{NULL, 1}, {NULL, 2}, {NULL, 3}};
    for (Item &i : items) k_fifo_put(&fifo, &i);
    EXPECT_EQ(k_fifo_peek_head(&fifo), &items[0]);
    EXPECT_EQ(k_fifo_peek_tail(&fifo), &items[2]);
    EXPECT_EQ(items[0].reserved, &items[1]) << "the first word links to the next item";
    // Comparing addresses rather than values shows that the queue hands back the caller's own
    // objects.
    for (Item &i : items) EXPECT_EQ(k_fifo_get(&fifo, K_NO_WAIT), &i);
    EXPECT_TRUE(k_fifo_is_empty(&fifo));
    EXPECT_EQ(k_fifo_get(&fifo, K_NO_WAIT), nullptr);

    for (Item &i : items) k_lifo_put(&lifo, &i);
    EXPECT_EQ(((Item *)k_lifo_get(&lifo, K_NO_WAIT))->value, 3);
    EXPECT_EQ(((Item *)k_lifo_get(&lifo, K_NO_WAIT))->value, 2);
    EXPECT_EQ(((Item *)k_lifo_get(&lifo, K_NO_WAIT))->value, 1);
}

TEST_F(QueueTest, RemoveUnlinksFromAnyPosition) {
    struct k_queue queue;
    k_queue_init(&queue);
    Item items[3] = {{NULL, 1}, {NULL, 2}, {NULL, 3}};
    for (Item &i : items) k_queue_append(&queue, &i);
    EXPECT_TRUE(k_queue_remove(&queue, &items[2]));
    // The item is no longer linked, so a second removal reports false and leaves the list alone.
    EXPECT_FALSE(k_queue_remove(&queue, &items[2]));
    EXPECT_EQ(k_queue_peek_tail(&queue), &items[1]) << "removing the tail moves it back";
    EXPECT_TRUE(k_queue_remove(&queue, &items[0]));
    // The list is now only items[1]. Appending items[2] again checks that both removals left a
    // usable tail: the gets below must return items[1], then items[2].
    k_queue_append(&queue, &items[2]);
    EXPECT_EQ(k_queue_get(&queue, K_NO_WAIT), &items[1]);
    EXPECT_EQ(k_queue_get(&queue, K_NO_WAIT), &items[2]);
    EXPECT_TRUE(k_queue_is_empty(&queue));
}

TEST_F(QueueTest, BlockedGetterReceivesTheItemOrTimesOut) {
    struct k_fifo fifo;
    k_fifo_init(&fifo);
    Item item{NULL, 5};
    // The start value is neither the item nor null, so both results checked below can only come
    // from a finished get.
    std::atomic<void *> got{&fifo};
    KThread getter([&] { got = k_fifo_get(&fifo, K_FOREVER); });
    // The getter must be waiting before the put, otherwise the item would simply be queued and the
    // hand-over would go untested.
    ASSERT_TRUE(getter.blocked());
    k_fifo_put(&fifo, &item);
    ASSERT_TRUE(getter.join());
    EXPECT_EQ(got, &item);
    EXPECT_TRUE(k_fifo_is_empty(&fifo));

    KThread timed([&] { got = k_fifo_get(&fifo, K_MSEC(1)); });
    ASSERT_TRUE(timed.blocked());
    // K_MSEC(1) is 10 ticks, so this advance lands exactly on the deadline.
    sim_clock_advance(10);
    ASSERT_TRUE(timed.join());
    EXPECT_EQ(got, nullptr);
}
