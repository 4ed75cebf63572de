// range, enumerate, zip, map, filter and reversed, driven from Python.
#include "py/objiterators.h"
#include "tests/unit/modules/modules_fixture.h"

// Evaluates Python expressions and compares their printed text with a table. Each EvalCase becomes
// a test of its own through the parameterised fixture, so one wrong row does not hide the others.
// An exception is compared the same way, as "Type: message", which lets failing expressions sit in
// the same tables as working ones. Behaviour that needs state kept between statements, such as an
// iterator that is already used up, is tested separately at the end.
class IteratorsTest : public ModulesTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(IteratorsTest, Evaluates) {
    EXPECT_EQ(value_of(GetParam().src), GetParam().expected);
}

// Lengths round up: range(0, 10, 3) holds 0, 3, 6, 9, so 4. With step 2 the widest range spans
// 2147483647 and has 1073741824 elements, one more than the largest bound accepted here, so a
// length can exceed what a bound may be. Slices give a new range with a recomputed stop: range(0,
// 20, 3) has 7 elements, so [1:] ends at 0 + 7 * 3 = 21. Equality compares the elements and not
// the arguments: range(1, 2, 5) and range(1, 3, 7) both hold just 1.
INSTANTIATE_TEST_SUITE_P(Range, IteratorsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"list(range(4)), list(range(2, 5)), list(range(10, 0, -3)), list(range(0))",
     "([0, 1, 2, 3], [2, 3, 4], [10, 7, 4, 1], [])"},
    {"range(5), range(1, 5, 2), range(-1, -5, -1)", "(range(0, 5), range(1, 5, 2), range(-1, -5, -1))"},
    {"len(range(10)), len(range(0, 10, 3)), len(range(5, 0)), len(range(10, 0, -4)), bool(range(0))",
     "(10, 4, 0, 3, False)"},
    {"len(range(-1073741824, 1073741823)), range(2**30)", "OverflowError: small int overflow"},
    {"len(range(-1073741824, 1073741823, 2)), list(range(1073741820, 1073741823))[-1]",
     "(1073741824, 1073741822)"},
    {"range(0, 10, 2)[1], range(0, 10, 2)[-1], range(10, 0, -1)[0]", "(2, 8, 10)"},
    {"range(3)[3]", "IndexError: range index out of range"},
    {"range(3)['a']", "TypeError: range indices must be integers, not str"},
    {"range(10)[2:8:2], range(10)[::-1], range(0, 20, 3)[1:], range(5)[10:20], range(5)[3:1]",
     "(range(2, 8, 2), range(9, -1, -1), range(3, 21, 3), range(5, 5), range(3, 3))"},
    {"list(range(10)[::-3]), list(range(1, 10, 2)[-2::-2])", "([9, 6, 3, 0], [7, 3])"},
    {"3 in range(5), 5 in range(5), 4 in range(0, 10, 2), 3 in range(0, 10, 2), -3 in range(0, -6, -3)",
     "(True, False, True, False, True)"},
    {"2.0 in range(5), 'a' in range(5)", "(True, False)"},
    {"range(0) == range(5, 5), range(0, 3) == range(3), range(1, 2, 5) == range(1, 3, 7), range(3) == [0, 1, 2]",
     "(True, True, True, False)"},
    {"range(0, 10, 2) == range(0, 9, 2), range(0, 10, 2) == range(0, 10, 3)", "(True, False)"},
    {"range(1, 10, 3).start, range(1, 10, 3).stop, range(1, 10, 3).step", "(1, 10, 3)"},
    {"range(1, 2, 0)", "ValueError: zero step"},
    {"range()", "TypeError: function missing 1 required positional arguments"},
    {"range(1.5)", "TypeError: can't convert float to int"},
    {"list(range(1073741820, 1073741823, 5)), list(range(-1073741820, -1073741824, -3))",
     "([1073741820], [-1073741820, -1073741823])"},
    {"list(reversed(range(4))), sum(range(101))", "([3, 2, 1, 0], 5050)"},
}));

// zip and map end with their shortest input, so pow over [2, 3] and [3, 2, 1] gives 8 and 9 and
// ignores the last 1. zip() without inputs is empty rather than endless. enumerate(5) and zip([1],
// 2) are not wrapped in list(), which shows that a bad input is refused on construction and not at
// the first next.
INSTANTIATE_TEST_SUITE_P(Adapters, IteratorsTest, ::testing::ValuesIn(std::vector<EvalCase>{
    {"list(enumerate('ab')), list(enumerate([5], 10)), list(enumerate([5], start=-1))",
     "([(0, 'a'), (1, 'b')], [(10, 5)], [(-1, 5)])"},
    {"list(enumerate(iterable='x'))", "[(0, 'x')]"},
    {"enumerate([], stop=1)", "TypeError: unexpected keyword argument 'stop'"},
    {"enumerate([], 1, start=2)", "TypeError: unexpected keyword argument 'start'"},
    {"enumerate(start=2)", "TypeError: 'iterable' argument required"},
    {"enumerate(5)", "TypeError: 'int' object isn't iterable"},
    {"list(zip([1, 2, 3], 'ab')), list(zip()), list(zip([1])), list(zip([], [1]))",
     "([(1, 'a'), (2, 'b')], [], [(1,)], [])"},
    {"list(zip(range(3), range(3), range(3), range(3), range(3)))[2]", "(2, 2, 2, 2, 2)"},
    {"zip([1], 2)", "TypeError: 'int' object isn't iterable"},
    {"list(map(abs, [-1, 2, -3])), list(map(pow, [2, 3], [3, 2, 1])), list(map(len, []))",
     "([1, 2, 3], [8, 9], [])"},
    {"list(map(lambda *a: sum(a), [1], [2], [3], [4], [5], [6]))", "[21]"},
    {"map(abs)", "TypeError: function missing 1 required positional arguments"},
    {"list(map(abs, ['x']))", "TypeError: unsupported type for __abs__: 'str'"},
    {"list(filter(None, [0, 1, '', 'a', None, []])), list(filter(lambda x: x % 2, range(6)))",
     "([1, 'a'], [1, 3, 5])"},
    {"list(reversed([1, 2, 3])), list(reversed('ab')), list(reversed(()))", "([3, 2, 1], ['b', 'a'], [])"},
    {"reversed({1})", "TypeError: 'set' object isn't reversible"},
    {"reversed(5)", "TypeError: 'int' object isn't reversible"},
    {"type(iter(enumerate([]))) is enumerate, next(zip([7]))", "(True, (7,))"},
}));

TEST_F(ModulesTest, IteratorsAreTheirOwnIteratorsAndStopForGood) {
    for (const qn_obj_type_t *t : {&qn_type_enumerate, &qn_type_zip, &qn_type_map, &qn_type_filter,
                                   &qn_type_reversed, &qn_type_range_iter}) {
        // Compares the whole flags value, so an additional flag on one of these types fails as
        // well.
        EXPECT_EQ(t->flags, QN_TYPE_FLAG_ITER_NEXT) << qstr_str(t->name);
    }
    // A range is iterable but is not an iterator itself; its separate iterator type is in the list
    // above.
    EXPECT_EQ(qn_type_range.flags, QN_TYPE_FLAG_NONE);
    // The first list() drains it, so the second must be empty; next(r) likewise takes the single
    // element of r before list(r) runs.
    exec("it = map(abs, [-1])\nfirst = list(it)\nsecond = list(it)\nr = reversed([1])\nnext(r)");
    EXPECT_EQ(value_of("first, second, list(r), iter(it) is it"), "([1], [], [], True)");
    // A user __reversed__ is asked first.
    exec("class S:\n    def __reversed__(self):\n        return iter('zy')");
    // S has no length and no indexing, so the elements can come only from its hook, and they keep
    // the hook's order.
    EXPECT_EQ(value_of("list(reversed(S()))"), "['z', 'y']");
}
