// Area layout: the table and pool positions of the first area and of added areas, and the sizing rule
// for new areas.
#include "heap_fixture.h"
#include "supervisor/port_heap.h"

TEST_F(HeapTest, FirstAreaOf8KiBHasTheFixedLayout) {
    const qn_state_mem_area_t &a = qn_state_ctx.mem.area;
    EXPECT_EQ(a.gc_alloc_table_start, heap_buf);
    EXPECT_EQ(a.gc_alloc_table_byte_len, 124u);                 // (8191 * 8) / 528
    EXPECT_EQ(a.gc_finaliser_table_start, heap_buf + 125);      // after the ATB and its spare byte
    EXPECT_EQ(a.gc_collect_table_start, heap_buf + 125 + 62);   // 496 bits
    EXPECT_EQ(a.gc_pool_start, heap_buf + 8192 - 64 * 124);     // offset 256
    EXPECT_EQ(a.gc_pool_end, heap_buf + 8192);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(qn_state_ctx.mem.area_pool_min, a.gc_pool_start);
    EXPECT_EQ(qn_state_ctx.mem.area_pool_max, a.gc_pool_end);
    EXPECT_EQ(qn_state_ctx.mem.gc_last_free_area, &qn_state_ctx.mem.area);
    EXPECT_EQ(qn_state_ctx.mem.gc_auto_collect_enabled, 1);
    EXPECT_TRUE(gc_alloc_possible());

    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.total, 7936u);
    EXPECT_EQ(info.free, 7936u);
    EXPECT_EQ(info.used, 0u);
    EXPECT_EQ(info.max_free, 496u);
}

TEST_F(HeapTest, AddedAreaKeepsItsRecordAtTheStartAndWidensThePoolBounds) {
    byte *mem = (byte *)port_malloc(4096, false);
    ASSERT_NE(mem, nullptr);
    ASSERT_EQ((uintptr_t)mem % 16, 0u);
    gc_add(mem, mem + 4096);
    qn_state_mem_area_t *a = qn_state_ctx.mem.area.next;
    ASSERT_EQ((void *)a, (void *)mem);
    EXPECT_EQ(a->gc_alloc_table_start, mem + 52);
    EXPECT_EQ(a->gc_alloc_table_byte_len, 61u);  // (4043 * 8) / 528
    EXPECT_EQ(a->gc_finaliser_table_start, mem + 52 + 62);
    EXPECT_EQ(a->gc_collect_table_start, mem + 52 + 62 + 31);
    EXPECT_EQ(a->gc_pool_start, mem + 4096 - 64 * 61);
    EXPECT_EQ(a->gc_pool_end, mem + 4096);
    EXPECT_EQ(qn_state_ctx.mem.area_pool_min, std::min(qn_state_ctx.mem.area.gc_pool_start, a->gc_pool_start));
    EXPECT_EQ(qn_state_ctx.mem.area_pool_max, std::max(qn_state_ctx.mem.area.gc_pool_end, a->gc_pool_end));
    // The empty added area goes back to the outer heap at the next collection.
    collect_with_roots({});
    EXPECT_EQ(qn_state_ctx.mem.area.next, nullptr);
}

TEST(HeapSizing, ComputedSizeHoldsTheRequestedBlocksAtAnyAlignment) {
    struct { size_t blocks, bytes; } fixed[] = {{1, 144}, {4, 144}, {496, 8256}, {1250, 20736}};
    for (auto c : fixed) {
        EXPECT_EQ(compute_heap_size(c.blocks), c.bytes) << c.blocks;
    }
    // An area built over exactly that many bytes from the outer heap must fit the blocks, however the
    // outer heap aligns its blocks.
    alignas(16) static byte buf[40000];
    qn_state_mem_area_t area;
    for (size_t blocks = 1; blocks <= 2000; blocks += 7) {
        for (size_t misalign : {0, 4, 8, 12}) {
            byte *start = buf + misalign;
            memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
            gc_init(start + sizeof(area), start + compute_heap_size(blocks));
            EXPECT_GE(qn_state_ctx.mem.area.gc_alloc_table_byte_len * 4, blocks) << blocks << "+" << misalign;
        }
    }
    memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
}
