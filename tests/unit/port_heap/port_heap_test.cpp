// The outer heap over simulated SRAM: where blocks come from, the fallback to the system heap and back,
// exhaustion, and the largest-free-size report. Relies on sim/sram.h to tell the regions apart.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "platform/log.h"
#include "platform/sys_heap.h"
#include "platform/tlsf.h"
#include "sim/sram.h"
#include "supervisor/port_heap.h"

namespace {

// Every test calls this first, so any of them can run alone or in any order, yet the heap is set
// up just once per process. The tests therefore share one pool: each must free all it takes, or
// the later comparisons with empty_pool_largest() fail.
void init_once() {
    static bool done = false;
    if (!done) {
        port_heap_init();
        done = true;
    }
}

// Half-open range: the address just past the region's end counts as outside.
bool in_region(const void *p) {
    void *start;
    size_t size;
    sim_sram_heap_region(&start, &size);
    return (const char *)p >= (const char *)start && (const char *)p < (const char *)start + size;
}

// The fit-size of the pool's single free block when nothing is allocated.
size_t empty_pool_largest() {
    void *start;
    size_t size;
    sim_sram_heap_region(&start, &size);
    // The allocator's control structure and the pool's own overhead come out of the region before
    // the rest can be one free block.
    return tlsf_fit_size(nullptr, size - tlsf_size() - tlsf_pool_overhead());
}

// Fills the pool with blocks of `chunk` bytes; returns them (all inside the pool).
std::vector<void *> fill_pool(size_t chunk) {
    std::vector<void *> blocks;
    // Asking for the largest free size first means port_malloc never has to fall back here. On
    // return the largest free block is smaller than `chunk`, which must not be 0 or the loop would
    // not end.
    while (port_heap_get_largest_free_size() >= chunk) {
        void *p = port_malloc(chunk, false);
        EXPECT_TRUE(in_region(p));
        blocks.push_back(p);
    }
    return blocks;
}

void free_all(std::vector<void *> &blocks) {
    for (void *p : blocks) {
        port_free(p);
    }
    blocks.clear();
}

TEST(PortHeap, BlocksComeFromThePoolInSram) {
    init_once();
    void *start;
    size_t size;
    sim_sram_heap_region(&start, &size);
    char line[96];
    snprintf(line, sizeof line, "Init heap at %p - %p with size %d\n", start, (char *)start + size, (int)size);
    EXPECT_NE(strstr(sim_log_text(), line), nullptr) << sim_log_text();
    EXPECT_EQ(port_heap_get_largest_free_size(), empty_pool_largest());
    void *a = port_malloc(100, false);
    void *b = port_malloc(5000, true);
    ASSERT_TRUE(in_region(a));
    ASSERT_TRUE(in_region(b));
    memset(a, 1, 100);
    // Filled after a, so finding a 1 in byte 99 below also shows that b does not overlap the end
    // of a.
    memset(b, 2, 5000);
    // From here a is stale and c owns the block; byte 99 is the last of the 100 that must be
    // carried over.
    void *c = port_realloc(a, 20000, false);
    ASSERT_TRUE(in_region(c));
    EXPECT_EQ(((uint8_t *)c)[99], 1);
    void *d = port_realloc(nullptr, 64, false);  // NULL reallocates as malloc
    EXPECT_TRUE(in_region(d));
    EXPECT_EQ(port_realloc(d, 0, false), nullptr);  // size 0 frees
    port_free(b);
    port_free(c);
    port_free(nullptr);
    EXPECT_EQ(port_heap_get_largest_free_size(), empty_pool_largest()) << "all merged back";
}

TEST(PortHeap, LargestFreeSizeIsTheExactLimitOfThePool) {
    init_once();
    // Leaves under 50000 bytes in one piece, which keeps the request for one byte more small
    // enough for the system heap.
    std::vector<void *> blocks = fill_pool(50000);
    size_t largest = port_heap_get_largest_free_size();
    ASSERT_GT(largest, 0u);
    void *fits = port_malloc(largest, false);
    EXPECT_TRUE(in_region(fits)) << "the reported size fits in the pool";
    // Must go back before the next request, or that one would miss the pool because the space is
    // taken, not because of its size.
    port_free(fits);
    void *over = port_malloc(largest + 1, false);
    ASSERT_NE(over, nullptr);
    EXPECT_TRUE(sys_heap_contains(over)) << "one byte more no longer fits and falls back";
    port_free(over);
    free_all(blocks);
}

TEST(PortHeap, FallbackBlocksGoBackToTheSystemHeap) {
    init_once();
    std::vector<void *> blocks = fill_pool(4096);
    size_t pool_left = port_heap_get_largest_free_size();
    // Two blocks of three quarters cannot coexist in the system heap, so the second allocation
    // below succeeds only if the first was really freed.
    const size_t most = KV_SYS_HEAP_SIZE * 3 / 4;
    void *fallback = port_malloc(most, false);
    ASSERT_TRUE(sys_heap_contains(fallback));
    memset(fallback, 0x33, most);
    port_free(fallback);
    EXPECT_EQ(port_heap_get_largest_free_size(), pool_left) << "the pool is untouched by the free";
    void *again = sys_heap_malloc(most);
    EXPECT_NE(again, nullptr) << "the system heap got its block back";
    sys_heap_free(again);

    // A pool block that cannot grow moves to the system heap with its contents, and back again.
    void *pool_block = blocks.back();
    // port_realloc takes this block over, so free_all must not free it again.
    blocks.pop_back();
    memset(pool_block, 0x44, 4096);
    void *moved = port_realloc(pool_block, KV_SYS_HEAP_SIZE / 2, false);
    ASSERT_TRUE(sys_heap_contains(moved));
    EXPECT_EQ(((uint8_t *)moved)[4095], 0x44);
    free_all(blocks);  // makes room in the pool
    void *back = port_realloc(moved, KV_SYS_HEAP_SIZE * 2, false);  // too big for the system heap
    ASSERT_TRUE(in_region(back));
    EXPECT_EQ(((uint8_t *)back)[4095], 0x44);
    port_free(back);
    EXPECT_EQ(port_heap_get_largest_free_size(), empty_pool_largest());
}

TEST(PortHeap, ExhaustingBothAllocatorsGivesNull) {
    init_once();
    std::vector<void *> blocks;
    size_t in_pool = 0, in_sys = 0;
    // The 1024-byte round uses up the bulk of both heaps, then the 8-byte round fills the gaps too
    // small for it.
    for (size_t chunk : {1024, 8}) {
        for (void *p; (p = port_malloc(chunk, false)) != nullptr;) {
            blocks.push_back(p);
            (in_region(p) ? in_pool : in_sys)++;
            ASSERT_TRUE(in_region(p) || sys_heap_contains(p));
        }
    }
    EXPECT_GT(in_pool, 400u);
    EXPECT_GT(in_sys, 20u);
    EXPECT_EQ(port_malloc(1, false), nullptr);
    void *last = blocks.back();
    // A failed realloc leaves the old block allocated; it is still in `blocks`, so free_all
    // releases it exactly once.
    EXPECT_EQ(port_realloc(last, 2048, false), nullptr);
    free_all(blocks);
    EXPECT_EQ(port_heap_get_largest_free_size(), empty_pool_largest());
    // Needs three quarters of the heap in one piece, so the freed fallback blocks must also have
    // merged.
    void *big = sys_heap_malloc(KV_SYS_HEAP_SIZE * 3 / 4);
    EXPECT_NE(big, nullptr) << "every fallback block went back to the system heap";
    sys_heap_free(big);
}

}  // namespace
