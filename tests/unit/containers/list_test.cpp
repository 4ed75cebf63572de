// list: slicing and slice assignment on tables of cases, the stable sort (key, reverse) against
// std::stable_sort, sorting while Python code changes the list or raises, and size overflow.
#include <algorithm>
#include <random>
#include "containers_fixture.h"

using ListTest = ContainersTest;

// Builds 0 to n - 1, so each item equals its index and the expected lists below can be read as
// positions. Zero gives an empty list.
static qn_obj_t range_list(qn_int_t n) {
    qn_obj_t l = qn_obj_new_list(0, nullptr);
    for (qn_int_t i = 0; i < n; ++i) {
        qn_obj_list_append(l, I(i));
    }
    return l;
}

// The third argument picks the operation: QN_MARK_OBJ reads, QN_NULL_OBJ deletes, and another
// object is assigned.
static qn_obj_t load(qn_obj_t o, qn_obj_t index) {
    return qn_obj_subscr(o, index, QN_MARK_OBJ);
}

TEST_F(ListTest, SliceReading) {
    // N stands for a bound left out. Bounds outside the ten items are clamped: 100:-100:-5 starts
    // at index 9 and picks 9 and 4. For -1:-11:-3 the stop becomes -1, just before index 0, so
    // item 0 is still included.
    struct {
        qn_obj_t start, stop, step;
        std::vector<qn_int_t> expected;
    } cases[] = {
        {N, N, N, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {I(2), I(5), N, {2, 3, 4}},
        {I(-3), N, N, {7, 8, 9}},
        {N, I(-7), N, {0, 1, 2}},
        {I(5), I(2), N, {}},
        {I(100), N, N, {}},
        {I(-100), I(2), N, {0, 1}},
        {N, N, I(3), {0, 3, 6, 9}},
        {N, N, I(-1), {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {I(8), I(2), I(-2), {8, 6, 4}},
        {N, N, I(-4), {9, 5, 1}},
        {I(-1), I(-11), I(-3), {9, 6, 3, 0}},
        {I(100), I(-100), I(-5), {9, 4}},
        {I(2), I(8), I(100), {2}},
        {I(3), I(3), I(-1), {}},
    };
    qn_obj_t l = range_list(10);
    for (auto &c : cases) {
        SCOPED_TRACE(text_of(c.start) + ":" + text_of(c.stop) + ":" + text_of(c.step));
        EXPECT_EQ(ints_of(load(l, make_slice(c.start, c.stop, c.step))), c.expected);
        // The same case runs on a tuple of the same items, so lists and tuples must agree on every
        // slice.
        EXPECT_EQ(ints_of(load(qn_obj_new_tuple(10, as_items(l)), make_slice(c.start, c.stop, c.step))),
                  c.expected);
    }
    EXPECT_RAISES("ValueError: slice step cannot be zero", load(l, make_slice(N, N, I(0))));
    // With no items there is no last index to start from, and a negative step must still give an
    // empty result.
    EXPECT_EQ(ints_of(load(range_list(0), make_slice(N, N, I(-1)))), std::vector<qn_int_t>{});
}

TEST_F(ListTest, SliceAssignmentAndDeletion) {
    struct {
        qn_obj_t start, stop;
        std::vector<qn_int_t> value;  // empty: delete
        // This flag, not an empty value, selects deletion. The first two cases reach the same
        // result by both routes: assigning an empty tuple and deleting.
        bool del;
        std::vector<qn_int_t> expected;
    } cases[] = {
        {I(1), I(3), {}, false, {0, 3, 4, 5}},
        {I(1), I(3), {}, true, {0, 3, 4, 5}},
        {I(1), I(1), {7, 8}, false, {0, 7, 8, 1, 2, 3, 4, 5}},
        {N, N, {9}, false, {9}},
        {I(4), I(2), {7}, false, {0, 1, 2, 3, 7, 4, 5}},
        {I(-2), N, {7, 8, 9}, false, {0, 1, 2, 3, 7, 8, 9}},
        {I(10), N, {6}, false, {0, 1, 2, 3, 4, 5, 6}},
        {N, I(-1), {}, true, {5}},
        {I(0), I(6), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    // Each case starts from a new list 0 to 5. Where start lies past stop, as in 4:2, nothing is
    // removed and the value goes in at start, giving 0, 1, 2, 3, 7, 4, 5.
    for (auto &c : cases) {
        SCOPED_TRACE(text_of(c.start) + ":" + text_of(c.stop));
        qn_obj_t l = range_list(6);
        qn_obj_t value = qn_obj_new_tuple(0, nullptr);
        if (!c.value.empty()) {
            value = qn_obj_new_list(0, nullptr);
            for (qn_int_t v : c.value) {
                qn_obj_list_append(value, I(v));
            }
        }
        qn_obj_subscr(l, make_slice(c.start, c.stop, N), c.del ? QN_NULL_OBJ : value);
        EXPECT_EQ(ints_of(l), c.expected);
    }
    // The source may be the list itself, or any iterable.
    qn_obj_t l = range_list(4);
    // The list grows from 4 to 6 items while it is its own source. The four items must be taken as
    // they were before the tail 2, 3 moves, or the result would mix old and shifted items.
    qn_obj_subscr(l, make_slice(N, I(2), N), l);
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{0, 1, 2, 3, 2, 3}));
    qn_obj_t one_item_set = setof({42});
    // Positions 1 to 4 are replaced by one item, so the list shrinks from 6 to 3. A set with a
    // single item keeps the result independent of set order.
    qn_obj_subscr(l, make_slice(I(1), I(5), N), one_item_set);
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{0, 42, 3}));
    // Extended slices take exactly as many items as they pick, and can be deleted.
    EXPECT_RAISES("ValueError: attempt to assign sequence of size 1 to extended slice of size 2",
                  qn_obj_subscr(l, make_slice(N, N, I(2)), make_list({1})));
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{0, 42, 3}));
    // Step -2 over three items picks index 2 and then index 0, so 7 goes last and 8 first.
    qn_obj_subscr(l, make_slice(N, N, I(-2)), make_list({7, 8}));
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{8, 42, 7}));
    qn_obj_subscr(l, make_slice(N, N, I(-2)), QN_NULL_OBJ);
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{42}));
}

TEST_F(ListTest, IndexAndPopErrors) {
    qn_obj_t empty = qn_obj_new_list(0, nullptr);
    EXPECT_RAISES("IndexError: list index out of range", call_method(empty, "pop"));
    // The direct call has its own message for an empty list, different from the one the method
    // gives without an index.
    EXPECT_RAISES("IndexError: pop from empty list", qn_obj_list_pop(empty, 0));
    qn_obj_t l = make_list({5, 6, 7});
    EXPECT_RAISES("IndexError: list index out of range", load(l, I(3)));
    // With three items -4 comes out as -1 and is rejected, while -3 comes out as 0, the first
    // item.
    EXPECT_RAISES("IndexError: list index out of range", load(l, I(-4)));
    EXPECT_EQ(load(l, I(-3)), I(5));
    EXPECT_RAISES("ValueError: object not in sequence", call_method(l, "remove", {I(9)}));
    // The search starts at index 1 and so misses the 5 at index 0. In the next search the start -1
    // means index 2, where 7 is.
    EXPECT_RAISES("ValueError: object not in sequence", call_method(l, "index", {I(5), I(1)}));
    EXPECT_EQ(call_method(l, "index", {I(7), I(-1)}), I(2));
    EXPECT_EQ(call_method(l, "pop", {I(0)}), I(5));
    EXPECT_EQ(call_method(l, "pop"), I(7));
    EXPECT_EQ(ints_of(l), std::vector<qn_int_t>{6});
}

TEST_F(ListTest, RepetitionAndConcatenationSizes) {
    qn_obj_t pair = make_list({1, 2});
    qn_obj_t big = I(1 << 29);  // 2 * 2^29 words do not fit the address space
    for (qn_binary_op_t op : {QN_BINARY_OP_MULTIPLY, QN_BINARY_OP_INPLACE_MULTIPLY}) {
        // The size must be checked before anything is allocated: with four-byte words, 2^30 items
        // take 2^32 bytes, which a 32-bit size would hold as 0. Only the start of the message is
        // compared.
        EXPECT_EQ(raised(catch_raise([&] { qn_binary_op(op, pair, big); })).rfind("MemoryError", 0), 0u);
        EXPECT_EQ(raised(catch_raise([&] { qn_binary_op(op, qn_obj_new_tuple(2, as_items(pair)), big); }))
                      .rfind("MemoryError", 0),
                  0u);
    }
    EXPECT_EQ(ints_of(pair), (std::vector<qn_int_t>{1, 2}));  // a failed *= leaves the list alone
    EXPECT_EQ(ints_of(qn_binary_op(QN_BINARY_OP_MULTIPLY, pair, I(3))), (std::vector<qn_int_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(ints_of(qn_binary_op(QN_BINARY_OP_MULTIPLY, I(2), pair)), (std::vector<qn_int_t>{1, 2, 1, 2}));
    EXPECT_EQ(ints_of(qn_binary_op(QN_BINARY_OP_MULTIPLY, pair, I(-1))), std::vector<qn_int_t>{});
    qn_obj_t l = make_list({4, 5});
    // An in-place operator must return the same object, so the handles themselves are compared.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_INPLACE_MULTIPLY, l, I(3)), l);
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{4, 5, 4, 5, 4, 5}));
    // In-place addition accepts a tuple, whereas the plain addition at the end of this test
    // refuses one.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_INPLACE_ADD, l, tup({I(9)})), l);
    EXPECT_EQ(ints_of(qn_binary_op(QN_BINARY_OP_ADD, pair, pair)), (std::vector<qn_int_t>{1, 2, 1, 2}));
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'list', 'tuple'",
                  qn_binary_op(QN_BINARY_OP_ADD, pair, qn_const_empty_tuple));
}

TEST_F(ListTest, Comparisons) {
    // A list that is a prefix of the other is the lesser one; otherwise the first differing item
    // decides, so 1, 3 is not less than 1, 2, 9 despite being shorter.
    struct {
        std::initializer_list<qn_int_t> a, b;
        bool less, equal;
    } cases[] = {
        {{}, {}, false, true},       {{1, 2}, {1, 2, 3}, true, false}, {{1, 3}, {1, 2, 9}, false, false},
        {{2}, {10}, true, false},    {{1, 2}, {1, 2}, false, true},    {{}, {0}, true, false},
    };
    for (auto &c : cases) {
        qn_obj_t a = make_list(c.a), b = make_list(c.b);
        SCOPED_TRACE(text_of(a) + " vs " + text_of(b));
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, a, b), qn_obj_new_bool(c.less));
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MORE_EQUAL, a, b), qn_obj_new_bool(!c.less));
        EXPECT_EQ(qn_obj_equal(a, b), c.equal);
    }
    EXPECT_FALSE(qn_obj_equal(make_list({1}), tup({I(1)})));
    EXPECT_EQ(raised(catch_raise([&] { qn_binary_op(QN_BINARY_OP_LESS, make_list({1}), I(1)); })).rfind("TypeError", 0),
              0u);
}

// ---- sort ----

static qn_obj_t first_item(qn_obj_t t) {
    return ((qn_obj_tuple_t *)QN_OBJ_TO_PTR(t))->items[0];
}
static QN_DEFINE_CONST_FUN_OBJ_1(first_item_obj, first_item);

// Counts key calls so a test can tell whether keys are computed again during comparisons. It must
// be set to 0 before each sort.
static size_t mod7_calls;
static qn_obj_t mod7(qn_obj_t x) {
    ++mod7_calls;
    return I(V(x) % 7);
}
static QN_DEFINE_CONST_FUN_OBJ_1(mod7_obj, mod7);

// Calls the sort with the list as its one positional argument and the options as a keyword map. A
// null key or a false reverse is left out entirely, so the sort's own defaults apply.
static qn_obj_t sort_kw(qn_obj_t list, qn_obj_t key, bool reverse) {
    // Slot 0 is the list, followed by at most two name and value pairs. With both options the key
    // takes slots 1 and 2 and reverse takes 3 and 4; reverse alone takes 1 and 2.
    qn_obj_t args[5] = {list};
    size_t n_kw = 0;
    if (key != QN_NULL_OBJ) {
        args[1 + 2 * n_kw] = QN_OBJ_NEW_QSTR(QN_QSTR_key);
        // The increment takes effect after the index is computed, so name and value share one pair
        // and the next option gets the following one.
        args[2 + 2 * n_kw++] = key;
    }
    if (reverse) {
        args[1 + 2 * n_kw] = QN_OBJ_NEW_QSTR(QN_QSTR_reverse);
        args[2 + 2 * n_kw++] = qn_const_true;
    }
    qn_map_t kw;
    qn_map_init(&kw, 0);
    for (size_t i = 0; i < n_kw; ++i) {
        qn_map_lookup(&kw, args[1 + 2 * i], QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = args[2 + 2 * i];
    }
    return qn_obj_list_sort(1, args, &kw);
}

TEST_F(ListTest, SortIsStableWithKeyAndReverse) {
    // (key, original position) pairs: equal keys must keep their positions' order in both directions.
    const qn_int_t keys[] = {3, 1, 2, 3, 1, 3, 2, 1};
    // Key 1 is at positions 1, 4, 7, key 2 at 2, 6 and key 3 at 0, 3, 5. Reversed, the groups
    // change places but each stays ascending, so the result is not simply the forward one read
    // backwards.
    struct {
        bool reverse;
        std::vector<qn_int_t> positions;
    } cases[] = {
        {false, {1, 4, 7, 2, 6, 0, 3, 5}},
        {true, {0, 3, 5, 2, 6, 1, 4, 7}},
    };
    for (auto &c : cases) {
        qn_obj_t l = qn_obj_new_list(0, nullptr);
        for (qn_int_t i = 0; i < 8; ++i) {
            qn_obj_list_append(l, tup({I(keys[i]), I(i)}));
        }
        sort_kw(l, QN_OBJ_FROM_PTR(&first_item_obj), c.reverse);
        std::vector<qn_int_t> positions;
        for (qn_int_t i = 0; i < 8; ++i) {
            positions.push_back(V(((qn_obj_tuple_t *)QN_OBJ_TO_PTR(load(l, I(i))))->items[1]));
        }
        EXPECT_EQ(positions, c.positions) << "reverse " << c.reverse;
    }
}

TEST_F(ListTest, SortMatchesStableSortOnRandomLists) {
    // The fixed seed gives the same lists on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        size_t n = rng() % 70;
        std::vector<qn_int_t> v(n);
        for (auto &x : v) {
            // Every third round draws from five values only, which makes many duplicates; lengths
            // run from 0 to 69, so empty and one-item lists can occur.
            x = (qn_int_t)(rng() % (round % 3 == 0 ? 5 : 1000));
        }
        if (round % 10 == 1) {
            std::sort(v.begin(), v.end());  // already sorted input
        }
        // Together the two flags go through all four combinations in every four rounds: round 1 is
        // reversed without a key, round 2 keyed and forward, round 3 both.
        bool reverse = round % 2;
        bool keyed = round % 4 >= 2;
        qn_obj_t l = qn_obj_new_list(0, nullptr);
        for (qn_int_t x : v) {
            qn_obj_list_append(l, I(x));
        }
        mod7_calls = 0;
        sort_kw(l, keyed ? QN_OBJ_FROM_PTR(&mod7_obj) : QN_NULL_OBJ, reverse);
        ASSERT_EQ(mod7_calls, keyed ? n : 0) << "each key is computed once, round " << round;
        auto key = [&](qn_int_t x) { return keyed ? x % 7 : x; };
        // Swapping the operands, rather than reversing the sorted result, keeps equal items in
        // their original order. That shows only in keyed rounds, where 1 and 8, for example, share
        // the key 1 but can be told apart.
        std::stable_sort(v.begin(), v.end(), [&](qn_int_t a, qn_int_t b) {
            return reverse ? key(b) < key(a) : key(a) < key(b);
        });
        ASSERT_EQ(ints_of(l), v) << "round " << round;
    }
    EXPECT_RAISES("TypeError: unexpected keyword argument 'copy'", ({
                      qn_map_t kw;
                      qn_map_init(&kw, 0);
                      qn_map_lookup(&kw, QN_OBJ_NEW_QSTR(QN_QSTR_copy), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = N;
                      qn_obj_t a[1] = {make_list({2, 1})};
                      qn_obj_list_sort(1, a, &kw);
                  }));
}

// Key functions that change the list being sorted.
static qn_obj_t sort_target;
// Shared by the key functions below, which act on a particular call, so each test sets it to 0
// before sorting.
static int key_calls;

// Empties the list at the fifth of forty calls, while keys are still being collected. The item is
// its own key, so the expected order is the plain numeric one.
static qn_obj_t key_clearing(qn_obj_t x) {
    if (++key_calls == 5) {
        call_method(sort_target, "clear");
    }
    return x;
}
static QN_DEFINE_CONST_FUN_OBJ_1(key_clearing_obj, key_clearing);

// Appends a hundred items at the third call. They must not show up in the result, and values from
// 1000 up would be easy to spot.
static qn_obj_t key_growing(qn_obj_t x) {
    if (++key_calls == 3) {
        for (qn_int_t i = 0; i < 100; ++i) {
            qn_obj_list_append(sort_target, I(1000 + i));
        }
    }
    return x;
}
static QN_DEFINE_CONST_FUN_OBJ_1(key_growing_obj, key_growing);

static qn_obj_t key_reading(qn_obj_t x) {
    ++key_calls;
    EXPECT_EQ(qn_obj_len(sort_target), I(0));  // the list looks empty while it is sorted
    return x;
}
static QN_DEFINE_CONST_FUN_OBJ_1(key_reading_obj, key_reading);

TEST_F(ListTest, KeyThatChangesTheListDuringSort) {
    struct {
        const char *name;
        qn_obj_t key;
        const char *error;
    } cases[] = {
        {"clear", QN_OBJ_FROM_PTR(&key_clearing_obj), "ValueError: list modified during sort"},
        {"grow", QN_OBJ_FROM_PTR(&key_growing_obj), "ValueError: list modified during sort"},
        {"read", QN_OBJ_FROM_PTR(&key_reading_obj), ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        sort_target = qn_obj_new_list(0, nullptr);
        volatile qn_obj_t on_stack = sort_target;  // the static is no root: the collector sees the stack
        (void)on_stack;
        std::vector<qn_int_t> expected;
        for (qn_int_t i = 0; i < 40; ++i) {
            // 17 and 40 have no common factor, so the products modulo 40 give each of 0 to 39
            // once, in mixed order; the sorted list is therefore 0 to 39.
            qn_int_t v = (i * 17) % 40;
            qn_obj_list_append(sort_target, I(v));
            expected.push_back(i);
        }
        key_calls = 0;
        EXPECT_EQ(raised(catch_raise([&] { sort_kw(sort_target, c.key, false); })), c.error);
        // More than five calls shows that the sort went on computing keys after the one that
        // cleared the list.
        EXPECT_GT(key_calls, 5);
        EXPECT_EQ(ints_of(sort_target), expected);  // the sorted items, whatever the key did meanwhile
        qn_obj_list_append(sort_target, I(40));      // and the list is in working order
        EXPECT_EQ(qn_obj_len(sort_target), I(41));
    }
}

static int compares_left;
// Raises on the comparison that brings the counter to exactly 0. Started at 0 it goes to -1 and
// below, so it does not raise.
static void raise_when_counted_out(probe_obj_t *) {
    if (--compares_left == 0) {
        qn_raise_msg(&qn_type_ValueError, nullptr);
    }
}

// Returns the item as its own key, so a keyed sort compares the same probes as one without a key.
static qn_obj_t identity(qn_obj_t x) {
    return x;
}
static QN_DEFINE_CONST_FUN_OBJ_1(identity_obj, identity);

// Raising from the key itself, before any comparison: the list keeps its order.
static qn_obj_t key_raising(qn_obj_t x) {
    // Raises at the fourth of five items, when three keys have already been computed.
    if (++key_calls == 4) {
        qn_raise_msg(&qn_type_ValueError, nullptr);
    }
    return x;
}
static QN_DEFINE_CONST_FUN_OBJ_1(key_raising_obj, key_raising);

TEST_F(ListTest, KeyRaisingLeavesTheListAsItWas) {
    qn_obj_t l = make_list({5, 3, 9, 1, 7});
    key_calls = 0;
    EXPECT_EQ(raised(catch_raise([&] { sort_kw(l, QN_OBJ_FROM_PTR(&key_raising_obj), false); })), "ValueError: ");
    EXPECT_EQ(ints_of(l), (std::vector<qn_int_t>{5, 3, 9, 1, 7}));
}

TEST_F(ListTest, ComparisonRaisingMidSortKeepsEveryItem) {
    std::mt19937 rng(3);
    // Moves the failure through the sort, from the first comparison onwards in steps of 7. The odd
    // step makes keyed and unkeyed sorts alternate. A countdown larger than the number of
    // comparisons lets the sort finish, and the check below holds for that too.
    for (int countdown = 1; countdown < 800; countdown += 7) {
        bool keyed = countdown % 2;  // with a key the items move as (key, item) records
        qn_obj_t l = qn_obj_new_list(0, nullptr);
        std::vector<qn_obj_t> probes;
        for (qn_int_t i = 0; i < 50; ++i) {
            probe_obj_t *p = new_probe(0, (qn_int_t)(rng() % 1000));
            p->on_eq = raise_when_counted_out;
            probes.push_back(QN_OBJ_FROM_PTR(p));
            qn_obj_list_append(l, probes.back());
        }
        compares_left = countdown;
        std::string err = raised(
            catch_raise([&] { sort_kw(l, keyed ? QN_OBJ_FROM_PTR(&identity_obj) : QN_NULL_OBJ, false); }));
        // Disarms the counter until the next round sets it.
        compares_left = 0;
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(l, &len, &items);
        ASSERT_EQ(len, 50u);
        std::vector<qn_obj_t> after(items, items + len);
        // Both vectors are ordered by the raw object word, not by the probes' own comparison. Each
        // probe is a separate object, so equal vectors mean the same fifty objects, with none lost
        // or duplicated.
        std::sort(after.begin(), after.end());
        std::sort(probes.begin(), probes.end());
        ASSERT_EQ(after, probes) << "countdown " << countdown << " " << err;  // a permutation: nothing lost
    }
}
