// dict and OrderedDict: iteration over a table replaced mid-iteration, equality rules, the error
// messages, constant dicts, printing and the views.
#include "containers_fixture.h"

using DictTest = ContainersTest;

// Calls the type object with no arguments, as OrderedDict() would in Python code; qn_obj_new_dict,
// used for the other dicts here, makes a plain dict instead.
static qn_obj_t new_ordered() {
    return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_ordereddict), 0, 0, nullptr);
}

// Collects the keys in the order the iterator yields them. QN_NULL_OBJ marks the end, and V
// unpacks without a check, so the dict may hold only small integer keys.
static std::vector<qn_int_t> keys_by_iteration(qn_obj_t d) {
    std::vector<qn_int_t> out;
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(d, &buf);
    for (qn_obj_t k; (k = qn_iternext(it)) != QN_NULL_OBJ;) {
        out.push_back(V(k));
    }
    return out;
}

TEST_F(DictTest, IterationAfterTheTableIsReplaced) {
    // Growth while iterating: the size changed, so the next step raises.
    qn_obj_t d = qn_obj_new_dict(0);
    for (qn_int_t k = 0; k < 3; ++k) {
        qn_obj_dict_store(d, I(k), I(k));
    }
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(d, &buf);
    // One step is taken before the dict grows, so the iterator is already part way through the old
    // table.
    EXPECT_NE(qn_iternext(it), QN_NULL_OBJ);
    // Keys 10 to 39 are all new, so the length goes from 3 to 33 and the next step can notice it.
    for (qn_int_t k = 10; k < 40; ++k) {
        qn_obj_dict_store(d, I(k), I(k));
    }
    EXPECT_RAISES("RuntimeError: dictionary changed size during iteration", qn_iternext(it));

    // Cleared and refilled to the same size: the position now lies past the smaller table's end,
    // and the iteration simply ends there, yielding only keys the dict really holds.
    qn_obj_t big = qn_obj_new_dict(60);
    for (qn_int_t k = 0; k < 12; ++k) {
        qn_obj_dict_store(big, I(k * 5), I(k));  // spread over slots 0..55
    }
    it = qn_getiter(big, &buf);
    // Ten of the twelve keys are consumed. With key k * 5 in the slot of the same number, the
    // tenth is key 45, so the iterator stands beyond slot 45.
    for (int i = 0; i < 10; ++i) {
        ASSERT_NE(qn_iternext(it), QN_NULL_OBJ);
    }
    // Clearing and then storing twelve new keys brings the length back to 12, so a check of the
    // size alone cannot tell that the table was replaced.
    call_method(big, "clear");
    for (qn_int_t k = 100; k < 112; ++k) {
        qn_obj_dict_store(big, I(k), I(k));
    }
    // Guards the premise of the next loop: with fewer than 45 slots, the saved position lies
    // outside the new table.
    ASSERT_LT(qn_obj_dict_get_map(big)->alloc, 45u);
    // The loop may yield nothing at all. It checks that a key which does come out is from the
    // refill, so a leftover 50 or 55 would fail.
    for (qn_obj_t k; (k = qn_iternext(it)) != QN_NULL_OBJ;) {
        EXPECT_TRUE(qn_obj_is_small_int(k) && V(k) >= 100 && V(k) < 112) << text_of(k);
    }
    // Values updated in place do not disturb an iteration.
    std::vector<qn_int_t> seen;
    it = qn_getiter(big, &buf);
    for (qn_obj_t k; (k = qn_iternext(it)) != QN_NULL_OBJ;) {
        // The key is already present, so only its value changes and the length stays 12.
        qn_obj_dict_store(big, k, I(0));
        seen.push_back(V(k));
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST_F(DictTest, DeletingDuringIterationRaises) {
    qn_obj_t d = new_ordered();
    for (qn_int_t k = 0; k < 5; ++k) {
        qn_obj_dict_store(d, I(k), I(k));
    }
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(d, &buf);
    qn_obj_t first = qn_iternext(it);
    // Removes the key just returned, taking the length from 5 to 4; even that entry may not be
    // deleted under a running iterator.
    qn_obj_dict_delete(d, first);
    EXPECT_RAISES("RuntimeError: dictionary changed size during iteration", qn_iternext(it));
}

// Order counts between two ordered dicts but not between two plain ones, and a plain dict never
// equals an ordered one here, even with the same entries.
TEST_F(DictTest, Equality) {
    // Keyword arguments are passed as alternating name and value, so two pairs fill four slots.
    // The swapped array holds the same pairs in the other order.
    qn_obj_t kw[4] = {QN_OBJ_NEW_QSTR(QN_QSTR_key), I(1), QN_OBJ_NEW_QSTR(QN_QSTR_value), I(2)};
    qn_obj_t kw_swapped[4] = {kw[2], kw[3], kw[0], kw[1]};
    qn_obj_t od_ab = qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_ordereddict), 0, 2, kw);
    qn_obj_t od_ba = qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_ordereddict), 0, 2, kw_swapped);
    qn_obj_t d_ab = qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_dict), 0, 2, kw);
    qn_obj_t d_ba = qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_dict), 0, 2, kw_swapped);
    EXPECT_FALSE(qn_obj_equal(od_ab, od_ba));
    EXPECT_TRUE(qn_obj_equal(od_ab, qn_obj_dict_copy(od_ab)));
    EXPECT_TRUE(qn_obj_equal(d_ab, d_ba));
    qn_obj_t d_other = qn_obj_dict_copy(d_ab);
    // First the same keys with one different value (3 against 2), then also a different length, 3
    // entries against 2.
    qn_obj_dict_store(d_other, QN_OBJ_NEW_QSTR(QN_QSTR_value), I(3));
    EXPECT_FALSE(qn_obj_equal(d_ab, d_other));
    qn_obj_dict_store(d_other, I(9), I(9));
    EXPECT_FALSE(qn_obj_equal(d_ab, d_other));
    EXPECT_FALSE(qn_obj_equal(d_ab, od_ab));
    // A heap string key equals its interned form.
    qn_obj_t d_heap = qn_obj_new_dict(0);
    qn_obj_dict_store(d_heap, S("key"), I(1));
    qn_obj_dict_store(d_heap, S("value"), I(2));
    EXPECT_TRUE(qn_obj_equal(d_ab, d_heap));
}

// One dict is carried through the first half, so the order of the calls matters: each expectation
// depends on what the earlier ones stored.
TEST_F(DictTest, MethodsAndTheirErrors) {
    qn_obj_t d = qn_obj_new_dict(0);
    EXPECT_RAISES("KeyError: pop from empty dict", call_method(d, "popitem"));
    EXPECT_RAISES("KeyError: 5", qn_obj_dict_get(d, I(5)));
    EXPECT_RAISES("KeyError: 5", call_method(d, "pop", {I(5)}));
    EXPECT_RAISES("KeyError: gone", qn_obj_dict_delete(d, Q("gone")));
    // The default 6 is returned but not stored, so key 5 is still absent for the next two calls.
    EXPECT_EQ(call_method(d, "pop", {I(5), I(6)}), I(6));
    EXPECT_EQ(call_method(d, "get", {I(5)}), N);
    EXPECT_EQ(call_method(d, "setdefault", {I(5), I(50)}), I(50));
    // Key 5 now holds 50, so the new default 60 is ignored.
    EXPECT_EQ(call_method(d, "setdefault", {I(5), I(60)}), I(50));
    EXPECT_EQ(call_method(d, "setdefault", {I(6)}), N);

    // make_list takes integers only, so the 1 is a placeholder that is overwritten through the
    // item array.
    qn_obj_t bad_pairs = make_list({1});
    as_items(bad_pairs)[0] = tup({I(1), I(2), I(3)});
    EXPECT_RAISES("ValueError: dict update sequence has wrong length", call_method(d, "update", {bad_pairs}));
    as_items(bad_pairs)[0] = make_list({7, 70});
    call_method(d, "update", {bad_pairs}, {QN_OBJ_NEW_QSTR(QN_QSTR_key), I(8)});
    EXPECT_EQ(qn_obj_dict_get(d, I(7)), I(70));
    EXPECT_EQ(qn_obj_dict_get(d, QN_OBJ_NEW_QSTR(QN_QSTR_key)), I(8));
    // The four keys are 5 and 6 from setdefault, then 7 and the keyword from update; the rejected
    // triple added nothing.
    EXPECT_EQ(qn_obj_dict_len(d), 4u);

    // popitem takes the last entry of an ordered dict, the first live slot of a hashed one.
    qn_obj_t od = new_ordered();
    for (qn_int_t k : {3, 1, 2}) {
        qn_obj_dict_store(od, I(k), I(k * 10));
    }
    EXPECT_EQ(text_of(call_method(od, "popitem")), "(2, 20)");
    qn_obj_t hd = qn_obj_new_dict(0);
    for (qn_int_t k : {3, 1, 2}) {
        qn_obj_dict_store(hd, I(k), I(k * 10));
    }
    qn_map_t *hmap = qn_obj_dict_get_map(hd);
    // Where a hashed key lands depends on its hash, so the expected entry is looked up in the
    // table, and before popitem removes it. The scan ends because three entries are stored.
    size_t first = 0;
    while (!qn_map_slot_is_filled(hmap, first)) {
        ++first;
    }
    qn_int_t k = V(hmap->table[first].key);
    EXPECT_EQ(text_of(call_method(hd, "popitem")), "(" + std::to_string(k) + ", " + std::to_string(k * 10) + ")");
    EXPECT_EQ(qn_obj_dict_len(hd), 2u);
}

TEST_F(DictTest, MoveToEnd) {
    qn_obj_t od = new_ordered();
    for (qn_int_t k : {1, 2, 3, 4}) {
        qn_obj_dict_store(od, I(k), I(k));
    }
    call_method(od, "move_to_end", {I(2)});
    EXPECT_EQ(keys_by_iteration(od), (std::vector<qn_int_t>{1, 3, 4, 2}));
    // A false second argument moves the key to the front: 1, 3, 4, 2 becomes 4, 1, 3, 2.
    call_method(od, "move_to_end", {I(4), qn_const_false});
    EXPECT_EQ(keys_by_iteration(od), (std::vector<qn_int_t>{4, 1, 3, 2}));
    EXPECT_RAISES("KeyError: 9", call_method(od, "move_to_end", {I(9)}));
}

TEST_F(DictTest, ConstantDictsRefuseChanges) {
    qn_obj_t locals = QN_OBJ_FROM_PTR(QN_OBJ_TYPE_GET_SLOT(&qn_type_list, locals_dict));
    EXPECT_RAISES("TypeError: ", qn_obj_dict_store(locals, Q("x"), I(1)));
    EXPECT_RAISES("TypeError: ", qn_obj_dict_delete(locals, QN_OBJ_NEW_QSTR(QN_QSTR_append)));
    EXPECT_RAISES("TypeError: ", call_method(locals, "clear"));
    EXPECT_RAISES("TypeError: ", call_method(locals, "popitem"));
    // Refused although the empty dict would add nothing: the check does not depend on there being
    // a change to make.
    EXPECT_RAISES("TypeError: ", call_method(locals, "update", {qn_obj_new_dict(0)}));
    EXPECT_NE(call_method(locals, "get", {QN_OBJ_NEW_QSTR(QN_QSTR_append)}), N);
    // A copy is an ordinary dict that may change.
    qn_obj_t copy = qn_obj_dict_copy(locals);
    qn_obj_dict_store(copy, Q("x"), I(1));
    EXPECT_EQ(qn_obj_dict_len(copy), qn_obj_dict_len(locals) + 1);
}

TEST_F(DictTest, PrintingAndViews) {
    qn_obj_t d = qn_obj_new_dict(0);
    qn_obj_dict_store(d, I(1), Q("one"));
    EXPECT_EQ(text_of(d), "{1: 'one'}");
    // JSON allows only strings as object keys, so the integer 1 is printed in quotes.
    EXPECT_EQ(text_of(d, PRINT_JSON), "{\"1\": \"one\"}");
    qn_obj_t od = new_ordered();
    qn_obj_dict_store(od, Q("b"), I(2));
    qn_obj_dict_store(od, Q("a"), I(1));
    EXPECT_EQ(text_of(od), "OrderedDict({'b': 2, 'a': 1})");
    EXPECT_EQ(text_of(qn_obj_new_dict(0)), "{}");

    // The views are made before "c" is stored, so the last check can show that they read the dict
    // anew.
    qn_obj_t keys = call_method(od, "keys");
    qn_obj_t values = call_method(od, "values");
    qn_obj_t items = call_method(od, "items");
    EXPECT_EQ(text_of(keys), "dict_keys(['b', 'a'])");
    EXPECT_EQ(text_of(values), "dict_values([2, 1])");
    EXPECT_EQ(text_of(items), "dict_items([('b', 2), ('a', 1)])");
    EXPECT_EQ(qn_obj_len(items), I(2));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, S("a"), keys), qn_const_true);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, Q("c"), keys), qn_const_false);
    // A values view can be hashed and gives the same hash twice, while a keys view raises
    // TypeError.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, values), qn_unary_op(QN_UNARY_OP_HASH, values));
    EXPECT_EQ(raised(catch_raise([&] { qn_unary_op(QN_UNARY_OP_HASH, keys); })).rfind("TypeError", 0), 0u);
    // The views follow the dict.
    qn_obj_dict_store(od, Q("c"), I(3));
    EXPECT_EQ(qn_obj_len(keys), I(3));
}

TEST_F(DictTest, UnionOperatorsAndFromkeys) {
    qn_obj_t a = qn_obj_new_dict(0);
    qn_obj_dict_store(a, I(1), I(1));
    qn_obj_t b = qn_obj_new_dict(0);
    qn_obj_dict_store(b, I(1), I(10));
    qn_obj_dict_store(b, I(2), I(20));
    qn_obj_t u = qn_binary_op(QN_BINARY_OP_OR, a, b);
    EXPECT_EQ(qn_obj_dict_len(a), 1u);
    // Both dicts hold key 1; the right operand wins, so 10 replaces 1 in the union while the left
    // operand keeps its single entry.
    EXPECT_EQ(qn_obj_dict_get(u, I(1)), I(10));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_INPLACE_OR, a, b), a);
    EXPECT_EQ(qn_obj_dict_len(a), 2u);

    // Loaded from the OrderedDict type, so the result is of that type and keeps the order 3, 1, 2.
    qn_obj_t fromkeys_method = qn_load_attr(QN_OBJ_FROM_PTR(&qn_type_ordereddict), qstr_from_str("fromkeys"));
    qn_obj_t fk = qn_call_function_1(fromkeys_method, make_list({3, 1, 2}));
    EXPECT_TRUE(qn_obj_is_type(fk, &qn_type_ordereddict));
    EXPECT_EQ(text_of(fk), "OrderedDict({3: None, 1: None, 2: None})");
}
