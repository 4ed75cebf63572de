// Simulated SRAM and the system heap inside it: the fixed mapping, the carving, and the arena's limits.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>
#include "platform/sys_heap.h"
#include "py/qnconfig.h"
#include "sim/sram.h"

namespace {

// One carved part of the SRAM, with its start held as an integer so that ends can be computed and
// compared across unrelated blocks.
struct Range {
    uintptr_t start;
    size_t size;
};

TEST(Sram, MappedAtTheBoardAddressAndCarvedWithoutOverlap) {
    uint8_t *base = sim_sram_base();
    ASSERT_EQ((uintptr_t)base, SIM_SRAM_BASE);
    EXPECT_FALSE(sim_sram_survived_reset()) << "a fresh process starts from power-on";
    void *heap_start;
    size_t heap_size;
    sim_sram_heap_region(&heap_start, &heap_size);
    // The order of the entries is the order in memory, and the loop depends on it: each part must
    // start exactly where the one before ended, so gaps and overlaps both fail.
    Range parts[] = {{(uintptr_t)sim_main_stack(), sim_main_stack_size()},
                     {(uintptr_t)sim_sys_heap_arena(), sim_sys_heap_arena_size()},
                     {(uintptr_t)heap_start, heap_size},
                     {(uintptr_t)sim_noinit_ram(), sim_noinit_ram_size()}};
    uintptr_t next = SIM_SRAM_BASE;
    for (const Range &r : parts) {
        EXPECT_EQ(r.start, next) << "parts follow each other and cover the SRAM";
        EXPECT_EQ(r.start % 8, 0u);
        next = r.start + r.size;
    }
    EXPECT_EQ(next, SIM_SRAM_BASE + SIM_SRAM_SIZE);
    EXPECT_EQ(sim_main_stack_size(), (size_t)KORVY_STACK_SIZE);
    // The whole range is ordinary writable memory.
    memset(sim_noinit_ram(), 0x5a, sim_noinit_ram_size());
    // The uninitialised part comes last, so filling it must reach the final byte of the SRAM.
    EXPECT_EQ(base[SIM_SRAM_SIZE - 1], 0x5a);
}

TEST(SysHeap, AllocatesOnlyInsideItsArenaUntilFull) {
    const char *arena = (const char *)sim_sys_heap_arena();
    std::vector<void *> blocks;
    size_t total = 0;
    // Drains the arena in blocks of 1000 bytes. The total counts only requested bytes, not the
    // heap's own overhead, which is why the lower bound below is nine tenths of the arena.
    for (void *p; (p = sys_heap_malloc(1000)) != nullptr;) {
        ASSERT_TRUE(sys_heap_contains(p));
        ASSERT_GE((const char *)p, arena);
        ASSERT_LE((const char *)p + sys_heap_usable_size(p), arena + sim_sys_heap_arena_size());
        memset(p, 0xa5, 1000);
        blocks.push_back(p);
        total += 1000;
    }
    EXPECT_GT(total, (size_t)KV_SYS_HEAP_SIZE * 9 / 10) << "the arena is usable nearly to the end";
    EXPECT_LE(total, (size_t)KV_SYS_HEAP_SIZE);
    EXPECT_EQ(sys_heap_malloc(KV_SYS_HEAP_SIZE), nullptr);
    // Twice the arena can never fit, so this must fail. The old block then still belongs to the
    // test and is freed in the loop below.
    void *grown = sys_heap_realloc(blocks.back(), 2 * KV_SYS_HEAP_SIZE);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(((uint8_t *)blocks.back())[999], 0xa5) << "a failed realloc keeps the block";
    for (void *p : blocks) {
        sys_heap_free(p);
    }
    // Half the arena needs one contiguous run, which the freed small blocks provide only when
    // joined.
    void *big = sys_heap_malloc(KV_SYS_HEAP_SIZE / 2);
    EXPECT_NE(big, nullptr) << "freed blocks merge again";
    sys_heap_free(big);
    EXPECT_FALSE(sys_heap_contains(&total));
}

}  // namespace
