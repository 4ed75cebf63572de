// tuple (the shared empty tuple, hashing, printing) and set/frozenset (the algebra as operators,
// hashing, errors, iteration while the set changes).
#include <algorithm>
#include "containers_fixture.h"

using TupleSetTest = ContainersTest;

// Collects the items through the runtime's own iterator and sorts them, so that checks do not
// depend on the order in which a set yields its items. The iterator may live in buf, which
// therefore has to last as long as the loop.
static std::vector<qn_int_t> sorted_ints(qn_obj_t set) {
    std::vector<qn_int_t> out;
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(set, &buf);
    for (qn_obj_t x; (x = qn_iternext(it)) != QN_NULL_OBJ;) {
        out.push_back(V(x));
    }
    std::sort(out.begin(), out.end());
    return out;
}

static qn_obj_t hash_of(qn_obj_t o) {
    return qn_unary_op(QN_UNARY_OP_HASH, o);
}

TEST_F(TupleSetTest, Tuples) {
    EXPECT_EQ(qn_obj_new_tuple(0, nullptr), qn_const_empty_tuple);
    qn_obj_t t = tup({I(1), Q("ab")});
    // A tuple is returned as the same object, not copied; the list conversions below have to build
    // their result, except that an empty one gives the shared empty tuple.
    EXPECT_EQ(qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_tuple), t), t);
    EXPECT_EQ(qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_tuple), qn_obj_new_list(0, nullptr)), qn_const_empty_tuple);
    EXPECT_EQ(ints_of(qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_tuple), make_list({4, 5, 6, 7, 8}))),
              (std::vector<qn_int_t>{4, 5, 6, 7, 8}));
    // Equal tuples hash alike, whichever string form they hold; the empty tuple hashes to the seed.
    EXPECT_EQ(hash_of(t), hash_of(tup({I(1), S("ab")})));
    EXPECT_TRUE(qn_obj_equal(t, tup({I(1), S("ab")})));
    EXPECT_EQ(hash_of(t), hash_of(tup({Q("ab"), I(1)})));  // a sum: the order of items does not count
    // The seed is the object word of the empty tuple itself, and with no items nothing is added to
    // it.
    EXPECT_EQ(hash_of(qn_const_empty_tuple), I((qn_int_t)qn_const_empty_tuple));
    // Hashing a tuple hashes its items, so an unhashable list inside makes the whole tuple
    // unhashable. rfind at position 0 is a prefix test: only the exception type is checked, not
    // its message.
    EXPECT_EQ(raised(catch_raise([&] { hash_of(tup({make_list({})})); })).rfind("TypeError", 0), 0u);
    EXPECT_EQ(text_of(tup({I(1)})), "(1,)");
    EXPECT_EQ(text_of(t), "(1, 'ab')");
    EXPECT_EQ(text_of(qn_const_empty_tuple), "()");
    // The first differing item decides, here 2 < 3. On the next line (1, 2) and (1,) agree as far
    // as the shorter one goes, so the longer is the greater.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, tup({I(1), I(2)}), tup({I(1), I(3)})), qn_const_true);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MORE, tup({I(1), I(2)}), tup({I(1)})), qn_const_true);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MULTIPLY, t, I(0)), qn_const_empty_tuple);
    EXPECT_EQ(call_method(tup({I(1), I(2), I(1)}), "count", {I(1)}), I(2));
    // QN_MARK_OBJ as the value asks for a load, and index 2 is the first one past the two items. A
    // real value, as on the next line, asks for a store, which tuples refuse even at a valid
    // index.
    EXPECT_RAISES("IndexError: tuple index out of range", qn_obj_subscr(t, I(2), QN_MARK_OBJ));
    EXPECT_RAISES("TypeError: 'tuple' object doesn't support item assignment", qn_obj_subscr(t, I(0), I(5)));
}

TEST_F(TupleSetTest, SetAlgebra) {
    struct {
        qn_binary_op_t op;
        std::vector<qn_int_t> expected;
    } cases[] = {
        {QN_BINARY_OP_OR, {1, 2, 3, 4}},
        {QN_BINARY_OP_AND, {2, 3}},
        {QN_BINARY_OP_SUBTRACT, {1}},
        {QN_BINARY_OP_XOR, {1, 4}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.op);
        // Both sets are built anew for each operator, because the in-place step below changes a.
        qn_obj_t a = setof({1, 2, 3}), b = setof({2, 3, 4});
        EXPECT_EQ(sorted_ints(qn_binary_op(c.op, a, b)), c.expected);
        // The plain operator has to leave its left operand alone. This must be checked before the
        // in-place form overwrites a.
        EXPECT_EQ(sorted_ints(a), (std::vector<qn_int_t>{1, 2, 3}));
        // In place on a set: the same object changes. On a frozenset: a new one, like the plain form.
        qn_binary_op_t inplace = (qn_binary_op_t)(c.op - 13);
        // The cast above relies on each in-place operator lying exactly 13 places before its plain
        // form in qn_binary_op_t; reordering that enum would make this loop test other operators.
        EXPECT_EQ(qn_binary_op(inplace, a, b), a);
        EXPECT_EQ(sorted_ints(a), c.expected);
        qn_obj_t fa = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_frozenset), setof({1, 2, 3}));
        qn_obj_t res = qn_binary_op(inplace, fa, b);
        EXPECT_NE(res, fa);
        // The result takes its type from the left operand: a frozenset combined with a set stays a
        // frozenset.
        EXPECT_TRUE(qn_obj_is_type(res, &qn_type_frozenset));
        EXPECT_EQ(sorted_ints(res), c.expected);
        EXPECT_EQ(sorted_ints(fa), (std::vector<qn_int_t>{1, 2, 3}));
    }
    struct {
        std::initializer_list<qn_int_t> a, b;
        // The expected results of a < b, a <= b, a == b, a >= b and a > b. Sets are only partly
        // ordered: for {1, 4} and {1, 2, 3} neither contains the other, so all five are false and
        // >= cannot be derived by negating <.
        bool lt, le, eq, ge, gt;
    } cmp[] = {
        {{1, 2}, {1, 2, 3}, true, true, false, false, false},
        {{1, 2, 3}, {1, 2, 3}, false, true, true, true, false},
        {{1, 2, 3}, {2, 3}, false, false, false, true, true},
        {{1, 4}, {1, 2, 3}, false, false, false, false, false},
        {{}, {}, false, true, true, true, false},
    };
    for (auto &c : cmp) {
        qn_obj_t a = setof(c.a), b = setof(c.b);
        SCOPED_TRACE(text_of(a) + " vs " + text_of(b));
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, a, b), qn_obj_new_bool(c.lt));
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS_EQUAL, a, b), qn_obj_new_bool(c.le));
        EXPECT_EQ(qn_obj_equal(a, b), c.eq);
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MORE_EQUAL, a, b), qn_obj_new_bool(c.ge));
        EXPECT_EQ(qn_binary_op(QN_BINARY_OP_MORE, a, b), qn_obj_new_bool(c.gt));
        // The method gets a plain list where the operators got a set, and must still agree with
        // <=.
        EXPECT_EQ(call_method(a, "issubset", {make_list(c.b)}), qn_obj_new_bool(c.le));
    }
    // A set and a frozenset with the same items are equal either way round.
    qn_obj_t f = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_frozenset), setof({5, 6}));
    EXPECT_TRUE(qn_obj_equal(f, setof({6, 5})));
    EXPECT_TRUE(qn_obj_equal(setof({6, 5}), f));
}

TEST_F(TupleSetTest, SetHashingErrorsAndPrinting) {
    qn_obj_t frozen_type = QN_OBJ_FROM_PTR(&qn_type_frozenset);
    qn_obj_t empty_f = qn_call_function_n_kw(frozen_type, 0, 0, nullptr);
    // With no items to mix in, the hash is just its starting value, the address of the frozenset
    // type.
    EXPECT_EQ(hash_of(empty_f), I((qn_int_t)(qn_uint_t)QN_OBJ_FROM_PTR(&qn_type_frozenset)));
    qn_obj_t f12 = qn_call_function_1(frozen_type, make_list({1, 2}));
    // The list 2, 1, 2 collapses to the same two items, so neither the order nor the duplicate may
    // affect the hash.
    EXPECT_EQ(hash_of(f12), hash_of(qn_call_function_1(frozen_type, make_list({2, 1, 2}))));
    EXPECT_EQ(raised(catch_raise([&] { hash_of(setof({1})); })).rfind("TypeError", 0), 0u);
    // A frozenset can be a set member and a dict key.
    qn_obj_t outer = qn_obj_new_set(0, nullptr);
    qn_obj_set_store(outer, f12);
    // The frozenset looked up is a separate object built in the other order, so it is found by
    // hash and equality and not by identity.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, qn_call_function_1(frozen_type, make_list({2, 1})), outer),
              qn_const_true);

    EXPECT_RAISES("KeyError: pop from empty set", call_method(qn_obj_new_set(0, nullptr), "pop"));
    // The message of the KeyError is the missing key. discard, on the next line, takes the same
    // absent key and passes by not raising.
    EXPECT_RAISES("KeyError: 3", call_method(setof({1}), "remove", {I(3)}));
    call_method(setof({1}), "discard", {I(3)});

    // An empty set cannot print as {}, which in Python is an empty dict.
    EXPECT_EQ(text_of(qn_obj_new_set(0, nullptr)), "set()");
    EXPECT_EQ(text_of(empty_f), "frozenset()");
    EXPECT_EQ(text_of(setof({7})), "{7}");
    EXPECT_EQ(text_of(qn_call_function_1(frozen_type, setof({7}))), "frozenset({7})");

    qn_obj_t s = setof({1, 2, 3});
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(s, &buf);
    // One step is taken first, so that the iteration is under way when the set changes. The added
    // 99 is a new item and takes the size from 3 to 4; adding an item already present would leave
    // the size as it was.
    qn_iternext(it);
    call_method(s, "add", {I(99)});
    EXPECT_RAISES("RuntimeError: Set changed size during iteration", qn_iternext(it));
}

TEST_F(TupleSetTest, SetMethodsTakeAnyIterables) {
    qn_obj_t s = setof({1, 2, 3, 4});
    // The calls down to issuperset share one s and expect it to still hold 1 to 4, so they also
    // show that these methods do not change it.
    EXPECT_EQ(sorted_ints(call_method(s, "union", {make_list({9}), tup({I(8)})})),
              (std::vector<qn_int_t>{1, 2, 3, 4, 8, 9}));
    EXPECT_EQ(sorted_ints(call_method(s, "intersection", {make_list({2, 3, 7})})), (std::vector<qn_int_t>{2, 3}));
    EXPECT_EQ(sorted_ints(call_method(s, "difference", {make_list({1}), make_list({4})})),
              (std::vector<qn_int_t>{2, 3}));
    // Duplicates in the iterable do not toggle an item twice.
    EXPECT_EQ(sorted_ints(call_method(s, "symmetric_difference", {make_list({4, 4, 5})})),
              (std::vector<qn_int_t>{1, 2, 3, 5}));
    EXPECT_EQ(call_method(s, "isdisjoint", {make_list({7, 8})}), qn_const_true);
    EXPECT_EQ(call_method(s, "issuperset", {make_list({1, 4})}), qn_const_true);
    // From here on s itself changes, so the order of these last steps matters.
    call_method(s, "intersection_update", {make_list({1, 2})});
    EXPECT_EQ(sorted_ints(s), (std::vector<qn_int_t>{1, 2}));
    // The argument is the very set being changed. Each item is on both sides, so {1, 2} ends up
    // empty.
    call_method(s, "symmetric_difference_update", {s});
    EXPECT_EQ(qn_obj_len(s), I(0));
}
