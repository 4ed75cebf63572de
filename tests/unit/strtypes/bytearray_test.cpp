// bytearray: slice store/delete and mutators against the host's Python; += keeps identity; bytes methods
// answer with bytearrays; writable buffers; a fixed-size bytearray never grows.
#include "strtypes_fixture.h"

namespace {
// The length comes from strlen, so the text given here cannot contain a zero byte.
qn_obj_t BA(const char *s) {
    return qn_obj_new_bytearray(strlen(s), s);
}
// Leaving out the third argument gives a step of None, the same as writing a:b in Python.
qn_obj_t slice(qn_obj_t a, qn_obj_t b, qn_obj_t c = qn_const_none) {
    return qn_obj_new_slice(a, b, c);
}
constexpr qn_obj_t N = qn_const_none;
}  // namespace

TEST_F(StrTypesTest, BytearrayMutationsMatchPython) {
    // Each row states one mutation twice, as Python source and as runtime calls, and the two must
    // stay equivalent. In qn_obj_subscr the third argument selects the action: QN_NULL_OBJ
    // deletes, QN_MARK_OBJ reads, and another object is stored.
    struct {
        // Lengths matter differently by step. With step 1 the replacement may change the size:
        // b[1:3] = b'XYZ' gives aXYZdef, and the reversed range b[4:2] = b'Q' inserts at 4, giving
        // abcdQef. With step 2 there are three slots, so b'123' fits and b'12' is an error in
        // Python.
        const char *py;  // statements on b = bytearray(b'abcdef')
        // Takes the bytearray to change and returns nothing; a row that should fail does so by
        // raising out of this function.
        std::function<void(qn_obj_t)> run;
    } cases[] = {
        {"b[1:3] = b'XYZ'", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), I(3)), B("XYZ")); }},
        {"b[1:1] = b''", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), I(1)), B("")); }},
        {"b[:] = [1, 2]", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N), literal("[1, 2]")); }},
        {"b[4:2] = b'Q'", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(4), I(2)), B("Q")); }},
        {"b[::2] = b'123'", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N, I(2)), B("123")); }},
        {"b[::-2] = b'123'", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N, I(-2)), B("123")); }},
        {"b[::2] = b'12'", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N, I(2)), B("12")); }},
        {"del b[::2]", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N, I(2)), QN_NULL_OBJ); }},
        {"del b[::-3]", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, N, I(-3)), QN_NULL_OBJ); }},
        {"del b[1:-1]", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), I(-1)), QN_NULL_OBJ); }},
        {"del b[-1]", [](qn_obj_t b) { qn_obj_subscr(b, I(-1), QN_NULL_OBJ); }},
        {"del b[6]", [](qn_obj_t b) { qn_obj_subscr(b, I(6), QN_NULL_OBJ); }},
        {"b[0] = 255", [](qn_obj_t b) { qn_obj_subscr(b, I(0), I(255)); }},
        {"b[0] = 256", [](qn_obj_t b) { qn_obj_subscr(b, I(0), I(256)); }},
        {"b[1:] = b", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), N), b); }},
        {"b[:2] = b[3:]", [](qn_obj_t b) { qn_obj_subscr(b, slice(N, I(2)), qn_obj_subscr(b, slice(I(3), N), QN_MARK_OBJ)); }},
        {"b[1:2] = 5", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), I(2)), I(5)); }},
        {"b[1:2] = 'x'", [](qn_obj_t b) { qn_obj_subscr(b, slice(I(1), I(2)), S("x")); }},
        {"b.append(0x41)", [](qn_obj_t b) { call_method_text(b, "append", "65"); }},
        {"b.append(-1)", [](qn_obj_t b) { call_method_text(b, "append", "-1"); }},
        {"b.extend(b'xy'); b.extend([1, 2]); b.extend(b)", [](qn_obj_t b) {
             call_method_text(b, "extend", "b'xy'");
             call_method_text(b, "extend", "[1, 2]");
             // call_method_text takes its arguments as source text, which cannot name this
             // particular object. Extending b by itself therefore loads the method into the first
             // two slots, puts b in the third and calls with one positional argument. The source
             // grows while it is being read, which is the point of the case.
             qn_obj_t block[3];
             qn_load_method(b, QN_QSTR_extend, block);
             block[2] = b;
             qn_call_method_n_kw(1, 0, block);
         }},
        {"b.extend('xy')", [](qn_obj_t b) { call_method_text(b, "extend", "'xy'"); }},
        {"b.insert(-2, 0x30); b.insert(100, 0x31); b.insert(-100, 0x32)", [](qn_obj_t b) {
             // Positions beyond either end are clamped. From abcdef, -2 gives abcd0ef, then 100
             // gives abcd0ef1, then -100 gives 2abcd0ef1.
             call_method_text(b, "insert", "-2, 48");
             call_method_text(b, "insert", "100, 49");
             call_method_text(b, "insert", "-100, 50");
         }},
        {"b.remove(0x63)", [](qn_obj_t b) { call_method_text(b, "remove", "99"); }},
        {"b.remove(0x7a)", [](qn_obj_t b) { call_method_text(b, "remove", "122"); }},
        {"b.append(b.pop(0)); b.append(b.pop())", [](qn_obj_t b) {
             // The popped value is an object, so it goes to append through the call block and not
             // as text. pop(0) takes 97 and append makes bcdefa; the second pop takes that same 97
             // off the end and append puts it back, so the result is still bcdefa.
             qn_obj_t first = call_method_text(b, "pop", "0");
             qn_obj_t block[3];
             qn_load_method(b, QN_QSTR_append, block);
             block[2] = first;
             qn_call_method_n_kw(1, 0, block);
             // Only the argument slot is replaced; the method loaded above serves the second
             // append too.
             block[2] = call_method_text(b, "pop", "");
             qn_call_method_n_kw(1, 0, block);
         }},
        {"b.clear(); b.pop()", [](qn_obj_t b) {
             // Clearing first makes the following pop hit an empty bytearray, so the expected
             // outcome is an exception.
             call_method_text(b, "clear", "");
             call_method_text(b, "pop", "");
         }},
        {"b.reverse()", [](qn_obj_t b) { call_method_text(b, "reverse", ""); }},
    };
    std::vector<std::string> exprs;
    for (auto &c : cases) {
        // exec is called inside a tuple so that a statement can be used in an expression; index 1
        // then picks the changed b. An exception in the statement escapes the whole expression.
        // The statement is placed between double quotes, so a row's Python text must not contain
        // one.
        exprs.push_back("(lambda b: (exec(" + std::string("\"") + c.py + "\", {'b': b}), b)[1])(bytearray(b'abcdef'))");
    }
    std::vector<std::string> expected = python_results(exprs);
    // The loop indexes both lists together, so a missing answer has to stop the test here.
    ASSERT_EQ(expected.size(), exprs.size());
    for (size_t i = 0; i < exprs.size(); i++) {
        // A fresh object per row keeps one mutation from affecting the next.
        qn_obj_t b = BA("abcdef");
        // Yields text for a normal result and for a raise alike, which lets failing rows share the
        // comparison with the others.
        std::string got = outcome([&] {
            cases[i].run(b);
            return b;
        });
        EXPECT_EQ(got, expected[i]) << cases[i].py;
    }
}

TEST_F(StrTypesTest, BytearrayBehavesAsBytesWhereItShould) {
    // Calls the type object as Python's bytearray(...) would. The argument array belongs to the
    // initializer list and lasts only for the duration of the call expression.
    auto call = [](std::initializer_list<qn_obj_t> args) {
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_bytearray), args.size(), 0, args.begin());
    };
    EXPECT_EQ(repr(call({})), "bytearray(b'')");
    // An int argument is a length and gives zero bytes, while the list further down supplies the
    // byte values themselves.
    EXPECT_EQ(repr(call({I(3)})), "bytearray(b'\\x00\\x00\\x00')");
    // One character becomes two bytes, so the result shows that the encoding was applied.
    EXPECT_EQ(repr(call({S("é"), S("utf-8")})), "bytearray(b'\\xc3\\xa9')");
    EXPECT_EQ(repr(call({literal("[1, 255]")})), "bytearray(b'\\x01\\xff')");
    // With both kinds of quote present, the printed form keeps single quotes outside and escapes
    // the one inside.
    EXPECT_EQ(repr(call({B("x'\"")})), "bytearray(b'x\\'\"')");
    EXPECT_RAISES("ValueError: negative count", call({I(-1)}));
    qn_obj_t bytes_type = QN_OBJ_FROM_PTR(&qn_type_bytes), bytearray_type = QN_OBJ_FROM_PTR(&qn_type_bytearray);
    // Whitespace between digit pairs is skipped and either letter case is accepted. The class it
    // is called on decides the result type, as the next check shows.
    EXPECT_EQ(repr(call_method_text(bytes_type, "fromhex", "' de ad\\tBE'")), "b'\\xde\\xad\\xbe'");
    EXPECT_EQ(repr(call_method_text(bytearray_type, "fromhex", "'0a'")), "bytearray(b'\\n')");
    EXPECT_RAISES("ValueError: non-hexadecimal number found in fromhex() arg at position 1",
                  call_method_text(bytes_type, "fromhex", "'0g'"));
    // In 'ab c' the lone digit c is at index 3, and the reported position 4 is the end of the
    // text, where its partner was expected.
    EXPECT_RAISES("ValueError: non-hexadecimal number found in fromhex() arg at position 4",
                  call_method_text(bytes_type, "fromhex", "'ab c'"));

    // The bytes methods work on bytearrays and answer with bytearrays (or plain values).
    qn_obj_t b = BA("a,b,c");
    EXPECT_EQ(repr(call_method_text(b, "split", "b','")), "[bytearray(b'a'), bytearray(b'b'), bytearray(b'c')]");
    EXPECT_EQ(repr(call_method_text(b, "upper", "")), "bytearray(b'A,B,C')");
    EXPECT_EQ(repr(call_method_text(b, "find", "b'c'")), "4");
    EXPECT_EQ(repr(call_method_text(b, "decode", "")), "'a,b,c'");
    // The separator's type decides the result, so a bytes separator gives bytes.
    EXPECT_EQ(repr(call_method_text(B("-"), "join", "[b'x', b'y']")), "b'x-y'");
    EXPECT_EQ(repr(call_method_text(b, "count", "b','")), "2");
    EXPECT_EQ(repr(qn_obj_subscr(b, slice(I(1), I(3)), QN_MARK_OBJ)), "bytearray(b',b')");
    // A single index gives an int, here 99 for 'c', whereas a slice gives a bytearray.
    EXPECT_EQ(repr(qn_obj_subscr(b, I(-1), QN_MARK_OBJ)), "99");

    // Operators: equality with bytes both ways, ordering, concatenation, repetition, containment.
    EXPECT_TRUE(qn_obj_equal(b, B("a,b,c")));
    EXPECT_TRUE(qn_obj_equal(B("a,b,c"), b));
    EXPECT_FALSE(qn_obj_equal(b, S("a,b,c")));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, BA("ab"), B("b")), qn_const_true);
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_ADD, B("x"), BA("y"))), "b'xy'");
    // The left operand decides the type of a concatenation: bytes + bytearray above stays bytes,
    // and this order gives a bytearray.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_ADD, BA("x"), B("y"))), "bytearray(b'xy')");
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_MULTIPLY, BA("ab"), I(2))), "bytearray(b'abab')");
    // The item is the left operand and the container the right one. An int is looked up as a byte
    // value, 98 being 'b', and bytes are looked up as a subsequence.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, I(98), BA("ab")), qn_const_true);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, B("b"), BA("ab")), qn_const_true);
    EXPECT_RAISES("TypeError: unsupported type for __hash__: 'bytearray'", qn_unary_op(QN_UNARY_OP_HASH, b));

    // += extends in place: the same object, seen through every name bound to it.
    qn_obj_t alias = b;
    // The result is compared as an object word, so equal content in a new object would not pass.
    qn_obj_t r = qn_binary_op(QN_BINARY_OP_INPLACE_ADD, b, B("!"));
    EXPECT_EQ(r, alias);
    EXPECT_EQ(repr(alias), "bytearray(b'a,b,c!')");
    EXPECT_NE(qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_bytes), 1, 0, &b), b);  // bytes(ba) copies

    // The buffer is writable; a bytearray over fixed memory never moves it.
    qn_buffer_info_t info;
    // The buffer points at the bytearray's own bytes, so the write through it must show in the
    // printed value. A bytes object has to refuse the same kind of request.
    ASSERT_TRUE(qn_get_buffer(b, &info, QN_BUF_RW));
    ((byte *)info.buf)[0] = 'A';
    EXPECT_EQ(repr(b), "bytearray(b'A,b,c!')");
    EXPECT_FALSE(qn_get_buffer(B("x"), &info, QN_BUF_WRITE));
    byte fixed[4] = {1, 2, 3, 4};
    // The object refers to the local array and does not own it, so it must not be used after this
    // scope ends.
    qn_obj_t f = qn_obj_new_bytearray_by_ref(sizeof(fixed), fixed);
    qn_obj_subscr(f, I(0), I(9));
    // Two bytes replace two bytes, so no resize is needed and the store is allowed. The array then
    // holds 9, 'a', 'b', 4.
    qn_obj_subscr(f, slice(I(1), I(3)), B("ab"));
    EXPECT_EQ(fixed[0], 9);
    EXPECT_EQ(fixed[1], 'a');
    EXPECT_RAISES("TypeError: bytearray of fixed size cannot be resized", call_method_text(f, "append", "1"));
    EXPECT_RAISES("TypeError: bytearray of fixed size cannot be resized", call_method_text(f, "pop", ""));
    // The last element shows that the refused append and pop left the memory as it was.
    EXPECT_EQ(fixed[3], 4);
}
