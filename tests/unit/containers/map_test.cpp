// qn_map_t: growth along the size sequence (small tables when full, larger ones at two thirds counting
// deleted slots), probe lengths flat with the number of str keys, deleted versus empty slots, the lookup
// cache, interned-string maps, ordered and fixed tables, and Python code changing a map mid-probe.
#include "containers_fixture.h"

using MapTest = ContainersTest;

static qn_obj_t lookup_value(qn_map_t *map, qn_obj_t key) {
    qn_map_elem_t *e = qn_map_lookup(map, key, QN_MAP_LOOKUP);
    return e == nullptr ? QN_NULL_OBJ : e->value;
}

static void store(qn_map_t *map, qn_obj_t key, qn_obj_t value) {
    qn_map_lookup(map, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
}

TEST_F(MapTest, SizeSequenceAndGrowth) {
    struct {
        size_t at_least, size;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {5, 6}, {11, 12}, {13, 17}, {54907, 54907}, {54908, 82363}};
    for (auto c : cases) {
        EXPECT_EQ(qn_map_size_for(c.at_least), c.size) << c.at_least;
    }
    // Slot counts after each distinct key: up to 8 slots a table grows when every slot holds a live
    // entry, then to room for twice its keys, and again past two thirds full.
    qn_map_t map;
    qn_map_init(&map, 0);
    const size_t expected_alloc[] = {2, 2, 4, 4, 6, 6, 8, 8, 23, 23, 23, 23, 23, 23, 23, 37};
    for (size_t i = 0; i < QN_ARRAY_SIZE(expected_alloc); ++i) {
        store(&map, I(100 + (qn_int_t)i), I((qn_int_t)i));
        EXPECT_EQ(map.alloc, expected_alloc[i]) << "after key " << i + 1;
        EXPECT_EQ(map.used, i + 1);
    }
    for (size_t i = 0; i < QN_ARRAY_SIZE(expected_alloc); ++i) {
        EXPECT_EQ(lookup_value(&map, I(100 + (qn_int_t)i)), I((qn_int_t)i));
    }
}

// The slot a key takes in an empty table of `alloc` slots: where its probe starts.
static size_t home_slot(size_t alloc, qn_obj_t key) {
    qn_map_t map;
    qn_map_init(&map, alloc);
    size_t slot = (size_t)(qn_map_lookup(&map, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND) - map.table);
    qn_map_deinit(&map);
    return slot;
}

// Small ints whose probes start at `slot` of a table of `alloc` slots.
static std::vector<qn_obj_t> keys_starting_at(size_t alloc, size_t slot, size_t n) {
    std::vector<qn_obj_t> keys;
    for (qn_int_t k = 0; keys.size() < n; ++k) {
        if (home_slot(alloc, I(k)) == slot) {
            keys.push_back(I(k));
        }
    }
    return keys;
}

TEST_F(MapTest, DeletedAndEmptySlots) {
    // a, b, c and d all start probing at slot 1 of 4.
    std::vector<qn_obj_t> k = keys_starting_at(4, 1, 4);
    qn_map_t map;
    qn_map_init(&map, 4);
    store(&map, k[0], I(10));
    store(&map, k[1], I(50));
    store(&map, k[2], I(90));
    ASSERT_EQ(map.table[1].key, k[0]);
    ASSERT_EQ(map.table[2].key, k[1]);
    ASSERT_EQ(map.table[3].key, k[2]);

    // b is followed by a live slot: it leaves a deleted marker, so c is still found past it.
    qn_map_elem_t *removed = qn_map_lookup(&map, k[1], QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, I(50));
    EXPECT_EQ(map.table[2].key, QN_MARK_OBJ);
    EXPECT_EQ(map.deleted, 1u);
    EXPECT_EQ(lookup_value(&map, k[2]), I(90));
    EXPECT_EQ(lookup_value(&map, k[1]), QN_NULL_OBJ);

    // c is followed by an empty slot: its slot becomes empty again.
    qn_map_lookup(&map, k[2], QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(map.table[3].key, QN_NULL_OBJ);
    EXPECT_EQ(map.used, 1u);
    EXPECT_EQ(map.deleted, 1u);

    // An insert reuses the first deleted slot on its probe rather than the empty one after it.
    store(&map, k[3], I(130));
    EXPECT_EQ(map.table[2].key, k[3]);
    EXPECT_EQ(map.deleted, 0u);
    EXPECT_EQ(qn_map_lookup(&map, I(-404), QN_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
}

TEST_F(MapTest, FullTableWithDeletedSlotReusesItWithoutGrowing) {
    // A small table fills completely; a deleted slot in it is reused before it grows.
    std::vector<qn_obj_t> k = keys_starting_at(4, 3, 6);
    qn_map_t map;
    qn_map_init(&map, 4);
    for (size_t i = 0; i < 4; ++i) {
        store(&map, k[i], I((qn_int_t)i));
    }
    ASSERT_EQ(map.table[0].key, k[1]);  // the probe wrapped from slot 3
    qn_map_lookup(&map, k[1], QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_EQ(map.table[0].key, QN_MARK_OBJ);
    store(&map, k[4], I(4));  // probes 3, 0, 1, 2: the whole table, then takes the deleted slot
    EXPECT_EQ(map.alloc, 4u);
    EXPECT_EQ(map.table[0].key, k[4]);
    store(&map, k[5], I(5));  // now truly full
    EXPECT_EQ(map.alloc, 6u);
    for (size_t i : {0, 2, 3, 4, 5}) {
        EXPECT_EQ(lookup_value(&map, k[i]), I((qn_int_t)i));
    }
}

// Deleted markers in a table, counted by hand.
static size_t markers_in(const qn_map_t *map) {
    size_t n = 0;
    for (size_t i = 0; i < map->alloc; ++i) {
        n += map->table[i].key == QN_MARK_OBJ;
    }
    return n;
}

TEST_F(MapTest, DeletedSlotsCountTowardGrowthAndChurnStaysBounded) {
    // Adding new keys and removing old ones forever: the table is rebuilt when live and deleted slots
    // pass two thirds, at a size set by the live keys, so it neither grows without end nor fills up.
    qn_map_t map;
    qn_map_init(&map, 0);
    for (qn_int_t k = 0; k < 20; ++k) {
        store(&map, I(k * 3), I(k));
    }
    size_t max_alloc = 0;
    for (qn_int_t k = 20; k < 3000; ++k) {
        store(&map, I(k * 3), I(k));
        qn_map_lookup(&map, I((k - 20) * 3), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
        ASSERT_EQ(map.deleted, markers_in(&map)) << k;
        ASSERT_LE((map.used + map.deleted) * 3, map.alloc * 2 + 3) << k;
        max_alloc = map.alloc > max_alloc ? map.alloc : max_alloc;
    }
    EXPECT_EQ(map.used, 20u);
    EXPECT_LE(max_alloc, 47u);
    for (qn_int_t k = 2980; k < 3000; ++k) {
        EXPECT_EQ(lookup_value(&map, I(k * 3)), I(k));
    }
}

// Slots a lookup examines in a table whose slot keys `key_at` reads: from the key's start slot to its
// own slot (a hit) or to the first empty slot (a miss), as the probe walks them.
template <typename key_at_t>
static size_t probe_length(size_t alloc, key_at_t key_at, size_t start, qn_obj_t key) {
    size_t pos = start;
    for (size_t n = 1;; ++n, pos = (pos + 1) % alloc) {
        qn_obj_t k = key_at(pos);
        if (k == QN_NULL_OBJ || (key != QN_NULL_OBJ && k == key) || n == alloc) {
            return n;
        }
    }
}

// 16,384 strings with a map and a set over them need more than the usual heap.
using MapScalingTest = InterpreterTest<4 << 20>;

TEST_F(MapScalingTest, ProbeLengthsStayFlatFrom16To16384StrKeys) {
    // Word-like heap strings, as a word count makes: the mean probe of a hit and of a miss must not grow
    // with the table (it did when strings hashed to 8 bits and tables filled before growing).
    const char letters[] = "etaoinshrdlucmfwypvbgkqjxz";
    #if KV_GC_STRESS
    const size_t sizes[] = {16, 256, 4096};  // every allocation collects the whole heap in this build
    #else
    const size_t sizes[] = {16, 256, 4096, 16384};
    #endif
    for (size_t n : sizes) {
        qn_map_t map;
        qn_map_init(&map, 0);
        std::vector<qn_obj_t> keys;
        auto word = [&](size_t i) {
            std::string w;
            for (size_t v = i;; v /= 26) {
                w += letters[v % 26];
                if (v < 26) {
                    break;
                }
            }
            return S(w.c_str());
        };
        for (size_t i = 0; i < n; ++i) {
            keys.push_back(word(i));
            store(&map, keys.back(), I((qn_int_t)i));
        }
        qn_set_t set;
        qn_set_init(&set, 0);
        for (qn_obj_t key : keys) {
            qn_set_lookup(&set, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
        auto start_of = [](size_t alloc, qn_obj_t key) { return qn_map_probe_start(key, alloc); };
        auto map_key = [&](size_t pos) { return map.table[pos].key; };
        auto set_key = [&](size_t pos) { return set.table[pos]; };
        size_t hit_probes = 0, miss_probes = 0, set_probes = 0;
        for (size_t i = 0; i < n; ++i) {
            hit_probes += probe_length(map.alloc, map_key, start_of(map.alloc, keys[i]), keys[i]);
            set_probes += probe_length(set.alloc, set_key, start_of(set.alloc, keys[i]), keys[i]);
            qn_obj_t absent = word(n + i);
            miss_probes += probe_length(map.alloc, map_key, start_of(map.alloc, absent), QN_NULL_OBJ);
            ASSERT_EQ(lookup_value(&map, absent), QN_NULL_OBJ);
        }
        // Linear probing at up to two thirds full averages about 2 and 5; 8-bit hashes gave 65 and 283.
        EXPECT_LE((double)hit_probes / n, 4.0) << n << " keys";
        EXPECT_LE((double)set_probes / n, 4.0) << n << " keys";
        EXPECT_LE((double)miss_probes / n, 12.0) << n << " keys";
        EXPECT_EQ(lookup_value(&map, S("etao")), lookup_value(&map, Q("etao"))) << "interned and heap alike";
        qn_map_deinit(&map);
        qn_set_clear(&set);
        gc_collect();
    }
}

TEST_F(MapTest, LookupCacheRecordsSlotsAndIsOnlyAHint) {
    qn_map_t map;
    qn_map_init(&map, 8);
    qn_obj_t key = Q("cached_name");
    store(&map, key, I(1));
    size_t slot = (size_t)(qn_map_lookup(&map, key, QN_MAP_LOOKUP) - map.table);
    uint8_t *cache = &QN_STATE_VM(map_lookup_cache)[(key >> 2) & 0x7f];
    EXPECT_EQ(*cache, slot);

    // A wrong hint (pointing at another live key, or at an empty slot) is checked and ignored.
    store(&map, Q("other_name"), I(2));
    for (size_t bad = 0; bad < map.alloc; ++bad) {
        *cache = (uint8_t)bad;
        EXPECT_EQ(lookup_value(&map, key), I(1)) << "hint " << bad;
    }
    // The same cache serves every map: another map that holds the key elsewhere still finds it.
    qn_map_t other;
    qn_map_init(&other, 17);
    store(&other, key, I(3));
    EXPECT_EQ(lookup_value(&other, key), I(3));
    EXPECT_EQ(lookup_value(&map, key), I(1));
    // Removal never trusts the hint.
    *cache = (uint8_t)slot;
    qn_map_lookup(&other, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(lookup_value(&other, key), QN_NULL_OBJ);
    EXPECT_EQ(lookup_value(&map, key), I(1));
}

TEST_F(MapTest, InternedStringMaps) {
    qn_map_t map;
    qn_map_init(&map, 0);
    store(&map, Q("alpha"), I(1));
    store(&map, Q("beta"), I(2));
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // An integer cannot be present; a heap string equal to a key is found by full comparison.
    EXPECT_EQ(qn_map_lookup(&map, I(1), QN_MAP_LOOKUP), nullptr);
    EXPECT_EQ(lookup_value(&map, S("beta")), I(2));
    EXPECT_EQ(lookup_value(&map, S("gamma")), QN_NULL_OBJ);
    store(&map, I(7), I(3));
    EXPECT_FALSE(map.all_keys_are_qstrs);
    EXPECT_EQ(lookup_value(&map, I(7)), I(3));
    EXPECT_EQ(lookup_value(&map, Q("alpha")), I(1));
    // A rehash recomputes the flag from the surviving keys.
    qn_map_lookup(&map, I(7), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    qn_map_rehash(&map);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_EQ(lookup_value(&map, S("alpha")), I(1));
}

TEST_F(MapTest, OrderedMapKeepsInsertionOrder) {
    qn_map_t map;
    qn_map_init(&map, 0);
    map.is_ordered = 1;
    for (qn_int_t k : {50, 10, 40, 20, 30, 60}) {
        store(&map, I(k), I(k * 2));
    }
    EXPECT_EQ(map.alloc, 8u);  // grows 4 at a time
    qn_map_elem_t *removed = qn_map_lookup(&map, I(40), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, I(80));
    EXPECT_EQ(removed->key, QN_NULL_OBJ);  // the freed slot at the end
    store(&map, I(40), I(1));
    store(&map, I(10), I(2));  // an existing key keeps its place
    std::vector<qn_int_t> order;
    for (size_t i = 0; i < map.used; ++i) {
        order.push_back(V(map.table[i].key));
    }
    EXPECT_EQ(order, (std::vector<qn_int_t>{50, 10, 20, 30, 60, 40}));
    EXPECT_EQ(map.table[map.used].key, QN_NULL_OBJ);
    qn_map_clear(&map);
    EXPECT_TRUE(map.is_ordered);
    EXPECT_EQ(map.used, 0u);
}

static const qn_rom_map_elem_t fixed_table[] = {
    {QN_ROM_QSTR(QN_QSTR_append), QN_ROM_INT(1)},
    {QN_ROM_QSTR(QN_QSTR_insert), QN_ROM_INT(2)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_INT(3)},
};

TEST_F(MapTest, FixedTablesAreNeverWritten) {
    qn_rom_map_elem_t before[QN_ARRAY_SIZE(fixed_table)];
    memcpy(before, fixed_table, sizeof(before));
    qn_map_t map;
    qn_map_init_fixed_table(&map, QN_ARRAY_SIZE(fixed_table), (const qn_obj_t *)fixed_table);
    EXPECT_TRUE(map.is_fixed && map.is_ordered && map.all_keys_are_qstrs);
    EXPECT_EQ(lookup_value(&map, QN_OBJ_NEW_QSTR(QN_QSTR_pop)), I(3));
    EXPECT_EQ(lookup_value(&map, S("insert")), I(2));
    EXPECT_EQ(lookup_value(&map, Q("absent")), QN_NULL_OBJ);
    EXPECT_RAISES("TypeError: ", qn_map_lookup(&map, Q("new"), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND));
    EXPECT_RAISES("TypeError: ",
                  qn_map_lookup(&map, QN_OBJ_NEW_QSTR(QN_QSTR_pop), QN_MAP_LOOKUP_REMOVE_IF_FOUND));
    EXPECT_EQ(memcmp(before, fixed_table, sizeof(before)), 0);
    EXPECT_EQ(map.used, QN_ARRAY_SIZE(fixed_table));
}

// ---- Python code that changes the map while a probe compares keys ----

static void grow_target(probe_obj_t *self) {
    qn_map_t *map = (qn_map_t *)QN_OBJ_TO_PTR(self->target);
    self->on_eq = nullptr;  // once
    for (qn_int_t k = 1000; k < 1040; ++k) {
        store(map, I(k), I(k));  // forces several rehashes: the probed table is freed
    }
}

static void clear_target(probe_obj_t *self) {
    self->on_eq = nullptr;
    qn_map_clear((qn_map_t *)QN_OBJ_TO_PTR(self->target));
}

static void remove_self(probe_obj_t *self) {
    self->on_eq = nullptr;
    qn_map_lookup((qn_map_t *)QN_OBJ_TO_PTR(self->target), QN_OBJ_FROM_PTR(self), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
}

TEST_F(MapTest, EqualityThatMutatesTheMapDoesNotStrandTheProbe) {
    struct {
        const char *name;
        void (*on_eq)(probe_obj_t *);
        bool ordered;
    } cases[] = {
        {"grow", grow_target, false},   {"clear", clear_target, false},   {"remove", remove_self, false},
        {"grow ordered", grow_target, true}, {"clear ordered", clear_target, true}, {"remove ordered", remove_self, true},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        qn_map_t map;
        qn_map_init(&map, 0);
        map.is_ordered = c.ordered;
        // Two colliding probes: looking up the second compares against the first, which mutates the map.
        probe_obj_t *stored = new_probe(3, 1);
        store(&map, QN_OBJ_FROM_PTR(stored), I(11));
        store(&map, I(5), I(55));
        probe_obj_t *query = new_probe(3, 1);
        stored->on_eq = c.on_eq;
        stored->target = QN_OBJ_FROM_PTR(&map);
        size_t used_before = map.used;
        qn_map_elem_t *found = qn_map_lookup(&map, QN_OBJ_FROM_PTR(query), QN_MAP_LOOKUP_REMOVE_IF_FOUND);
        // Whatever was left after the mutation was searched afresh, and `used` counts live slots.
        size_t live = 0;
        for (size_t i = 0; i < map.alloc; ++i) {
            live += qn_map_slot_is_filled(&map, i);
        }
        EXPECT_EQ(map.used, live);
        if (c.on_eq == grow_target) {
            EXPECT_NE(found, nullptr);
            EXPECT_EQ(map.used, used_before + 40 - 1);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        EXPECT_EQ(lookup_value(&map, QN_OBJ_FROM_PTR(query)), QN_NULL_OBJ);
    }
}
