// TLSF allocator: randomised workloads against a shadow model, the fit-size rule at its exact threshold,
// and the edge cases of the interface. Runs over host buffers; relies on platform/tlsf.h only.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>
#include "platform/tlsf.h"

namespace {

// One block as the pool walk reports it. The size leaves out the per-block overhead, so the next
// block's ptr is ptr + size + tlsf_alloc_overhead().
struct Walked {
    uintptr_t ptr;
    size_t size;
    bool used;
};

void collect(void *ptr, size_t size, int used, void *user) {
    static_cast<std::vector<Walked> *>(user)->push_back({(uintptr_t)ptr, size, used != 0});
}

// Keeps the blocks in the order the walk visits them; check_against_model depends on that being
// address order.
std::vector<Walked> walk(pool_t pool) {
    std::vector<Walked> blocks;
    tlsf_walk_pool(pool, collect, &blocks);
    return blocks;
}

// What the model remembers of an allocation: the size asked for, which may be less than the
// block's real size, and the seed from which its contents can be recomputed, so no copy of the
// data is kept.
struct Live {
    size_t size;
    uint8_t seed;
};

// Seed 7 gives 7, 38, 69 and so on, modulo 256. Because 31 is odd the pattern repeats only after
// 256 bytes, so data shifted by less than that no longer matches, and another seed differs in
// every byte.
void fill(void *p, size_t n, uint8_t seed) {
    uint8_t *b = static_cast<uint8_t *>(p);
    for (size_t i = 0; i < n; i++) {
        b[i] = (uint8_t)(seed + i * 31);
    }
}

bool intact(const void *p, size_t n, uint8_t seed) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++) {
        if (b[i] != (uint8_t)(seed + i * 31)) {
            return false;
        }
    }
    return true;
}

struct Arena {
    // The extra word covers the remainder of the division: 100 bytes become 13 words, or 104
    // bytes. The allocator works inside this store, so the arena must outlive its handle.
    explicit Arena(size_t bytes) : store(bytes / 8 + 1) {}
    void *mem() { return store.data(); }
    std::vector<uint64_t> store;  // 8-byte aligned
};

// Every live block is a used block of the pool holding its bytes; blocks tile the pool exactly.
void check_against_model(tlsf_t t, pool_t pool, size_t pool_bytes, const std::map<uintptr_t, Live> &live) {
    ASSERT_EQ(tlsf_check(t), 0);
    ASSERT_EQ(tlsf_check_pool(pool), 0);
    std::vector<Walked> blocks = walk(pool);
    // Starts with the part of the pool overhead that belongs to no block, because the loop adds
    // one block overhead for each block. For a single free block the sum is then the whole pool
    // overhead plus that block's size.
    size_t total = tlsf_pool_overhead() - tlsf_alloc_overhead();
    size_t used = 0;
    uintptr_t expected = (uintptr_t)pool + tlsf_alloc_overhead();
    for (const Walked &b : blocks) {
        ASSERT_EQ(b.ptr, expected) << "blocks must follow each other without gaps";
        expected = b.ptr + b.size + tlsf_alloc_overhead();
        total += b.size + tlsf_alloc_overhead();
        if (b.used) {
            used++;
            auto it = live.find(b.ptr);
            ASSERT_NE(it, live.end()) << "used block not handed out";
            ASSERT_GE(b.size, it->second.size);
        }
    }
    EXPECT_EQ(total, pool_bytes);
    // Each used block was found in the model at an address of its own, so equal counts mean that
    // no live allocation is missing from the pool.
    EXPECT_EQ(used, live.size());
}

struct Workload {
    uint32_t seed;
    size_t pool_bytes;
    size_t max_request;
    int operations;
};

// googletest picks this up by overload and uses it to print the parameter when a test fails.
void PrintTo(const Workload &w, std::ostream *os) {
    *os << "seed " << w.seed << ", pool " << w.pool_bytes << ", requests up to " << w.max_request;
}

class TlsfRandom : public ::testing::TestWithParam<Workload> {};

// Runs random operations on the allocator and on a map from address to size and seed. Contents are
// verified before a block is freed and after it is reallocated, so an allocation that overlaps
// another is noticed when the damaged block is next touched, or at the latest in the final sweep.
TEST_P(TlsfRandom, MatchesShadowModel) {
    const Workload w = GetParam();
    Arena arena(tlsf_size() + w.pool_bytes);
    tlsf_t t = tlsf_create_with_pool(arena.mem(), tlsf_size() + w.pool_bytes);
    ASSERT_NE(t, nullptr);
    pool_t pool = tlsf_get_pool(t);
    // The standard fixes this generator's output, so a failing seed draws the same numbers again.
    std::mt19937 rng(w.seed);
    std::map<uintptr_t, Live> live;
    // Never yields 0. A realloc to size 0 frees the block and returns null, which the loop below
    // would take for a failure that kept it.
    auto request = [&] {
        // Mostly small blocks, now and then a big one, so both class levels and exhaustion are exercised.
        return rng() % 8 == 0 ? 1 + rng() % w.max_request : 1 + rng() % 64;
    };
    // Needs at least one live block, as the modulus would otherwise be zero; the loop allocates
    // whenever the map is empty.
    auto pick = [&] {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        return it;
    };
    int failures = 0;
    for (int op = 0; op < w.operations; op++) {
        // Of ten kinds, 0 to 3 allocate (0 with an alignment), 4 to 6 free and 7 to 9 reallocate.
        // Allocations outnumber frees, which drives the pool towards exhaustion.
        unsigned kind = rng() % 10;
        if (kind < 4 || live.empty()) {
            size_t n = request();
            void *p;
            if (kind == 0) {
                // Powers of two from 16 to 512, all above the 8 bytes that are checked for any
                // block.
                size_t align = (size_t)16 << (rng() % 6);
                p = tlsf_memalign(t, align, n);
                if (p) {
                    ASSERT_EQ((uintptr_t)p % align, 0u);
                }
            } else {
                p = tlsf_malloc(t, n);
            }
            if (!p) {
                failures++;
                continue;
            }
            ASSERT_EQ((uintptr_t)p % 8, 0u);
            ASSERT_GE(tlsf_block_size(p), n);
            uint8_t seed = (uint8_t)rng();
            fill(p, n, seed);
            live[(uintptr_t)p] = {n, seed};
        } else if (kind < 7) {
            auto it = pick();
            ASSERT_TRUE(intact((void *)it->first, it->second.size, it->second.seed));
            tlsf_free(t, (void *)it->first);
            live.erase(it);
        } else {
            auto it = pick();
            // Copied because the old size and seed are still needed once the allocator has changed
            // the block.
            Live old = it->second;
            size_t n = request();
            void *p = tlsf_realloc(t, (void *)it->first, n);
            if (!p) {
                failures++;
                ASSERT_TRUE(intact((void *)it->first, old.size, old.seed)) << "failed realloc keeps the block";
                continue;
            }
            ASSERT_TRUE(intact(p, std::min(n, old.size), old.seed));
            // The old entry goes before the new one is stored. If the block stayed at its address,
            // erasing afterwards would remove the new entry.
            live.erase(it);
            uint8_t seed = (uint8_t)rng();
            fill(p, n, seed);
            live[(uintptr_t)p] = {n, seed};
        }
        // A full check visits every block of the pool, so it runs only on each 97th step; the call
        // after the loop covers the final state.
        if (op % 97 == 0) {
            check_against_model(t, pool, w.pool_bytes, live);
        }
    }
    check_against_model(t, pool, w.pool_bytes, live);
    EXPECT_GT(failures, 0) << "the workload should reach exhaustion at times";
    for (auto &[p, l] : live) {
        ASSERT_TRUE(intact((void *)p, l.size, l.seed));
        tlsf_free(t, (void *)p);
    }
    std::vector<Walked> blocks = walk(pool);
    ASSERT_EQ(blocks.size(), 1u) << "everything coalesces back";
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[0].size, w.pool_bytes - tlsf_pool_overhead());
    EXPECT_EQ(tlsf_check(t), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TlsfRandom,
                         ::testing::Values(Workload{1, 16 * 1024, 2048, 30000}, Workload{2, 64 * 1024, 9000, 30000},
                                           Workload{3, 474880, 120000, 20000}, Workload{4, 4096, 300, 30000}),
                         [](const ::testing::TestParamInfo<Workload> &info) {
                             // The suffix must be unique within the suite, so a further workload
                             // needs a seed of its own.
                             return "seed" + std::to_string(info.param.seed);
                         });

// The single free block of a fresh pool has exactly `size` bytes.
tlsf_t pool_with_free_block(Arena &arena, size_t size) {
    return tlsf_create_with_pool(arena.mem(), tlsf_size() + tlsf_pool_overhead() + size);
}

TEST(Tlsf, FitSizeIsTheExactLargestRequest) {
    const size_t sizes[] = {8, 16, 248, 256, 264, 1000, 4096, 4104, 100000, 474880, TLSF_MAX_POOL_SIZE - 16};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        Arena arena(tlsf_size() + tlsf_pool_overhead() + size);
        tlsf_t t = pool_with_free_block(arena, size);
        ASSERT_NE(t, nullptr);
        size_t fit = tlsf_fit_size(t, size);
        EXPECT_LE(fit, size);
        // For 1000 bytes the bound is 1000 - 31 = 969. Below 32 bytes the quotient is 0, so sizes
        // 8 and 16 must fit exactly.
        EXPECT_GE(fit, size - size / 32) << "classes are 1/32 of a power of two wide";
        void *p = tlsf_malloc(t, fit);
        EXPECT_NE(p, nullptr);
        tlsf_free(t, p);
        // The block is free again, so only the fit rule can refuse this. Where fit is below size,
        // the request is refused although the block has enough bytes.
        EXPECT_EQ(tlsf_malloc(t, fit + 1), nullptr);
    }
}

TEST(Tlsf, EdgeCasesOfTheInterface) {
    Arena arena(8192);
    tlsf_t t = tlsf_create_with_pool(arena.mem(), 8192);
    ASSERT_NE(t, nullptr);
    size_t free_size = 8192 - tlsf_size() - tlsf_pool_overhead();

    EXPECT_EQ(tlsf_malloc(t, 0), nullptr);
    // The largest size_t would wrap to a tiny size if it were rounded up without a check.
    EXPECT_EQ(tlsf_malloc(t, (size_t)-1), nullptr);
    EXPECT_EQ(tlsf_malloc(t, free_size + 1), nullptr);
    EXPECT_EQ(tlsf_memalign(t, 24, 8), nullptr) << "alignment must be a power of two";
    tlsf_free(t, nullptr);

    void *p = tlsf_realloc(t, nullptr, 100);  // NULL reallocates as malloc
    ASSERT_NE(p, nullptr);
    // 100 is rounded up to the next multiple of 8.
    EXPECT_EQ(tlsf_block_size(p), 104u);
    fill(p, 100, 7);
    EXPECT_EQ(tlsf_realloc(t, p, free_size * 2), nullptr);
    EXPECT_TRUE(intact(p, 100, 7)) << "a failed realloc leaves the block alone";
    void *q = tlsf_realloc(t, p, 3000);  // grows in place into the free rest
    EXPECT_EQ(q, p);
    EXPECT_TRUE(intact(q, 100, 7));
    EXPECT_EQ(tlsf_realloc(t, q, 0), nullptr);  // size 0 frees
    std::vector<Walked> blocks = walk(tlsf_get_pool(t));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, free_size);

    // Exhaustion by small blocks: the pool packs them without gaps, and freeing all merges them back.
    std::vector<void *> all;
    for (void *b; (b = tlsf_malloc(t, 64)) != nullptr;) {
        all.push_back(b);
    }
    // n blocks use n times 64 plus overhead. The free block offers its size plus its own overhead,
    // hence the added term before the division rounds down.
    EXPECT_EQ(all.size(), (free_size + tlsf_alloc_overhead()) / (64 + tlsf_alloc_overhead()));
    // Freeing every second block first leaves no two of the freed blocks adjacent; the second pass
    // must then merge each block with free neighbours.
    for (size_t i = 0; i < all.size(); i += 2) {
        tlsf_free(t, all[i]);
    }
    for (size_t i = 1; i < all.size(); i += 2) {
        tlsf_free(t, all[i]);
    }
    ASSERT_EQ(walk(tlsf_get_pool(t)).size(), 1u);
    EXPECT_EQ(tlsf_check(t), 0);
}

TEST(Tlsf, PoolLimits) {
    Arena arena(TLSF_MAX_POOL_SIZE + 4096);
    char *mem = static_cast<char *>(arena.mem());
    EXPECT_EQ(tlsf_create_with_pool(mem, tlsf_size() + tlsf_pool_overhead()), nullptr) << "no room for a block";
    EXPECT_EQ(tlsf_create_with_pool(mem + 4, 4096), nullptr) << "the control record must be aligned";
    // 8 bytes over the limit is refused, while the next call shows that the limit itself is
    // allowed.
    EXPECT_EQ(tlsf_create_with_pool(mem, tlsf_size() + TLSF_MAX_POOL_SIZE + 8), nullptr);
    EXPECT_NE(tlsf_create_with_pool(mem, tlsf_size() + TLSF_MAX_POOL_SIZE), nullptr);

    // A misaligned further pool is trimmed to alignment; blocks come from both pools and never mix them.
    tlsf_t t = tlsf_create_with_pool(mem, tlsf_size() + 1024);
    ASSERT_NE(t, nullptr);
    char *second = mem + 8192 + 3;
    pool_t pool2 = tlsf_add_pool(t, second, 2000);
    ASSERT_NE(pool2, nullptr);
    EXPECT_EQ((uintptr_t)pool2 % 8, 0u);
    void *a = tlsf_malloc(t, 900);
    // 1500 bytes cannot fit into the first pool of 1024, so this block has to come from the
    // second.
    void *b = tlsf_malloc(t, 1500);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_LT((char *)a, mem + 8192);
    EXPECT_GE((char *)b, second);
    EXPECT_LE((char *)b + tlsf_block_size(b), second + 2000);
    EXPECT_EQ(tlsf_check_pool(pool2), 0);
    tlsf_free(t, a);
    tlsf_free(t, b);
    // One block here means the second pool merged its own space again without joining anything
    // from the first.
    EXPECT_EQ(walk(pool2).size(), 1u);
    EXPECT_EQ(tlsf_check(t), 0);
}

}  // namespace
