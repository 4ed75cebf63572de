// The allocation front end: flag mapping, quiet and raising failures with their MemoryError texts.
#include "heap_fixture.h"
#include "py/misc.h"
#include "supervisor/port_heap.h"

TEST_F(HeapTest, FrontEndsMapScanAndFinaliserFlags) {
    struct { const char *name; void *p; bool scanned, finalised; } cases[] = {
        {"m_malloc", m_malloc(20), true, false},
        {"m_malloc0", m_malloc0(20), true, false},
        {"m_malloc_maybe", m_malloc_maybe(20), true, false},
        {"m_malloc_without_collect", m_malloc_without_collect(20), false, false},
        {"m_malloc_maybe_without_collect", m_malloc_maybe_without_collect(20), false, false},
        {"helper: scan + finaliser", m_malloc_helper(20, M_FLAG_SCAN | M_FLAG_FINALISER), true, true},
        {"helper: finaliser only", m_malloc_helper(20, M_FLAG_FINALISER), false, true},
    };
    for (auto c : cases) {
        ASSERT_NE(c.p, nullptr) << c.name;
        EXPECT_EQ(alloc_blocks(c.p), 2u) << c.name;
        EXPECT_EQ(table_bit(c.p, false), c.scanned) << c.name;
        EXPECT_EQ(table_bit(c.p, true), c.finalised) << c.name;
    }
    // Resizing keeps the flags, also when the block has to move.
    void *moved = m_realloc(cases[3].p, 200);
    EXPECT_FALSE(table_bit(moved, false));
    m_free(moved);
    EXPECT_EQ(block_kind(moved), KIND_FREE);
}

TEST_F(HeapTest, ZeroBytesIsNullWithoutRaising) {
    void *p = (void *)1;
    EXPECT_EQ(catch_raise([&] { p = m_malloc(0); }), QN_NULL_OBJ);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(catch_raise([&] { p = m_new(int, 0); }), QN_NULL_OBJ);
    EXPECT_EQ(p, nullptr);
    void *q = m_malloc(16);
    EXPECT_EQ(catch_raise([&] { p = m_realloc(q, 0); }), QN_NULL_OBJ);
    EXPECT_EQ(block_kind(q), KIND_FREE);
}

TEST_F(HeapTest, OutOfMemoryIsNullForQuietFormsAndMemoryErrorOtherwise) {
    size_t too_big = gc_get_max_new_split() + 1024;
    EXPECT_EQ(m_malloc_maybe(too_big), nullptr);
    EXPECT_EQ(m_malloc_maybe_without_collect(too_big), nullptr);

    std::string expected = "memory allocation failed, allocating " + std::to_string(too_big) + " bytes";
    void *keep = m_malloc(64);
    struct { const char *name; void (*fn)(size_t, void *); } raisers[] = {
        {"m_malloc", [](size_t n, void *) { m_malloc(n); }},
        {"m_malloc0", [](size_t n, void *) { m_malloc0(n); }},
        {"m_malloc_without_collect", [](size_t n, void *) { m_malloc_without_collect(n); }},
        {"m_realloc", [](size_t n, void *old) { m_realloc(old, n); }},
    };
    for (auto r : raisers) {
        qn_obj_t exc = catch_raise([&] { r.fn(too_big, keep); });
        ASSERT_NE(exc, QN_NULL_OBJ) << r.name;
        EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_MemoryError)) << r.name;
        EXPECT_EQ(exc_message(exc), expected) << r.name;
    }
    EXPECT_EQ(block_kind(keep), KIND_HEAD);  // a failed resize leaves the block
    EXPECT_EQ(m_realloc_maybe(keep, too_big, true), nullptr);
    EXPECT_EQ(m_realloc_maybe(keep, 64, false), keep);
}

TEST_F(HeapTest, LockedHeapFailsWithTheLockedMessage) {
    void *keep = m_malloc(16);
    gc_lock();
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    EXPECT_EQ(m_realloc_maybe(keep, 64, true), nullptr);
    qn_obj_t exc = catch_raise([] { m_malloc(16); });
    gc_unlock();
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_MemoryError));
    // With the heap locked the text may not fit anywhere; when it is there, it is this one.
    std::string msg = exc_message(exc);
    if (!msg.empty()) {
        EXPECT_EQ(msg, "memory allocation failed, heap is locked");
    }
    // The message does not depend on the request's size once unlocked.
    qn_obj_t exc2 = catch_raise([] { m_malloc_fail(8); });
    EXPECT_EQ(exc_message(exc2), "memory allocation failed, allocating 8 bytes");
}

TEST_F(HeapTest, TrackedAllocationOverflowIsRefused) {
    EXPECT_EQ(m_tracked_calloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(m_tracked_calloc(0x40000000, 0x40000000), nullptr);
    void *p = m_tracked_calloc(0, 4);
    EXPECT_NE(p, nullptr);
    m_tracked_free(p);
    m_tracked_free(nullptr);
    EXPECT_EQ(qn_state_ctx.vm.m_tracked_head, nullptr);
}

TEST_F(HeapTest, RunningOutOfOuterMemoryGivesNullThenMemoryErrorAndRecovers) {
    // A chain rooted on the stack keeps every block; the heap grows until the outer heap is used up.
    void *volatile chain = nullptr;
    size_t n = 0;
    for (void **b; (b = (void **)m_malloc_maybe(2048)) != nullptr; n++) {
        b[0] = chain;
        chain = b;
        ASSERT_LT(n, 100000u);
    }
    EXPECT_GT(area_count(), 1u);
    EXPECT_GT(n, 3u);  // more than the first area holds
    // Growth used the outer heap down to what could still hold an area for this request.
    void *probe = port_malloc(compute_heap_size(2048 / 16), false);
    EXPECT_EQ(probe, nullptr);
    port_free(probe);

    qn_obj_t exc = catch_raise([] { m_malloc(2048); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_MemoryError));

    chain = nullptr;
    collect_with_roots({});
    EXPECT_EQ(area_count(), 1u);
    EXPECT_NE(m_malloc_maybe(4 * 2048), nullptr);  // grows again from the returned memory
}

TEST_F(HeapTest, GarbageChurnGrowsTheHeapRatherThanCollectingOverAndOver) {
    #if KV_GC_STRESS
    GTEST_SKIP() << "this build collects before every allocation";
    #endif
    // Live data fills most of the 8 KiB first area, so each collection frees little room and the next
    // would come after a few dozen short-lived objects: the heap grows instead, and collections stay few.
    void *volatile live[20];
    for (auto &p : live) {
        p = m_malloc(256);
        memset(p, 0xa5, 256);
    }
    size_t collections = 0;
    for (int i = 0; i < 4000; i++) {
        size_t before = qn_state_ctx.mem.gc_blocks_since_collect;
        m_malloc(64);
        collections += qn_state_ctx.mem.gc_blocks_since_collect <= before;  // reset by a collection
    }
    EXPECT_GT(area_count(), 1u);
    EXPECT_LT(collections, 40u) << "256 KiB of garbage in all";
    EXPECT_GT(collections, 0u);
    for (auto &p : live) {
        ASSERT_EQ(block_kind(p), KIND_HEAD);
        EXPECT_EQ(((byte *)p)[255], 0xa5);
    }
}
