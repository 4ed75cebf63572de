// The background queue: queueing rules, pass boundaries, nesting, teardown and collector roots.
#include <string>
#include "py/gc.h"
#include "supervisor/shared/background_callback.h"
#include "ticks_fixture.h"

namespace {

std::string trace;

void note(void *data) { trace += static_cast<const char *>(data); }

background_callback_t rec_a, rec_b, rec_c;
char tag_a[] = "a", tag_b[] = "b", tag_c[] = "c";

class CallbackQueueTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        background_callback_reset();
        background_callback_run_all();
        trace.clear();
        rec_a = rec_b = rec_c = {};
    }
    void TearDown() override {
        background_callback_reset();
        background_callback_run_all();
        ObjectTest::TearDown();
    }
};

size_t heap_used() {
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

// A collection whose only extra roots are the queue's: nothing on this test's stack keeps a block.
void collect_queue_roots_only() {
    gc_collect_start();
    background_callback_gc_collect();
    gc_collect_end();
}

TEST_F(CallbackQueueTest, RunsInQueueOrderAndQueueingTwiceRunsOnce) {
    background_callback_add(&rec_a, note, tag_a);
    background_callback_add(&rec_b, note, tag_b);
    background_callback_add(&rec_a, note, tag_a);
    // New data stored into a record that is already queued is what its pending run uses.
    background_callback_add(&rec_b, note, tag_c);
    background_callback_run_all();
    EXPECT_EQ(trace, "ac");
    background_callback_run_all();
    EXPECT_EQ(trace, "ac");
    // Once run, a record may be queued again.
    background_callback_add(&rec_a, note, tag_a);
    background_callback_run_all();
    EXPECT_EQ(trace, "aca");
}

TEST_F(CallbackQueueTest, SelfRequeueingCallbackRunsOncePerPass) {
    static int runs;
    runs = 0;
    auto again = [](void *) {
        runs++;
        background_callback_add(&rec_a, rec_a.fun, nullptr);
    };
    background_callback_add(&rec_a, again, nullptr);
    background_callback_run_all();
    EXPECT_EQ(runs, 1);
    background_callback_run_all();
    EXPECT_EQ(runs, 2);
}

TEST_F(CallbackQueueTest, NestedRunFromCallbackReturnsAtOnce) {
    auto nesting = [](void *) {
        trace += "[";
        background_callback_run_all();  // b is next in this pass; it must not run inside a
        trace += "]";
    };
    background_callback_add(&rec_a, nesting, nullptr);
    background_callback_add(&rec_b, note, tag_b);
    background_callback_run_all();
    EXPECT_EQ(trace, "[]b");
}

TEST_F(CallbackQueueTest, NullFunctionRunsNothingAndLeavesRecordReusable) {
    background_callback_add(&rec_a, nullptr, nullptr);
    background_callback_run_all();
    background_callback_add(&rec_a, note, tag_a);
    background_callback_run_all();
    EXPECT_EQ(trace, "a");
}

TEST_F(CallbackQueueTest, TeardownDropsRecordsOnThePythonHeapAndKeepsTheRestInOrder) {
    auto *heap_rec = static_cast<background_callback_t *>(gc_alloc(sizeof(background_callback_t), 0));
    *heap_rec = {};
    char *heap_tag = static_cast<char *>(gc_alloc(2, 0));
    heap_tag[0] = 'h';
    heap_tag[1] = 0;
    background_callback_add(&rec_a, note, tag_a);
    background_callback_add(heap_rec, note, tag_b);   // record on the heap
    background_callback_add(&rec_b, note, heap_tag);  // static record, heap data
    background_callback_add(&rec_c, note, tag_c);
    background_callback_reset();
    // The kept records are still queued (so not queued twice) and the dropped static one is free again.
    background_callback_add(&rec_c, note, tag_c);
    background_callback_add(&rec_b, note, tag_b);
    background_callback_run_all();
    EXPECT_EQ(trace, "acb");
}

TEST_F(CallbackQueueTest, CallbackThatRaisesLeavesTheRestOfItsPassToTheNextRunAfterTeardown) {
    auto raiser = [](void *) { qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("RTC is not supported on this board")); };
    background_callback_add(&rec_a, raiser, nullptr);
    background_callback_add(&rec_b, note, tag_b);
    EXPECT_EQ(raised(catch_raise([] { background_callback_run_all(); })),
              "RuntimeError: RTC is not supported on this board");
    EXPECT_EQ(trace, "");
    // Teardown after the failed run: b was still due and is not stranded as "queued" in no list.
    background_callback_reset();
    background_callback_add(&rec_c, note, tag_c);
    background_callback_add(&rec_a, note, tag_a);
    background_callback_run_all();
    EXPECT_EQ(trace, "bca");
}

TEST_F(CallbackQueueTest, QueuedDataIsACollectorRootUntilItsCallbackHasRun) {
    void *data = gc_alloc(64, 0);
    size_t used = heap_used();
    background_callback_add(&rec_a, [](void *) {}, data);
    collect_queue_roots_only();
    EXPECT_EQ(heap_used(), used);
    background_callback_run_all();
    collect_queue_roots_only();
    EXPECT_EQ(heap_used(), used - 64);
}

TEST_F(CallbackQueueTest, DataOfRecordsLaterInTheRunningPassSurvivesACollectionInACallback) {
    static size_t used_before, used_during;
    void *data = gc_alloc(64, 0);
    used_before = heap_used();
    background_callback_add(&rec_a, [](void *) {
        collect_queue_roots_only();
        used_during = heap_used();
    }, nullptr);
    background_callback_add(&rec_b, [](void *) {}, data);
    background_callback_run_all();
    EXPECT_EQ(used_during, used_before);
}

TEST_F(CallbackQueueTest, QueueingFromInterruptContextIsSeenByTheNextRun) {
    in_isr([] { background_callback_add(&rec_a, note, tag_a); });
    background_callback_run_all();
    EXPECT_EQ(trace, "a");
}

}  // namespace
