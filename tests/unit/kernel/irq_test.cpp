// Interrupt masking: a handler raised while a thread holds irq_lock runs only after the unlock,
// keys nest, handlers run in interrupt context, and a thread that blocks gives the lock up meanwhile.
#include "kernel_test_util.h"
#include "platform/sim_irq.h"

namespace {
struct Flag {
    std::atomic<bool> ran{false};
    std::atomic<bool> in_isr{false};
};
void mark(void *arg) {
    auto *f = static_cast<Flag *>(arg);
    f->in_isr = k_is_in_isr();
    f->ran = true;
}
// Long enough for the interrupt thread to have tried, on an idle machine; a loaded one only weakens the check.
void give_handler_a_chance() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
}  // namespace

TEST(IrqTest, HandlerRaisedWhileMaskedRunsOnlyAfterTheOutermostUnlock) {
    Flag flag;
    unsigned int outer = irq_lock();
    unsigned int inner = irq_lock();
    EXPECT_NE(outer, inner);
    ASSERT_EQ(sim_irq_raise(mark, &flag), 0);
    give_handler_a_chance();
    EXPECT_FALSE(flag.ran);
    irq_unlock(inner);
    give_handler_a_chance();
    EXPECT_FALSE(flag.ran) << "still masked by the outer lock";
    irq_unlock(outer);
    ASSERT_TRUE(sim_irq_wait_idle(kHostSlackMs));
    EXPECT_TRUE(flag.ran);
    EXPECT_TRUE(flag.in_isr);
    EXPECT_FALSE(k_is_in_isr());
}

TEST(IrqTest, SynchronousHandlerRunsInInterruptContext) {
    Flag flag;
    sim_irq_run(mark, &flag);
    EXPECT_TRUE(flag.ran);
    EXPECT_TRUE(flag.in_isr);
    EXPECT_FALSE(k_is_in_isr());
}

TEST(IrqTest, BlockingWaitGivesUpTheMaskAndTakesItBack) {
    static struct k_sem sem;
    k_sem_init(&sem, 0, 1);
    Flag late;
    std::atomic<int> rc{1};
    std::atomic<bool> relocked{false}, may_unlock{false};
    KThread masked([&] {
        unsigned int key = irq_lock();
        rc = k_sem_take(&sem, K_FOREVER);  // the giver below is a handler: it needs the mask free
        relocked = true;
        while (!may_unlock) std::this_thread::yield();
        irq_unlock(key);
    });
    ASSERT_TRUE(masked.blocked());
    ASSERT_EQ(sim_irq_raise([](void *) { k_sem_give(&sem); }, NULL), 0);
    ASSERT_TRUE(eventually([&] { return relocked.load(); }));
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(sim_irq_raise(mark, &late), 0);
    give_handler_a_chance();
    EXPECT_FALSE(late.ran) << "the woken thread holds the mask again";
    may_unlock = true;
    ASSERT_TRUE(masked.join());
    ASSERT_TRUE(sim_irq_wait_idle(kHostSlackMs));
    EXPECT_TRUE(late.ran);
}

TEST(IrqTest, HandlersRunInTheOrderRaised) {
    static std::string order;
    order.clear();
    static const char letters[] = "abcdefgh";
    unsigned int key = irq_lock();  // queue them all before any runs
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(sim_irq_raise([](void *c) { order += *(const char *)c; }, (void *)&letters[i]), 0);
    }
    irq_unlock(key);
    ASSERT_TRUE(sim_irq_wait_idle(kHostSlackMs));
    EXPECT_EQ(order, "abcdefgh");
}

TEST(IrqTest, BlockingCallsInAHandlerReturnAtOnce) {
    static struct k_sem sem;
    static struct k_msgq queue;
    static char buf[4];
    static uint32_t v;
    static int sem_rc, get_rc, sleep_left;
    k_sem_init(&sem, 0, 1);
    k_msgq_init(&queue, buf, 4, 1);
    sim_irq_run(
        [](void *) {
            sem_rc = k_sem_take(&sem, K_FOREVER);
            get_rc = k_msgq_get(&queue, &v, K_FOREVER);
            sleep_left = k_msleep(1000);
        },
        NULL);
    EXPECT_EQ(sem_rc, -EBUSY);
    EXPECT_EQ(get_rc, -ENOMSG);
    EXPECT_EQ(sleep_left, 0);
}
