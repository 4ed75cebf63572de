// Randomised workloads on qn_map_t (hashed and ordered) and qn_set_t, checked step by step against
// std::unordered_map / std::unordered_set. Keys mix small ints, interned strings and heap strings;
// an interned and a heap string with the same text are the same key.
#include <random>
#include <unordered_map>
#include <unordered_set>
#include "containers_fixture.h"

using MapRandomTest = ContainersTest;

namespace {

// Produces random keys along with a text that stands for each key in the std containers. Two keys
// have the same text exactly when the map should treat them as equal. The seed fixes the whole
// sequence, since the workloads draw their choice of operation from the same rng.
struct KeyGen {
    std::mt19937 rng;
    std::vector<qn_obj_t> interned;  // constant words: safe to keep outside the heap's view
    explicit KeyGen(uint32_t seed) : rng(seed) {
        for (int i = 0; i < 120; ++i) {
            interned.push_back(Q(("name_" + std::to_string(i)).c_str()));
        }
    }
    // A key and its shadow text.
    qn_obj_t next(std::string *shadow) {
        unsigned kind = rng() % 4;
        if (kind == 0) {
            // The range is -100 to 499, so negative ints are covered too. The cast comes before
            // the subtraction, which would otherwise wrap in unsigned arithmetic.
            qn_int_t v = (qn_int_t)(rng() % 600) - 100;
            *shadow = "i:" + std::to_string(v);
            return I(v);
        }
        unsigned i = rng() % 120;
        std::string text = "name_" + std::to_string(i);
        if (kind == 1) {
            *shadow = "s:" + text;
            return interned[i];
        }
        if (kind == 2) {
            *shadow = "s:" + text;
            return S(text.c_str());  // equal to the interned word above
        }
        text = "heap_only_" + std::to_string(i);
        *shadow = "s:" + text;
        // These words never pass through Q here, so such a key has no interned twin in the
        // generator.
        return S(text.c_str());
    }
};

// Rebuilds the shadow text from a key found in a table. It must use the same i: and s: prefixes as
// KeyGen::next, or each lookup in the shadow would miss.
std::string shadow_of(qn_obj_t key) {
    if (qn_obj_is_small_int(key)) {
        return "i:" + std::to_string(V(key));
    }
    size_t len;
    const char *data = qn_obj_str_get_data(key, &len);
    return "s:" + std::string(data, len);
}

// Compares the whole table with the shadow by walking its raw slots. The ASSERT macros return from
// this function only, which is why it returns void.
void check_map_matches(qn_map_t *map, const std::unordered_map<std::string, qn_int_t> &shadow) {
    ASSERT_EQ(map->used, shadow.size());
    size_t live = 0;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < map->alloc; ++i) {
        // Slots without an entry can lie between live ones, so they are skipped instead of ending
        // the walk.
        if (!qn_map_slot_is_filled(map, i)) {
            continue;
        }
        ++live;
        std::string k = shadow_of(map->table[i].key);
        // Catches one key stored in two slots, such as an interned word and its heap copy.
        ASSERT_TRUE(seen.insert(k).second) << "duplicate key " << k;
        auto it = shadow.find(k);
        ASSERT_NE(it, shadow.end()) << k;
        ASSERT_EQ(V(map->table[i].value), it->second) << k;
    }
    // The live keys are distinct and all in the shadow, so equal counts mean that no shadow key is
    // missing.
    ASSERT_EQ(live, shadow.size());
}

// Runs a random mix of about 45% stores, 30% lookups and 25% removals, doing the same to the map
// and the shadow.
void run_map_workload(uint32_t seed, bool ordered, int ops) {
    KeyGen gen(seed);
    qn_map_t map;
    qn_map_init(&map, 0);
    // Set while the map is still empty, before the first key goes in.
    map.is_ordered = ordered;
    std::unordered_map<std::string, qn_int_t> shadow;
    std::vector<std::string> order;  // insertion order, for ordered maps
    for (int op = 0; op < ops; ++op) {
        std::string sk;
        qn_obj_t key = gen.next(&sk);
        unsigned what = gen.rng() % 100;
        if (what < 45) {
            qn_map_elem_t *e = qn_map_lookup(&map, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            ASSERT_NE(e, nullptr);
            bool fresh = shadow.find(sk) == shadow.end();
            // A newly added slot has QN_NULL_OBJ as its value until the caller fills it, which
            // tells a new key from an existing one.
            ASSERT_EQ(e->value == QN_NULL_OBJ, fresh) << sk << " at op " << op;
            // The operation number serves as the value, so an outdated value left by an earlier
            // store is noticed.
            e->value = I(op);
            shadow[sk] = op;
            // Storing again under an existing key keeps its place, so only new keys join the
            // order.
            if (fresh) {
                order.push_back(sk);
            }
        } else if (what < 75) {
            qn_map_elem_t *e = qn_map_lookup(&map, key, QN_MAP_LOOKUP);
            auto it = shadow.find(sk);
            ASSERT_EQ(e != nullptr, it != shadow.end()) << sk << " at op " << op;
            if (e != nullptr) {
                ASSERT_EQ(V(e->value), it->second);
            }
        } else {
            qn_map_elem_t *e = qn_map_lookup(&map, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND);
            auto it = shadow.find(sk);
            ASSERT_EQ(e != nullptr, it != shadow.end()) << sk << " at op " << op;
            if (e != nullptr) {
                // The returned element still holds the removed value, and it is read before the
                // next map call.
                ASSERT_EQ(V(e->value), it->second);
                shadow.erase(it);
                order.erase(std::find(order.begin(), order.end(), sk));
            }
        }
        ASSERT_EQ(map.used, shadow.size());
        // The full walk is slow, so it runs at every 997th operation and once more after the loop;
        // the count is compared each time.
        if (op % 997 == 0) {
            check_map_matches(&map, shadow);
        }
    }
    check_map_matches(&map, shadow);
    if (ordered) {
        // Live entries must fill the first slots without gaps, in insertion order, so a removal
        // has to close the hole it leaves.
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(shadow_of(map.table[i].key), order[i]) << "position " << i;
        }
    } else {
        // A hashed table only grows when full, so it is never larger than the sequence step above
        // the most keys it has held.
        EXPECT_LE(map.alloc, qn_map_size_for(2 * 600 + 1));
    }
}

}  // namespace

TEST_F(MapRandomTest, HashedMapAgainstShadow) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        run_map_workload(seed, false, 20000);
    }
}

TEST_F(MapRandomTest, OrderedMapAgainstShadow) {
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        run_map_workload(seed, true, 10000);
    }
}

TEST_F(MapRandomTest, SetAgainstShadow) {
    for (uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        KeyGen gen(seed);
        qn_set_t set;
        qn_set_init(&set, 0);
        std::unordered_set<std::string> shadow;
        for (int op = 0; op < 20000; ++op) {
            std::string sk;
            qn_obj_t key = gen.next(&sk);
            unsigned what = gen.rng() % 100;
            // Taken before the operation, because the branches below change the shadow.
            bool present = shadow.count(sk) != 0;
            if (what < 40) {
                ASSERT_NE(qn_set_lookup(&set, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND), QN_NULL_OBJ);
                shadow.insert(sk);
            } else if (what < 65) {
                ASSERT_EQ(qn_set_lookup(&set, key, QN_MAP_LOOKUP) != QN_NULL_OBJ, present) << sk;
            } else if (what < 85) {
                qn_obj_t got = qn_set_lookup(&set, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND);
                // The set hands back the key it stored, which may be the heap or the interned
                // form, so the next check compares texts and not objects.
                ASSERT_EQ(got != QN_NULL_OBJ, present) << sk;
                if (present) {
                    ASSERT_EQ(shadow_of(got), sk);
                }
                shadow.erase(sk);
            } else if (what < 97) {
                // One call adds a missing key or removes a present one. The result is not looked
                // at; the shadow and the size check below show what happened.
                qn_set_lookup(&set, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);  // toggle
                if (present) {
                    shadow.erase(sk);
                } else {
                    shadow.insert(sk);
                }
            } else {
                // Which member comes out is up to the set. The test only requires that it was a
                // member, and that QN_NULL_OBJ appears exactly when the set is empty.
                qn_obj_t first = qn_set_remove_first(&set);
                ASSERT_EQ(first == QN_NULL_OBJ, shadow.empty());
                if (first != QN_NULL_OBJ) {
                    ASSERT_EQ(shadow.erase(shadow_of(first)), 1u);
                }
            }
            ASSERT_EQ(set.used, shadow.size()) << "op " << op;
        }
        // The final walk over the raw slots checks that each stored key is in the shadow and that
        // the number of filled slots agrees.
        size_t live = 0;
        for (size_t i = 0; i < set.alloc; ++i) {
            if (qn_set_slot_is_filled(&set, i)) {
                ++live;
                ASSERT_EQ(shadow.count(shadow_of(set.table[i])), 1u);
            }
        }
        EXPECT_EQ(live, shadow.size());
    }
}
