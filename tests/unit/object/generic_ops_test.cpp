// Truth, equality (with a probe type that records which slots are asked), identity, hashing,
// printing, conversions, length and subscription errors, and the small-int arithmetic rules.
#include <math.h>
#include <vector>
#include "object_fixture.h"

namespace {

// Records every equality question; answers from `answer` (null word = no answer).
struct eq_probe_t {
    // This has to stay the first field: an object's type is found through the base at its start,
    // and the slots cast the object pointer straight to this struct.
    qn_obj_base_t base;
    // The slots return this word unchanged, so the same struct serves as an equality answer in one
    // probe type and as a length in another.
    qn_obj_t answer;
};
// Shared by all equality probes and never emptied by them, so a test has to clear it just before
// the comparison it wants to observe.
std::vector<int> asked_ops;
// Only lhs is treated as a probe, since rhs may be a small int that points to nothing. When the
// probe stands on the right, as in I(7) == any, it is still asked as lhs, with the operands
// swapped.
qn_obj_t eq_probe_binary(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    asked_ops.push_back(op);
    return ((eq_probe_t *)QN_OBJ_TO_PTR(lhs))->answer;
}
// Every question except the length gets the null word, meaning unsupported. That makes a truth
// test fall through from the bool question to the length.
qn_obj_t probe_len_unary(qn_unary_op_t op, qn_obj_t o) {
    return op == QN_UNARY_OP_LEN ? ((eq_probe_t *)QN_OBJ_TO_PTR(o))->answer : QN_OBJ_NULL;
}

}  // namespace

// The equality types share one slot function and differ only in their flags, so any difference in
// the recorded questions comes from the flags.
QN_DEFINE_CONST_OBJ_TYPE(eq_any_probe_type, QN_QSTR_object, QN_TYPE_FLAG_EQ_ANY_TYPE, binary_op, eq_probe_binary);
QN_DEFINE_CONST_OBJ_TYPE(eq_same_probe_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, binary_op, eq_probe_binary);
QN_DEFINE_CONST_OBJ_TYPE(eq_irreflexive_probe_type, QN_QSTR_object, QN_TYPE_FLAG_EQ_IRREFLEXIVE | QN_TYPE_FLAG_EQ_OWN_NE,
                         binary_op, eq_probe_binary);
QN_DEFINE_CONST_OBJ_TYPE(len_probe_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, unary_op, probe_len_unary);

namespace {

// Each call allocates a new object, so two probes in one comparison are different words and
// identity cannot make them equal by accident.
qn_obj_t probe(const qn_obj_type_t *type, qn_obj_t answer) {
    eq_probe_t *p = qn_obj_malloc(eq_probe_t, type);
    p->answer = answer;
    return QN_OBJ_FROM_PTR(p);
}

TEST_F(ObjectTest, TruthRules) {
    // The length probes show the order of the rules: their bool question is unanswered, so length
    // 0 means false and 2 means true. Negative zero is false although its sign bit is set.
    struct { qn_obj_t o; bool truth; } cases[] = {
        {qn_const_none, false}, {qn_const_false, false}, {qn_const_true, true}, {I(0), false}, {I(-3), true},
        {F(0.0f), false}, {F(-0.0f), false}, {F(0.5f), true}, {Q(""), false}, {S("a"), true}, {B(""), false},
        {probe(&len_probe_type, I(0)), false}, {probe(&len_probe_type, I(2)), true},
        {probe(&len_probe_type, QN_OBJ_NULL), true},  // neither bool nor length: true
        {QN_OBJ_FROM_PTR(qn_obj_malloc(qn_obj_base_t, &qn_type_object)), true},
    };
    for (auto c : cases) {
        EXPECT_EQ(qn_obj_is_true(c.o), c.truth) << text_of(c.o);
    }
}

TEST_F(ObjectTest, EqualityAcrossForms) {
    struct { qn_obj_t a, b; bool equal; } cases[] = {
        {I(1), F(1.0f), true},   // the float type accepts other types
        {F(1.0f), I(1), true},
        {qn_const_true, I(1), true},
        {I(1), I(2), false},
        {Q("abc"), S("abc"), true},  // interned and heap strings with the same bytes
        {S("abc"), S("abd"), false},
        {Q("a"), B("a"), false},  // bytes lacks EQ_ANY_TYPE: no slot is asked
        {B("a"), B("a"), true},
        {qn_const_none, qn_const_false, false},
        {F(-0.0f), F(0.0f), true},
    };
    for (auto c : cases) {
        EXPECT_EQ(qn_obj_equal(c.a, c.b), c.equal) << text_of(c.a) << " == " << text_of(c.b);
        // Each pair is also asked for inequality, which has to be the exact opposite and a real
        // bool object, not merely a truthy value.
        EXPECT_EQ(qn_obj_equal_not_equal(QN_BINARY_OP_NOT_EQUAL, c.a, c.b), qn_obj_new_bool(!c.equal));
    }
    qn_obj_t nan = qn_obj_new_float(NAN);
    EXPECT_FALSE(qn_obj_equal(nan, nan));  // the same word, but float is irreflexive
    EXPECT_EQ(qn_obj_equal_not_equal(QN_BINARY_OP_NOT_EQUAL, nan, nan), qn_const_true);
}

TEST_F(ObjectTest, EqualityAsksTheRightSlots) {
    // A small int asks only the other operand's type.
    qn_obj_t any = probe(&eq_any_probe_type, qn_const_true);
    asked_ops.clear();
    EXPECT_TRUE(qn_obj_equal(I(7), any));
    EXPECT_EQ(asked_ops, std::vector<int>{QN_BINARY_OP_EQUAL});
    // Without EQ_ANY_TYPE a type is asked only about operands of its own type; then identity decides.
    qn_obj_t same = probe(&eq_same_probe_type, qn_const_true);
    asked_ops.clear();
    // The probe would have answered true, so the false result together with the empty list proves
    // that it was not consulted.
    EXPECT_FALSE(qn_obj_equal(same, I(7)));
    EXPECT_TRUE(asked_ops.empty());
    // The left probe says true and the right one false, so a true result means that the left
    // answer was taken and the right one not needed.
    EXPECT_TRUE(qn_obj_equal(same, probe(&eq_same_probe_type, qn_const_false)));  // left operand answers
    // NOT_EQUAL negates an EQUAL answer, which may be any object.
    qn_obj_t answers_int = probe(&eq_same_probe_type, I(5));
    EXPECT_EQ(qn_obj_equal_not_equal(QN_BINARY_OP_EQUAL, answers_int, answers_int), qn_const_true);  // same word
    // The left answer 5 is truthy, so the operands count as equal and NOT_EQUAL gives false.
    // Taking the right probe's 0 would have given true.
    EXPECT_EQ(qn_obj_equal_not_equal(QN_BINARY_OP_NOT_EQUAL, answers_int, probe(&eq_same_probe_type, I(0))),
              qn_const_false);
    // Irreflexive: the same word still asks; OWN_NE asks NOT_EQUAL first; no answer at all: identity.
    qn_obj_t irr = probe(&eq_irreflexive_probe_type, QN_OBJ_NULL);
    asked_ops.clear();
    EXPECT_EQ(qn_obj_equal_not_equal(QN_BINARY_OP_NOT_EQUAL, irr, irr), qn_const_false);
    // Each side is asked NOT_EQUAL and then EQUAL, and both sides are the same object here, hence
    // four entries. Since none of them gets an answer, identity decides, and != is false.
    EXPECT_EQ(asked_ops, (std::vector<int>{QN_BINARY_OP_NOT_EQUAL, QN_BINARY_OP_EQUAL, QN_BINARY_OP_NOT_EQUAL,
                                           QN_BINARY_OP_EQUAL}));
}

TEST_F(ObjectTest, IdentityAndHash) {
    qn_obj_t o = QN_OBJ_FROM_PTR(qn_obj_malloc(qn_obj_base_t, &qn_type_object));
    EXPECT_EQ(qn_obj_id(o), QN_OBJ_NEW_SMALL_INT(o));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, o), QN_OBJ_NEW_SMALL_INT(o));  // no unary slot: identity
    // A small int's word holds the value shifted left by one with the lowest bit set, so 5 becomes
    // 2 * 5 + 1 = 11.
    EXPECT_EQ(qn_obj_id(I(5)), I(11));  // a non-pointer word: its value as a signed number
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, I(-9)), I(-9));
    // Strings that compare equal must hash alike whether interned or on the heap, or a dictionary
    // lookup with one form would miss a key stored in the other.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, S("abc")), qn_unary_op(QN_UNARY_OP_HASH, Q("abc")));
    // The literal number pins the hash function itself, so a change to it shows up here even if
    // both kinds of string still agree.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, Q("abc")), I(193409669));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, F(3.0f)), I(3));  // equal numbers hash alike
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, qn_const_true), I(1));
    EXPECT_RAISES("TypeError: unsupported type for __hash__: 'list'",
                  qn_unary_op(QN_UNARY_OP_HASH, qn_obj_new_list(0, nullptr)));
    EXPECT_RAISES("TypeError: unsupported type for __neg__: 'str'", qn_unary_op(QN_UNARY_OP_NEGATIVE, Q("a")));
    // This operator may go unanswered: it returns the null word where the negation above raises,
    // so a caller can try something else.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_INT_MAYBE, Q("a")), QN_OBJ_NULL);
}

TEST_F(ObjectTest, PrintForms) {
    // A text with only a single quote is wrapped in double quotes. One with both kinds keeps
    // single quotes and escapes them, while JSON uses double quotes in either case. The bytes
    // literal is split because the "a" would otherwise be read as part of the hex escape.
    struct { qn_obj_t o; qn_print_kind_t kind; const char *text; } cases[] = {
        {qn_const_none, PRINT_REPR, "None"}, {qn_const_none, PRINT_JSON, "null"},
        {qn_const_true, PRINT_STR, "True"}, {qn_const_false, PRINT_JSON, "false"},
        {I(-42), PRINT_STR, "-42"}, {F(1.5f), PRINT_STR, "1.5"}, {F(100.0f), PRINT_REPR, "100.0"},
        {Q("it's"), PRINT_REPR, "\"it's\""}, {S("a\n'\"\x01"), PRINT_REPR, "'a\\n\\'\"\\x01'"},
        {S("q\"\n"), PRINT_JSON, "\"q\\\"\\n\""}, {S("plain"), PRINT_STR, "plain"},
        {B("\xff" "a"), PRINT_REPR, "b'\\xffa'"}, {qn_const_ellipsis, PRINT_REPR, "Ellipsis"},
        {QN_OBJ_NULL, PRINT_REPR, "(nil)"}, {QN_OBJ_FROM_PTR(&qn_type_int), PRINT_REPR, "<class 'int'>"},
    };
    for (auto c : cases) {
        EXPECT_EQ(text_of(c.o, c.kind), c.text);
    }
    EXPECT_RAISES("TypeError: can't convert bytes to json", text_of(B("a"), PRINT_JSON));
    // A pending interrupt abandons printing.
    qn_state_ctx.thread.qn_pending_exception = QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_kbd_exception);
    // This check stands last because nothing in the test clears the pending exception before it.
    EXPECT_EQ(text_of(I(1)), "");
}

TEST_F(ObjectTest, ConversionsAndTheirErrors) {
    EXPECT_EQ(qn_obj_get_int(qn_const_true), 1);
    EXPECT_EQ(qn_obj_get_float(I(-3)), -3.0f);
    EXPECT_EQ(qn_obj_get_float(qn_const_true), 1.0f);
    // This conversion refuses even a float with a whole value. Only calling the int type, as in
    // the constructor test below, cuts off the fraction.
    EXPECT_RAISES("TypeError: can't convert float to int", qn_obj_get_int(F(1.0f)));
    EXPECT_RAISES("TypeError: can't convert str to float", qn_obj_get_float(Q("1")));
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    for (int i = 0; i < 3; i++) {
        qn_obj_list_append(list, I(i));
    }
    // For a list of length 3, index -1 becomes 3 - 1 = 2. With slice set, a position outside is
    // clamped instead of raising: -10 gives 0 and 10 gives 3, one past the last element.
    struct { qn_obj_t index; bool slice; size_t result; } ok_cases[] = {
        {I(-1), false, 2}, {I(0), false, 0}, {qn_const_true, false, 1}, {I(-10), true, 0}, {I(10), true, 3},
    };
    for (auto c : ok_cases) {
        EXPECT_EQ(qn_get_index(&qn_type_list, 3, c.index, c.slice), c.result);
    }
    // 3 and -4 are the first positions outside the valid range of -3 to 2, so an error of one in
    // either bound shows here.
    EXPECT_RAISES("IndexError: index out of range", qn_get_index(&qn_type_list, 3, I(3), false));
    EXPECT_RAISES("IndexError: index out of range", qn_get_index(&qn_type_list, 3, I(-4), false));
    EXPECT_RAISES("TypeError: list indices must be integers, not str", qn_get_index(&qn_type_list, 3, Q("a"), false));
    qn_obj_t *items;
    EXPECT_RAISES("ValueError: requested length 2 but object has length 3", qn_obj_get_array_fixed_n(list, 2, &items));
    EXPECT_RAISES("TypeError: object 'int' isn't a tuple or list", qn_obj_get_array_fixed_n(I(1), 2, &items));
    EXPECT_RAISES("TypeError: object of type 'int' has no len()", qn_obj_len(I(1)));
    EXPECT_RAISES("TypeError: object of type 'bool' has no len()", qn_obj_len(qn_const_true));
    EXPECT_EQ(qn_obj_len(S("h\xc3\xa9")), I(2));  // characters, not bytes
    EXPECT_EQ(qn_obj_len(B("h\xc3\xa9")), I(3));
    // The last argument selects the action: the sentinel loads, the null word deletes and any
    // other value is stored. Each has its own error text.
    EXPECT_RAISES("TypeError: 'int' object isn't subscriptable", qn_obj_subscr(I(1), I(0), QN_OBJ_SENTINEL));
    EXPECT_RAISES("TypeError: 'str' object doesn't support item assignment", qn_obj_subscr(Q("ab"), I(0), I(1)));
    EXPECT_RAISES("TypeError: 'int' object doesn't support item deletion", qn_obj_subscr(I(1), I(0), QN_OBJ_NULL));
    // Index 1 counts characters, so it yields both bytes of the second one and not half of it.
    EXPECT_EQ(text_of(qn_obj_subscr(S("h\xc3\xa9!"), I(1), QN_OBJ_SENTINEL), PRINT_STR), "\xc3\xa9");
}

TEST_F(ObjectTest, GenericIndexIterationRereadsTheLength) {
    qn_obj_iter_buf_t buf;
    // The iterator lives in the caller's buffer, so buf has to outlive every use of it.
    qn_obj_t it = qn_getiter(S("abc"), &buf);
    EXPECT_EQ((void *)QN_OBJ_TO_PTR(it), (void *)&buf);  // no heap block needed
    std::string seen;
    for (qn_obj_t item; (item = qn_iternext(it)) != QN_OBJ_NULL;) {
        seen += text_of(item, PRINT_STR);
    }
    EXPECT_EQ(seen, "abc");
    // 98 is the code of "b". Iterating bytes gives numbers, so the value looked for must be a
    // number as well.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, I(98), B("abc")), qn_const_true);  // fallback iterates bytes
}

TEST_F(ObjectTest, SmallIntArithmetic) {
    // Division rounds down and the remainder takes the divisor's sign: 7 // -2 is -4, and 7 - (-4
    // * -2) is -1. Shifts wider than a word still have exact results, 0 or -1. The product -32768
    // * 32768 is the lowest small int and must not become a big integer.
    struct { qn_binary_op_t op; qn_int_t a, b; qn_int_t result; } cases[] = {
        {QN_BINARY_OP_FLOOR_DIVIDE, 7, -2, -4}, {QN_BINARY_OP_MODULO, 7, -2, -1},
        {QN_BINARY_OP_MODULO, -7, 2, 1}, {QN_BINARY_OP_FLOOR_DIVIDE, -7, 2, -4},
        {QN_BINARY_OP_RSHIFT, 1, 100, 0}, {QN_BINARY_OP_RSHIFT, -1, 100, -1},
        {QN_BINARY_OP_LSHIFT, 1, 29, 1 << 29}, {QN_BINARY_OP_LSHIFT, 0, 100, 0},
        {QN_BINARY_OP_POWER, 3, 4, 81}, {QN_BINARY_OP_POWER, -2, 0, 1}, {QN_BINARY_OP_INPLACE_ADD, 2, 3, 5},
        {QN_BINARY_OP_MULTIPLY, -32768, 32768, -0x40000000},
    };
    for (auto c : cases) {
        EXPECT_EQ(qn_binary_op(c.op, I(c.a), I(c.b)), I(c.result)) << c.op << " " << c.a << " " << c.b;
    }
    // Comparing the words works because this float is held in the word itself, so equal values
    // give equal words. A negative exponent leaves the integers, so 2 ** -1 is 0.5.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_POWER, I(2), I(-1)), F(0.5f));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, I(1), I(4)), F(0.25f));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_ADD, I(1), qn_const_true), I(2));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_ADD, qn_const_true, qn_const_true), I(2));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, I(1), F(1.5f)), qn_const_true);
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_DIVMOD, I(7), I(-2))), "(-4, -1)");
    // Results beyond the small-int range become big integers.
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_ADD, I(0x3fffffff), I(1))), "1073741824");
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_SUBTRACT, I(-0x40000000), I(1))), "-1073741825");
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), I(31))), "2147483648");
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_POWER, I(3), I(40))), "12157665459056928801");
    // The range reaches one further down than up, so negating the lowest small int also needs a
    // big integer.
    EXPECT_EQ(text_of(qn_unary_op(QN_UNARY_OP_NEGATIVE, I(-0x40000000))), "1073741824");
    EXPECT_RAISES("ValueError: negative shift count", qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), I(-1)));
    EXPECT_RAISES("ZeroDivisionError: division by zero", qn_binary_op(QN_BINARY_OP_DIVMOD, I(7), I(0)));
    EXPECT_RAISES("ZeroDivisionError: division by zero", qn_binary_op(QN_BINARY_OP_TRUE_DIVIDE, I(7), I(0)));
    EXPECT_RAISES("ZeroDivisionError: division by zero", qn_binary_op(QN_BINARY_OP_MODULO, F(1.0f), I(0)));
}

TEST_F(ObjectTest, UnsupportedOperatorsNameThePlainMethod) {
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'list', 'int'", qn_binary_op(QN_BINARY_OP_ADD, list, I(1)));
    // The message keeps the operands in the order written, even if the right operand's type was
    // tried as well.
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'int', 'list'", qn_binary_op(QN_BINARY_OP_ADD, I(1), list));
    // The in-place form is reported under the plain name __sub__, not under a name of its own.
    EXPECT_RAISES("TypeError: unsupported types for __sub__: 'str', 'str'",
                  qn_binary_op(QN_BINARY_OP_INPLACE_SUBTRACT, Q("a"), Q("b")));
    // The container is the right operand. Without a membership slot the search falls back to
    // iterating it, so the error is about iteration and not about unsupported types.
    EXPECT_RAISES("TypeError: 'int' object isn't iterable", qn_binary_op(QN_BINARY_OP_IN, Q("a"), I(5)));
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_INPLACE_ADD, S("ab"), Q("c")), PRINT_STR), "abc");
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, Q("b"), S("abc")), qn_const_true);
}

TEST_F(ObjectTest, ConstructorsOfTheBasicTypes) {
    // The braces' temporary array lives until the end of the calling expression, so the pointer
    // from args.begin() stays valid throughout the constructor call.
    auto call = [](const qn_obj_type_t *t, std::initializer_list<qn_obj_t> args) {
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(t), args.size(), 0, args.begin());
    };
    EXPECT_EQ(call(&qn_type_bool, {}), qn_const_false);
    EXPECT_EQ(call(&qn_type_bool, {S("x")}), qn_const_true);
    EXPECT_RAISES("TypeError: function expected at most 1 arguments, got 2", call(&qn_type_bool, {I(1), I(2)}));
    // Base 0 takes the base from the prefix, so 0x1f is 16 + 15 = 31 and the sign makes it -31;
    // the spaces around it are ignored. With the default base 10 the same prefix is an error.
    EXPECT_EQ(call(&qn_type_int, {Q(" -0x1f "), I(0)}), I(-31));
    EXPECT_EQ(call(&qn_type_int, {Q("1_000")}), I(1000));
    // The fraction is cut off towards zero, giving -2, whereas floor division would round down to
    // -3.
    EXPECT_EQ(call(&qn_type_int, {F(-2.75f)}), I(-2));
    EXPECT_RAISES("ValueError: invalid syntax for integer with base 10", call(&qn_type_int, {Q("0x1f")}));
    // An underscore may only stand singly between digits, so "1_000" is accepted and a doubled one
    // is not.
    EXPECT_RAISES("ValueError: invalid syntax for integer with base 10", call(&qn_type_int, {Q("1__0")}));
    EXPECT_RAISES("ValueError: can't convert NaN to int", call(&qn_type_int, {qn_obj_new_float(NAN)}));
    EXPECT_EQ(call(&qn_type_float, {Q(" 2.5 ")}), F(2.5f));
    EXPECT_RAISES("ValueError: invalid syntax for number", call(&qn_type_float, {Q("2.5x")}));
    EXPECT_EQ(text_of(call(&qn_type_str, {I(12)})), "'12'");
    EXPECT_EQ(text_of(call(&qn_type_bytes, {I(2)})), "b'\\x00\\x00'");
    EXPECT_RAISES("TypeError: function takes 0 positional arguments but 1 were given", call(&qn_type_object, {I(1)}));
}

}  // namespace
