// Allocation, freeing and resizing on the block tables; growth from the outer heap; heap figures.
#include "heap_fixture.h"
#include "support/safe_mode_reboot.h"
#include <random>
#include <vector>

TEST_F(HeapTest, AllocationsAreZeroedBlockAlignedAndCarryTheirFlags) {
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    struct { size_t bytes; unsigned flags; size_t blocks; bool ftb, ctb; } cases[] = {
        {1, 0, 1, false, true},
        {16, GC_FLAG_NO_SCAN, 1, false, false},
        {17, GC_FLAG_FINALISER, 2, true, true},
        {100, GC_FLAG_FINALISER | GC_FLAG_NO_SCAN, 7, true, false},
    };
    void *volatile keep[4];  // on the stack, so collections between allocations keep them
    size_t k = 0;
    for (auto c : cases) {
        byte *p = (byte *)gc_alloc(c.bytes, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        EXPECT_EQ(block_kind(p), KIND_HEAD);
        EXPECT_EQ(alloc_blocks(p), c.blocks) << c.bytes;
        EXPECT_EQ(table_bit(p, true), c.ftb) << c.bytes;
        EXPECT_EQ(table_bit(p, false), c.ctb) << c.bytes;
        for (size_t i = 0; i < c.blocks * 16; i++) {
            ASSERT_EQ(p[i], 0) << c.bytes;
        }
        memset(p, 0xa5, c.blocks * 16);  // freed and reused blocks must come back zeroed
        gc_free(p);
        keep[k++] = gc_alloc(c.bytes, c.flags);
        EXPECT_EQ(keep[k - 1], p);
        EXPECT_EQ(p[0], 0);
    }
}

TEST_F(HeapTest, FreeReleasesHeadAndTailsUnlessLocked) {
    byte *a = (byte *)gc_alloc(48, 0);
    byte *b = (byte *)gc_alloc(16, 0);
    gc_lock();
    EXPECT_TRUE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    gc_free(a);
    EXPECT_EQ(block_kind(a), KIND_HEAD);  // left for a later collection
    gc_unlock();
    EXPECT_FALSE(gc_is_locked());
    gc_free(a);
    gc_free(nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(block_kind(a + 16 * i), KIND_FREE);
    }
    EXPECT_EQ(block_kind(b), KIND_HEAD);
    // The freed run is found again by the next search.
    EXPECT_EQ(gc_alloc(48, 0), a);
}

TEST_F(HeapTest, FirstFitSkipsRunsThatAreTooShort) {
    byte *a = (byte *)gc_alloc(16, 0);
    byte *b = (byte *)gc_alloc(16, 0);
    byte *c = (byte *)gc_alloc(16, 0);
    gc_free(a);
    gc_free(c);  // free blocks: 0, then 2 onwards
    EXPECT_EQ(gc_alloc(32, 0), c);
    EXPECT_EQ(gc_alloc(16, 0), a);
    EXPECT_EQ(block_kind(b), KIND_HEAD);
}

TEST_F(HeapTest, ReallocGrowsInPlaceShrinksAndMovesOnlyWhenAllowed) {
    byte *p = (byte *)gc_alloc(16, GC_FLAG_FINALISER | GC_FLAG_NO_SCAN);
    memset(p, 0x11, 16);
    // Free blocks follow: grows in place, the new part zeroed.
    EXPECT_EQ(gc_realloc(p, 64, false), p);
    EXPECT_EQ(alloc_blocks(p), 4u);
    EXPECT_EQ(p[15], 0x11);
    EXPECT_EQ(p[16], 0);
    EXPECT_EQ(p[63], 0);
    EXPECT_EQ(gc_realloc(p, 60, false), p);  // same block count
    // Shrinking frees the surplus, and the next allocation reuses it.
    EXPECT_EQ(gc_realloc(p, 20, false), p);
    EXPECT_EQ(alloc_blocks(p), 2u);
    byte *blocker = (byte *)gc_alloc(16, 0);
    EXPECT_EQ(blocker, p + 32);

    memset(p, 0x22, 32);
    EXPECT_EQ(gc_realloc(p, 100, false), nullptr);  // blocked, and not allowed to move
    EXPECT_EQ(alloc_blocks(p), 2u);
    EXPECT_EQ(p[31], 0x22);

    byte *q = (byte *)gc_realloc(p, 100, true);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(alloc_blocks(q), 7u);
    EXPECT_EQ(q[0], 0x22);
    EXPECT_EQ(q[31], 0x22);  // the whole old blocks are copied
    EXPECT_EQ(q[32], 0);
    EXPECT_TRUE(table_bit(q, true));    // still finalised
    EXPECT_FALSE(table_bit(q, false));  // still unscanned
    EXPECT_EQ(block_kind(p), KIND_FREE);
    EXPECT_FALSE(table_bit(p, true));

    EXPECT_EQ(gc_realloc(q, 0, true), nullptr);
    EXPECT_EQ(block_kind(q), KIND_FREE);
    byte *fresh = (byte *)gc_realloc(nullptr, 16, true);
    EXPECT_EQ(block_kind(fresh), KIND_HEAD);
    EXPECT_TRUE(table_bit(fresh, false));
}

TEST_F(HeapTest, InfoCountsBlocksRunsAndAllocationSizes) {
    void *volatile a = gc_alloc(16, 0);
    void *volatile b = gc_alloc(32, 0);
    void *volatile c = gc_alloc(80, 0);
    void *volatile d = gc_alloc(16, 0);
    gc_free(a);  // blocks: free, 2, 5, 1, then free to the end
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.total, 7936u);
    EXPECT_EQ(info.used, 8u * 16);
    EXPECT_EQ(info.free, (496u - 8) * 16);
    EXPECT_EQ(info.num_1block, 1u);
    EXPECT_EQ(info.num_2block, 1u);
    EXPECT_EQ(info.max_block, 5u);
    EXPECT_EQ(info.max_free, 496u - 9);
    EXPECT_EQ(info.max_new_split, gc_get_max_new_split());
    EXPECT_EQ(block_kind(d), KIND_HEAD);
    EXPECT_EQ(alloc_blocks(b) + alloc_blocks(c), 7u);
}

TEST_F(HeapTest, HeapGrowsFromTheOuterHeapAndGivesEmptyAreasBack) {
    void *volatile keep[24];
    for (int i = 0; i < 24; i++) {
        keep[i] = gc_alloc(1024, GC_FLAG_NO_SCAN);
        ASSERT_NE(keep[i], nullptr) << i;
    }
    EXPECT_GT(area_count(), 1u);
    gc_info_t info;
    gc_info(&info);
    EXPECT_GE(info.total, 24u * 1024);
    for (int i = 0; i < 24; i++) {
        EXPECT_TRUE(gc_ptr_on_heap(keep[i]));
    }
    // The first and the last block survive: the first area and the newest stay, every area between
    // them became empty and is returned.
    ASSERT_EQ(gc_get_ptr_area(keep[0]), &qn_state_ctx.mem.area);
    size_t areas_before = area_count();
    ASSERT_GE(areas_before, 3u);
    collect_with_roots({keep[0], keep[23]});
    EXPECT_EQ(block_kind(keep[0]), KIND_HEAD);
    EXPECT_EQ(block_kind(keep[23]), KIND_HEAD);
    EXPECT_EQ(area_count(), 2u);
    EXPECT_FALSE(gc_ptr_on_heap(keep[8]));
    collect_with_roots({});
    EXPECT_EQ(area_count(), 1u);
    gc_info(&info);
    EXPECT_EQ(info.total, 7936u);
    EXPECT_FALSE(gc_ptr_on_heap(keep[23]));
}

TEST_F(HeapTest, FailedAllocationCollectsFirstUnlessCollectionIsDisabled) {
    for (bool auto_collect : {true, false}) {
        SCOPED_TRACE(auto_collect);
        gc_deinit();
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qn_state_ctx.mem.gc_auto_collect_enabled = auto_collect;
        uintptr_t garbage[7];
        for (uintptr_t &g : garbage) {
            g = hide(gc_alloc(1024, 0));
        }
        void *big = gc_alloc(2048, 0);
        ASSERT_NE(big, nullptr);
        // Collecting made room in the first area; without it the heap grew and the garbage is still there.
        EXPECT_EQ(area_count(), auto_collect ? 1u : 2u);
        if (!auto_collect) {
            for (uintptr_t g : garbage) {
                EXPECT_EQ(block_kind(unhide(g)), KIND_HEAD);
            }
        }
    }
}

TEST_F(HeapTest, RequestLargerThanTheOuterHeapCanGiveFails) {
    size_t too_big = gc_get_max_new_split() + 16;
    EXPECT_EQ(gc_alloc(too_big, 0), nullptr);
    EXPECT_EQ(gc_alloc(SIZE_MAX, 0), nullptr);
    EXPECT_EQ(area_count(), 1u);
    void *p = gc_alloc(16, 0);
    EXPECT_EQ(gc_realloc(p, SIZE_MAX - 4, true), nullptr);
    EXPECT_EQ(block_kind(p), KIND_HEAD);
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, FreeingAnythingButALiveHeadStopsTheProgram) {
    byte *p = (byte *)gc_alloc(32, 0);
    EXPECT_DEATH(gc_free(p + 16), "not a live allocation");
    EXPECT_DEATH(gc_free(p + 4), "not a live allocation");
    EXPECT_DEATH(gc_realloc(p + 16, 64, true), "not a live allocation");
    gc_free(p);
    EXPECT_DEATH(gc_free(p), "not a live allocation");
}

TEST_F(HeapDeathTest, AllocationWithoutAHeapResetsIntoSafeMode) {
    report_safe_mode_reason_on_reboot();
    gc_deinit();
    EXPECT_FALSE(gc_alloc_possible());
    gc_collect();  // a stray collection outside a run does not revive the heap
    EXPECT_DEATH(gc_alloc(16, 0), "Reason: 3");
    EXPECT_DEATH(m_malloc_maybe(16), "Reason: 3");
}

// A plain model of one area's blocks: the search hints may only skip blocks that are in use, so every
// allocation must land exactly where a first-fit scan from block 0 puts it.
TEST_F(HeapTest, RandomWorkloadMatchesAFirstFitModel) {
    constexpr size_t N_BLOCKS = 496;
    qn_state_ctx.mem.gc_auto_collect_enabled = 0;  // nothing moves behind the model's back
    byte *pool = qn_state_ctx.mem.area.gc_pool_start;
    struct live_t { size_t start, blocks; };
    std::vector<live_t> live;
    std::vector<bool> used(N_BLOCKS, false);
    auto first_fit = [&](size_t n) -> long {
        size_t run = 0;
        for (size_t b = 0; b < N_BLOCKS; b++) {
            run = used[b] ? 0 : run + 1;
            if (run == n) {
                return (long)(b + 1 - n);
            }
        }
        return -1;
    };
    auto mark = [&](size_t from, size_t n, bool v) {
        for (size_t b = from; b < from + n; b++) {
            used[b] = v;
        }
    };
    std::mt19937 rng(12345);
    for (int step = 0; step < 4000; step++) {
        unsigned op = rng() % 10;
        if (op < 5 || live.empty()) {
            size_t bytes = 1 + rng() % (rng() % 4 == 0 ? 600 : 40);
            size_t n = (bytes + 15) / 16;
            long expect = first_fit(n);
            if (expect < 0) {
                continue;  // the model's area is full: growth is tested elsewhere
            }
            byte *p = (byte *)gc_alloc(bytes, 0);
            ASSERT_EQ(p, pool + 16 * expect) << "step " << step << " bytes " << bytes;
            mark(expect, n, true);
            live.push_back({(size_t)expect, n});
        } else if (op < 8) {
            size_t i = rng() % live.size();
            gc_free(pool + 16 * live[i].start);
            mark(live[i].start, live[i].blocks, false);
            live.erase(live.begin() + i);
        } else {
            size_t i = rng() % live.size();
            live_t &l = live[i];
            size_t bytes = 1 + rng() % 300;
            size_t n = (bytes + 15) / 16;
            bool allow_move = rng() % 2;
            byte *old = pool + 16 * l.start;
            size_t room = l.blocks;
            while (l.start + room < N_BLOCKS && room < n && !used[l.start + room]) {
                room++;
            }
            long moved_to = -1;
            if (n > room && allow_move) {
                moved_to = first_fit(n);
                if (moved_to < 0) {
                    continue;  // would grow the heap
                }
            }
            byte *p = (byte *)gc_realloc(old, bytes, allow_move);
            if (n <= room) {
                ASSERT_EQ(p, old) << "step " << step;
                mark(l.start, l.blocks, false);
                mark(l.start, n, true);
                l.blocks = n;
            } else if (moved_to < 0) {
                ASSERT_EQ(p, nullptr) << "step " << step;
            } else {
                ASSERT_EQ(p, pool + 16 * moved_to) << "step " << step;
                mark(l.start, l.blocks, false);
                mark(moved_to, n, true);
                l = {(size_t)moved_to, n};
            }
        }
        if (step % 50 == 0) {
            gc_info_t info;
            gc_info(&info);
            size_t n_used = 0;
            for (bool u : used) {
                n_used += u;
            }
            ASSERT_EQ(info.used, 16 * n_used) << "step " << step;
            size_t total, used_bytes;
            gc_usage(&total, &used_bytes);  // the light count agrees with the full one
            ASSERT_EQ(total, info.total) << "step " << step;
            ASSERT_EQ(used_bytes, info.used) << "step " << step;
        }
    }
}
