// Disassembly listings of small programs, one group per family of statements and expressions: the
// exact instruction sequences, operands, jump targets, frame sizes and flags the compiler produces.
#include "compile_fixture.h"

namespace {

// A case pairs a source text with the lines its listing must contain. The tables below are
// constant arrays of string literals, so a case owns nothing and adding one means adding a row.
struct listing_case_t {
    // Used only in the failure message. All rows of a table run inside one test, so this is what
    // tells a reader which row broke.
    const char *name;
    const char *src;
    // Must begin at the start of a listing line and end with a newline. The final newline makes
    // the last line match as a whole: without it, "JUMP 1" would also accept "JUMP 10". An empty
    // text would match every listing and test nothing.
    const char *expected;
};

// Whether window is a run of whole lines of listing.
bool has_window(const std::string &listing, const std::string &window) {
    // A match that starts in the middle of a line does not end the search, because the real one
    // may come later. Searching again from at + 1, not from the end of the match, also finds
    // overlapping candidates, and since at grows each time the loop ends.
    for (size_t at = listing.find(window); at != std::string::npos; at = listing.find(window, at + 1)) {
        // Only the start of the window is checked here; its end relies on the newline that closes
        // the expected text. For example, "0 L1 LOAD_NAME a" is also found inside "10 L1 LOAD_NAME
        // a", but there the character before it is '1', so that match is rejected.
        if (at == 0 || listing[at - 1] == '\n') {
            return true;
        }
    }
    // Reached when the text does not occur at all, or occurs only inside longer lines.
    return false;
}

// Each case's expected text is the window of the listing it is about (whole lines, offsets included): the
// module's frame header and closing return, or the module code before the function in question, are left out
// where they are not the point, so that a change elsewhere in the listing does not touch every case.
void check_listings(CompileTest *t, const listing_case_t *cases, size_t n) {
    // Every case is compiled on its own through the same fixture object, which is passed in
    // because this is a free function and listing() is a member of the fixture.
    for (size_t i = 0; i < n; i++) {
        // Kept in a local because the failure message prints the whole listing as well as
        // searching it.
        std::string got = t->listing(cases[i].src);
        // An EXPECT, not an ASSERT, so one wrong row does not hide the result of the rows after
        // it. The message shows both texts because a bare true/false from has_window says nothing
        // about where they differ.
        EXPECT_TRUE(has_window(got, cases[i].expected))
            << cases[i].name << ": expected the lines\n" << cases[i].expected << "in the listing\n" << got;
    }
}

using ListingTest = CompileTest;

// UNPACK_EX packs two counts as before + 256 * after: "a, *b, c" has one name on each side, so 1 +
// 256 = 257, while "(e, *f)" gives 1. The 257 needs a longer operand, which is why the next offset
// is 5 and not 4. Stores take the value from below the base and index, hence the ROT_TWO and
// ROT_THREE after an augmented operation. Deleting an attribute or item is a store of LOAD_NULL
// moved into that same place. In the annotation case x still takes slot 0 although it is never
// assigned, so y is slot 1.
const listing_case_t assign_cases[] = {
    {"SwapWithoutTuple",
     R"(a, b = b, a
)",
     R"(0 L1 LOAD_NAME b
2 L1 LOAD_NAME a
4 L1 ROT_TWO
5 L1 STORE_NAME a
7 L1 STORE_NAME b
)"},
    {"ChainedStoresLeftToRight",
     R"(a = b[0] = c = f()
)",
     R"(0 L1 LOAD_NAME f
2 L1 CALL_FUNCTION 0
4 L1 DUP_TOP
5 L1 STORE_NAME a
7 L1 DUP_TOP
8 L1 LOAD_NAME b
10 L1 LOAD_CONST_SMALL_INT_MULTI 0
11 L1 STORE_SUBSCR
12 L1 STORE_NAME c
)"},
    {"StarredTarget",
     R"(a, *b, c = x
[d, (e, *f)] = y
)",
     R"(0 L1 LOAD_NAME x
2 L1 UNPACK_EX 257
5 L1 STORE_NAME a
7 L1 STORE_NAME b
9 L1 STORE_NAME c
11 L2 LOAD_NAME y
13 L2 UNPACK_SEQUENCE 2
15 L2 STORE_NAME d
17 L2 UNPACK_EX 1
19 L2 STORE_NAME e
21 L2 STORE_NAME f
)"},
    {"AugmentedAttributeEvaluatesBaseOnce",
     R"(obj.attr += 1
)",
     R"(0 L1 LOAD_NAME obj
2 L1 DUP_TOP
3 L1 LOAD_ATTR attr
5 L1 LOAD_CONST_SMALL_INT_MULTI 1
6 L1 BINARY_OP_MULTI 14
7 L1 ROT_TWO
8 L1 STORE_ATTR attr
)"},
    {"AugmentedSubscript",
     R"(x[i] <<= 2
)",
     R"(0 L1 LOAD_NAME x
2 L1 LOAD_NAME i
4 L1 DUP_TOP_TWO
5 L1 LOAD_SUBSCR
6 L1 LOAD_CONST_SMALL_INT_MULTI 2
7 L1 BINARY_OP_MULTI 12
8 L1 ROT_THREE
9 L1 STORE_SUBSCR
)"},
    {"AnnotatedNeverEvaluatesAnnotation",
     R"(def f():
    x: int
    y: g() = 1
    return x
)",
     R"(f: n_state 3 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L3 LOAD_CONST_SMALL_INT_MULTI 1
1 L3 STORE_FAST_MULTI 1
2 L4 LOAD_FAST_MULTI 0
3 L4 RETURN_VALUE
)"},
    {"DeleteForms",
     R"(del a, b.c, d[1], (e, f)
)",
     R"(0 L1 DELETE_NAME a
2 L1 LOAD_NAME b
4 L1 LOAD_NULL
5 L1 ROT_TWO
6 L1 STORE_ATTR c
8 L1 LOAD_NAME d
10 L1 LOAD_CONST_SMALL_INT_MULTI 1
11 L1 LOAD_NULL
12 L1 ROT_THREE
13 L1 STORE_SUBSCR
14 L1 DELETE_NAME e
16 L1 DELETE_NAME f
)"},
};

// The row count is computed here, where the array type is still known; inside check_listings the
// table is only a pointer. A new row is therefore picked up without any other change.
TEST_F(ListingTest, AssignmentForms) { check_listings(this, assign_cases, sizeof(assign_cases) / sizeof(assign_cases[0])); }

// A range loop with a constant step keeps its counter on the stack instead of an iterator. With
// range(n) the end value lies under the counter, so both must be popped on each way out: the
// normal exit does it at 21 and 22 before the else block, and break lands at 30 for its own two
// pops, which the else block skips with JUMP 32. In a real for loop the iterator fills four stack
// slots, so break pops four times. UNWIND_JUMP's extra byte 0x82 holds the block count in its low
// seven bits: 2, for the with and the finally.
const listing_case_t flow_cases[] = {
    {"ConstantConditionsFold",
     R"(if 0:
    a()
if True:
    b()
else:
    c()
while 1:
    d()
)",
     R"(0 L4 LOAD_NAME b
2 L4 CALL_FUNCTION 0
4 L4 POP_TOP
5 L8 LOAD_NAME d
7 L8 CALL_FUNCTION 0
9 L8 POP_TOP
10 L8 JUMP 5
)"},
    {"IfElifElse",
     R"(if a:
    f()
elif b and c:
    g()
elif 0:
    h()
else:
    i()
)",
     R"(0 L1 LOAD_NAME a
2 L1 POP_JUMP_IF_FALSE 11
4 L2 LOAD_NAME f
6 L2 CALL_FUNCTION 0
8 L2 POP_TOP
9 L2 JUMP 31
11 L2 LOAD_NAME b
13 L2 POP_JUMP_IF_FALSE 26
15 L2 LOAD_NAME c
17 L2 POP_JUMP_IF_FALSE 26
19 L4 LOAD_NAME g
21 L4 CALL_FUNCTION 0
23 L4 POP_TOP
24 L4 JUMP 31
26 L8 LOAD_NAME i
28 L8 CALL_FUNCTION 0
30 L8 POP_TOP
)"},
    {"ConditionsBecomeJumps",
     R"(if not a or b and c:
    f()
)",
     R"(0 L1 LOAD_NAME a
2 L1 POP_JUMP_IF_FALSE 12
4 L1 LOAD_NAME b
6 L1 POP_JUMP_IF_FALSE 17
8 L1 LOAD_NAME c
10 L1 POP_JUMP_IF_FALSE 17
12 L2 LOAD_NAME f
14 L2 CALL_FUNCTION 0
16 L2 POP_TOP
)"},
    {"WhileElse",
     R"(while a:
    if b:
        break
    continue
else:
    c()
)",
     R"(0 L1 JUMP 10
2 L2 LOAD_NAME b
4 L2 POP_JUMP_IF_FALSE 8
6 L3 JUMP 19
8 L4 JUMP 10
10 L4 LOAD_NAME a
12 L4 POP_JUMP_IF_TRUE 2
14 L6 LOAD_NAME c
16 L6 CALL_FUNCTION 0
18 L6 POP_TOP
)"},
    {"RangeLoopNegativeStep",
     R"(for i in range(10, 0, -2):
    f(i)
)",
     R"(0 L1 LOAD_CONST_SMALL_INT_MULTI 10
1 L1 JUMP 15
3 L1 DUP_TOP
4 L1 STORE_NAME i
6 L2 LOAD_NAME f
8 L2 LOAD_NAME i
10 L2 CALL_FUNCTION 1
12 L2 POP_TOP
13 L2 LOAD_CONST_SMALL_INT_MULTI -2
14 L2 BINARY_OP_MULTI 14
15 L2 DUP_TOP
16 L2 LOAD_CONST_SMALL_INT_MULTI 0
17 L2 BINARY_OP_MULTI 1
18 L2 POP_JUMP_IF_TRUE 3
20 L2 POP_TOP
)"},
    {"RangeLoopEndOnStackWithElse",
     R"(for i in range(n):
    if i:
        break
else:
    g()
)",
     R"(0 L1 LOAD_NAME n
2 L1 LOAD_CONST_SMALL_INT_MULTI 0
3 L1 JUMP 16
5 L1 DUP_TOP
6 L1 STORE_NAME i
8 L2 LOAD_NAME i
10 L2 POP_JUMP_IF_FALSE 14
12 L3 JUMP 30
14 L3 LOAD_CONST_SMALL_INT_MULTI 1
15 L3 BINARY_OP_MULTI 14
16 L3 DUP_TOP_TWO
17 L3 ROT_TWO
18 L3 BINARY_OP_MULTI 0
19 L3 POP_JUMP_IF_TRUE 5
21 L3 POP_TOP
22 L3 POP_TOP
23 L5 LOAD_NAME g
25 L5 CALL_FUNCTION 0
27 L5 POP_TOP
28 L5 JUMP 32
30 L5 POP_TOP
31 L5 POP_TOP
)"},
    {"RangeWithVariableStepIsARealRange",
     R"(for i in range(a, b, c):
    pass
)",
     R"(0 L1 LOAD_NAME range
2 L1 LOAD_NAME a
4 L1 LOAD_NAME b
6 L1 LOAD_NAME c
8 L1 CALL_FUNCTION 3
10 L1 GET_ITER_STACK
11 L1 FOR_ITER 17
13 L1 STORE_NAME i
15 L2 JUMP 11
)"},
    {"ForBreakDropsIterator",
     R"(for x in y:
    if x:
        break
    continue
)",
     R"(0 L1 LOAD_NAME y
2 L1 GET_ITER_STACK
3 L1 FOR_ITER 19
5 L1 STORE_NAME x
7 L2 LOAD_NAME x
9 L2 POP_JUMP_IF_FALSE 17
11 L3 POP_TOP
12 L3 POP_TOP
13 L3 POP_TOP
14 L3 POP_TOP
15 L3 JUMP 19
17 L4 JUMP 3
)"},
    {"BreakThroughFinallyAndWith",
     R"(for x in y:
    try:
        with a:
            break
    finally:
        f()
)",
     R"(<module>: n_state 12 n_exc_stack 2 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_NAME y
2 L1 GET_ITER_STACK
3 L1 FOR_ITER 28
5 L1 STORE_NAME x
7 L2 SETUP_FINALLY 20
9 L3 LOAD_NAME a
11 L3 SETUP_WITH 17
13 L3 POP_TOP
14 L4 UNWIND_JUMP 28 0x82
17 L4 WITH_CLEANUP
18 L4 END_FINALLY
19 L4 LOAD_CONST_NONE
20 L6 LOAD_NAME f
22 L6 CALL_FUNCTION 0
24 L6 POP_TOP
25 L6 END_FINALLY
26 L6 JUMP 3
)"},
};

// Jump targets are absolute offsets within the function, so they depend on the encoded length of
// every instruction before them. A change to one instruction's size moves the offsets and targets
// of all later lines in a row, even where the control flow is the same. A target may also lie just
// past the window, such as 17 in ConditionsBecomeJumps, where the false paths go to the code after
// the if.
TEST_F(ListingTest, ControlFlow) { check_listings(this, flow_cases, sizeof(flow_cases) / sizeof(flow_cases[0])); }

// In the first case n_exc_stack is 3: the outer finally, the except block, and a hidden finally
// around the handler that unbinds e. That cleanup at 29 first stores None in e and then deletes
// it, so the delete works even if the handler already deleted the name. Success leaves through 46,
// the else block, while both handlers jump to 51, past it. In RaiseForms each function's header
// directly follows the previous raise, which also proves that no closing return is emitted after
// it.
const listing_case_t except_cases[] = {
    {"TryExceptAsElseFinally",
     R"(try:
    f()
except E as e:
    g(e)
except:
    h()
else:
    i()
finally:
    j()
)",
     R"(<module>: n_state 6 n_exc_stack 3 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 SETUP_FINALLY 52
2 L1 SETUP_EXCEPT 11
4 L2 LOAD_NAME f
6 L2 CALL_FUNCTION 0
8 L2 POP_TOP
9 L2 POP_EXCEPT_JUMP 46
11 L2 DUP_TOP
12 L2 LOAD_NAME E
14 L2 BINARY_OP_MULTI 8
15 L2 POP_JUMP_IF_FALSE 37
17 L2 STORE_NAME e
19 L2 SETUP_FINALLY 29
21 L4 LOAD_NAME g
23 L4 LOAD_NAME e
25 L4 CALL_FUNCTION 1
27 L4 POP_TOP
28 L4 LOAD_CONST_NONE
29 L4 LOAD_CONST_NONE
30 L4 STORE_NAME e
32 L4 DELETE_NAME e
34 L4 END_FINALLY
35 L4 POP_EXCEPT_JUMP 51
37 L4 POP_TOP
38 L6 LOAD_NAME h
40 L6 CALL_FUNCTION 0
42 L6 POP_TOP
43 L6 POP_EXCEPT_JUMP 51
45 L6 END_FINALLY
46 L8 LOAD_NAME i
48 L8 CALL_FUNCTION 0
50 L8 POP_TOP
51 L8 LOAD_CONST_NONE
52 L10 LOAD_NAME j
54 L10 CALL_FUNCTION 0
56 L10 POP_TOP
57 L10 END_FINALLY
)"},
    {"RaiseForms",
     R"(def f():
    raise
    
def g():
    raise E
def h():
    raise E from c
)",
     R"(f: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L2 RAISE_LAST
g: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L5 LOAD_GLOBAL E
2 L5 RAISE_OBJ
h: n_state 2 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L7 LOAD_GLOBAL E
2 L7 LOAD_GLOBAL c
4 L7 RAISE_FROM
)"},
    {"Assert",
     R"(assert a
assert b, 'msg'
)",
     R"(0 L1 LOAD_NAME a
2 L1 POP_JUMP_IF_TRUE 7
4 L1 LOAD_GLOBAL AssertionError
6 L1 RAISE_OBJ
7 L2 LOAD_NAME b
9 L2 POP_JUMP_IF_TRUE 18
11 L2 LOAD_GLOBAL AssertionError
13 L2 LOAD_CONST_STRING msg
15 L2 CALL_FUNCTION 1
17 L2 RAISE_OBJ
)"},
    {"WithSeveralItems",
     R"(with a as x, b:
    f()
)",
     R"(<module>: n_state 7 n_exc_stack 2 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_NAME a
2 L1 SETUP_WITH 20
4 L1 STORE_NAME x
6 L1 LOAD_NAME b
8 L1 SETUP_WITH 17
10 L1 POP_TOP
11 L2 LOAD_NAME f
13 L2 CALL_FUNCTION 0
15 L2 POP_TOP
16 L2 LOAD_CONST_NONE
17 L2 WITH_CLEANUP
18 L2 END_FINALLY
19 L2 LOAD_CONST_NONE
20 L2 WITH_CLEANUP
21 L2 END_FINALLY
)"},
};

// Rows that begin with the <module> header also pin n_state and n_exc_stack, the sizes of the
// value and exception stacks. Two with items count as two nested blocks: the handler for b at 17
// falls through to the one for a at 20, so the inner manager is left first.
TEST_F(ListingTest, ExceptionsAndWith) { check_listings(this, except_cases, sizeof(except_cases) / sizeof(except_cases[0])); }

// Captured cells arrive as hidden leading parameters, shown as *, and count in pos: m(self) has
// pos 2 and self is slot 1. Keyword-only parameters come before *args and **kw, so f(a, *args, b,
// **kw) uses slots 0, 2, 1, 3 in source order. MAKE_FUNCTION_DEFARGS expects a tuple and a map,
// with LOAD_NULL standing in for the absent one. In the class call, 260 is 4 positional (body,
// name, A, bases) + 256 * 1 keyword, and the mask 8 is 1 << 3, because bases is argument 3. A
// class body that supplies a cell to super() returns that cell instead of None.
const listing_case_t def_cases[] = {
    {"DefaultsAndKeywordOnly",
     R"(def f(a, b=1, *, c, d=2):
    pass
def g(*, k=1):
    pass
)",
     R"(0 L1 LOAD_CONST_SMALL_INT_MULTI 1
1 L1 BUILD_TUPLE 1
3 L1 BUILD_MAP 0
5 L1 LOAD_CONST_SMALL_INT_MULTI 2
6 L1 LOAD_CONST_STRING d
8 L1 STORE_MAP
9 L1 MAKE_FUNCTION_DEFARGS 0
11 L1 STORE_NAME f
13 L3 LOAD_NULL
14 L3 BUILD_MAP 0
16 L3 LOAD_CONST_SMALL_INT_MULTI 1
17 L3 LOAD_CONST_STRING k
19 L3 STORE_MAP
20 L3 MAKE_FUNCTION_DEFARGS 1
22 L3 STORE_NAME g
24 L3 LOAD_CONST_NONE
25 L3 RETURN_VALUE
f: n_state 5 n_exc_stack 0 flags 0x08 pos 2 kwonly 2 def 1
args: a b c d
cells:
0 L2 LOAD_CONST_NONE
1 L2 RETURN_VALUE
g: n_state 2 n_exc_stack 0 flags 0x08 pos 0 kwonly 1 def 0
args: k
cells:
0 L4 LOAD_CONST_NONE
1 L4 RETURN_VALUE
)"},
    {"ParameterSlots",
     R"(def f(a, *args, b, **kw):
    return a, b, args, kw
)",
     R"(f: n_state 8 n_exc_stack 0 flags 0x06 pos 1 kwonly 1 def 0
args: a b
cells:
0 L2 LOAD_FAST_MULTI 0
1 L2 LOAD_FAST_MULTI 1
2 L2 LOAD_FAST_MULTI 2
3 L2 LOAD_FAST_MULTI 3
4 L2 BUILD_TUPLE 4
6 L2 RETURN_VALUE
)"},
    {"ClosureCellsAndFree",
     R"(def outer():
    x = 1
    def inner():
        return x
    return inner
)",
     R"(outer: n_state 3 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells: 1
0 L2 LOAD_CONST_SMALL_INT_MULTI 1
1 L2 STORE_DEREF 1
3 L3 LOAD_FAST_MULTI 1
4 L3 MAKE_CLOSURE 0 1
7 L3 STORE_FAST_MULTI 0
8 L5 LOAD_FAST_MULTI 0
9 L5 RETURN_VALUE
inner: n_state 2 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: *
cells:
0 L4 LOAD_DEREF 0
2 L4 RETURN_VALUE
)"},
    {"MethodSkipsClassBinding",
     R"(def f():
    x = 1
    class C:
        x = 2
        def m(self):
            return x
    return C
)",
     R"(f: n_state 5 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells: 1
0 L2 LOAD_CONST_SMALL_INT_MULTI 1
1 L2 STORE_DEREF 1
3 L3 LOAD_BUILD_CLASS
4 L3 LOAD_FAST_MULTI 1
5 L3 MAKE_CLOSURE 0 1
8 L3 LOAD_CONST_STRING C
10 L3 CALL_FUNCTION 2
12 L3 STORE_FAST_MULTI 0
13 L7 LOAD_FAST_MULTI 0
14 L7 RETURN_VALUE
C: n_state 2 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: *
cells:
0 L3 LOAD_NAME __name__
2 L3 STORE_NAME __module__
4 L3 LOAD_CONST_STRING C
6 L3 STORE_NAME __qualname__
8 L4 LOAD_CONST_SMALL_INT_MULTI 2
9 L4 STORE_NAME x
11 L5 LOAD_FAST_MULTI 0
12 L5 MAKE_CLOSURE 0 1
15 L5 STORE_NAME m
17 L5 LOAD_CONST_NONE
18 L5 RETURN_VALUE
m: n_state 3 n_exc_stack 0 flags 0x00 pos 2 kwonly 0 def 0
args: * self
cells:
0 L6 LOAD_DEREF 0
2 L6 RETURN_VALUE
)"},
    {"SuperUsesClassCell",
     R"(class A(B):
    def m(self):
        return super().m(1)
)",
     R"(A: n_state 2 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells: 0
0 L1 LOAD_NAME __name__
2 L1 STORE_NAME __module__
4 L1 LOAD_CONST_STRING A
6 L1 STORE_NAME __qualname__
8 L2 LOAD_FAST_MULTI 0
9 L2 MAKE_CLOSURE 0 1
12 L2 STORE_NAME m
14 L2 LOAD_FAST_MULTI 0
15 L2 RETURN_VALUE
m: n_state 5 n_exc_stack 0 flags 0x00 pos 2 kwonly 0 def 0
args: * self
cells:
0 L3 LOAD_GLOBAL super
2 L3 LOAD_DEREF 0
4 L3 LOAD_FAST_MULTI 1
5 L3 LOAD_SUPER_METHOD m
7 L3 LOAD_CONST_SMALL_INT_MULTI 1
8 L3 CALL_METHOD 1
10 L3 RETURN_VALUE
)"},
    {"DecoratorsInnermostFirst",
     R"(@d1
@d2.e(1)
def f():
    pass
)",
     R"(0 L1 LOAD_NAME d1
2 L1 LOAD_NAME d2
4 L1 LOAD_ATTR e
6 L1 LOAD_CONST_SMALL_INT_MULTI 1
7 L1 CALL_FUNCTION 1
9 L1 MAKE_FUNCTION 0
11 L1 CALL_FUNCTION 1
13 L1 CALL_FUNCTION 1
15 L1 STORE_NAME f
17 L1 LOAD_CONST_NONE
18 L1 RETURN_VALUE
f: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L4 LOAD_CONST_NONE
1 L4 RETURN_VALUE
)"},
    {"ClassBasesAndKeywords",
     R"(class C(A, *bases, metaclass=M):
    x = 1
)",
     R"(0 L1 LOAD_BUILD_CLASS
1 L1 MAKE_FUNCTION 0
3 L1 LOAD_CONST_STRING C
5 L1 LOAD_NAME A
7 L1 LOAD_NAME bases
9 L1 LOAD_CONST_STRING metaclass
11 L1 LOAD_NAME M
13 L1 LOAD_CONST_SMALL_INT_MULTI 8
14 L1 CALL_FUNCTION_VAR_KW 260
17 L1 STORE_NAME C
19 L1 LOAD_CONST_NONE
20 L1 RETURN_VALUE
C: n_state 1 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells:
0 L1 LOAD_NAME __name__
2 L1 STORE_NAME __module__
4 L1 LOAD_CONST_STRING C
6 L1 STORE_NAME __qualname__
8 L2 LOAD_CONST_SMALL_INT_MULTI 1
9 L2 STORE_NAME x
11 L2 LOAD_CONST_NONE
12 L2 RETURN_VALUE
)"},
    {"LambdaWithDefault",
     R"(f = lambda a, b=1: a + b
)",
     R"(0 L1 LOAD_CONST_SMALL_INT_MULTI 1
1 L1 BUILD_TUPLE 1
3 L1 LOAD_NULL
4 L1 MAKE_FUNCTION_DEFARGS 0
6 L1 STORE_NAME f
8 L1 LOAD_CONST_NONE
9 L1 RETURN_VALUE
<lambda>: n_state 4 n_exc_stack 0 flags 0x00 pos 2 kwonly 0 def 1
args: a b
cells:
0 L1 LOAD_FAST_MULTI 0
1 L1 LOAD_FAST_MULTI 1
2 L1 BINARY_OP_MULTI 27
3 L1 RETURN_VALUE
)"},
    {"GlobalAndNonlocal",
     R"(def f():
    global g
    g = 1
    x = 0
    def h():
        nonlocal x
        x = 2
    return h
)",
     R"(f: n_state 3 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells: 1
0 L3 LOAD_CONST_SMALL_INT_MULTI 1
1 L3 STORE_GLOBAL g
3 L4 LOAD_CONST_SMALL_INT_MULTI 0
4 L4 STORE_DEREF 1
6 L5 LOAD_FAST_MULTI 1
7 L5 MAKE_CLOSURE 0 1
10 L5 STORE_FAST_MULTI 0
11 L8 LOAD_FAST_MULTI 0
12 L8 RETURN_VALUE
h: n_state 2 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: *
cells:
0 L7 LOAD_CONST_SMALL_INT_MULTI 2
1 L7 STORE_DEREF 0
3 L7 LOAD_CONST_NONE
4 L7 RETURN_VALUE
)"},
    {"AsyncForWithAwait",
     R"(async def f():
    async for x in y:
        pass
    async with a as b:
        await b
)",
     R"(f: n_state 9 n_exc_stack 1 flags 0x11 pos 0 kwonly 0 def 0
args:
cells:
0 L2 LOAD_GLOBAL y
2 L2 LOAD_METHOD __aiter__
4 L2 CALL_METHOD 0
6 L2 SETUP_EXCEPT 19
8 L2 DUP_TOP
9 L2 LOAD_METHOD __anext__
11 L2 CALL_METHOD 0
13 L2 GET_ITER
14 L2 LOAD_CONST_NONE
15 L2 YIELD_FROM
16 L2 STORE_FAST_MULTI 0
17 L2 POP_EXCEPT_JUMP 29
19 L2 DUP_TOP
20 L2 LOAD_GLOBAL StopAsyncIteration
22 L2 BINARY_OP_MULTI 8
23 L2 POP_JUMP_IF_FALSE 28
25 L2 POP_TOP
26 L2 POP_EXCEPT_JUMP 31
28 L2 END_FINALLY
29 L3 JUMP 6
31 L3 POP_TOP
32 L4 LOAD_GLOBAL a
34 L4 DUP_TOP
35 L4 LOAD_METHOD __aenter__
37 L4 CALL_METHOD 0
39 L4 GET_ITER
40 L4 LOAD_CONST_NONE
41 L4 YIELD_FROM
42 L4 STORE_FAST_MULTI 1
43 L4 SETUP_FINALLY 58
45 L5 LOAD_FAST_MULTI 1
46 L5 LOAD_METHOD __await__
48 L5 CALL_METHOD 0
50 L5 GET_ITER
51 L5 LOAD_CONST_NONE
52 L5 YIELD_FROM
53 L5 POP_TOP
54 L5 LOAD_CONST_NONE
55 L5 ROT_TWO
56 L5 JUMP 89
58 L5 DUP_TOP
59 L5 LOAD_GLOBAL BaseException
61 L5 BINARY_OP_MULTI 8
62 L5 POP_JUMP_IF_FALSE 87
64 L5 DUP_TOP
65 L5 ROT_THREE
66 L5 ROT_TWO
67 L5 LOAD_METHOD __aexit__
69 L5 ROT_THREE
70 L5 ROT_THREE
71 L5 DUP_TOP
72 L5 LOAD_ATTR __class__
74 L5 ROT_TWO
75 L5 LOAD_CONST_NONE
76 L5 CALL_METHOD 3
78 L5 GET_ITER
79 L5 LOAD_CONST_NONE
80 L5 YIELD_FROM
81 L5 POP_JUMP_IF_FALSE 100
83 L5 POP_TOP
84 L5 LOAD_CONST_NONE
85 L5 JUMP 100
87 L5 ROT_THREE
88 L5 ROT_THREE
89 L5 LOAD_METHOD __aexit__
91 L5 LOAD_CONST_NONE
92 L5 DUP_TOP
93 L5 DUP_TOP
94 L5 CALL_METHOD 3
96 L5 GET_ITER
97 L5 LOAD_CONST_NONE
98 L5 YIELD_FROM
99 L5 POP_TOP
100 L5 END_FINALLY
101 L5 LOAD_CONST_NONE
102 L5 RETURN_VALUE
)"},
};

// In the async case each await is GET_ITER, LOAD_CONST_NONE, YIELD_FROM, and it recurs after
// __anext__, __aenter__, __await__ and __aexit__. The loop ends when StopAsyncIteration is caught
// at 19 and control goes to 31. A normal exit from the with calls __aexit__ at 89 with three None
// values. An exception calls it at 67 with the class, the exception and None; a true result
// replaces the exception with None before END_FINALLY, and a false one leaves it there to be
// raised again.
TEST_F(ListingTest, DefinitionsAndScopes) { check_listings(this, def_cases, sizeof(def_cases) / sizeof(def_cases[0])); }

// The first constant is the number of leading dots: 0 for an absolute import, 1 for "from .", 3
// for "from ...pkg". The second is None or the tuple of wanted names. A plain "import a.b.c" binds
// only a, but with "as d" the code walks from a through b to c and binds that. IMPORT_FROM leaves
// the module on the stack, hence the POP_TOP after the last name. The IMPORT_NAME line for "from .
// import x" ends in a space, which is part of the match and must survive editing.
const listing_case_t import_cases[] = {
    {"AllForms",
     R"(import a.b.c
import a.b.c as d
from . import x
from ...pkg import y as z
from m import *
)",
     R"(0 L1 LOAD_CONST_SMALL_INT_MULTI 0
1 L1 LOAD_CONST_NONE
2 L1 IMPORT_NAME a.b.c
4 L1 STORE_NAME a
6 L2 LOAD_CONST_SMALL_INT_MULTI 0
7 L2 LOAD_CONST_NONE
8 L2 IMPORT_NAME a.b.c
10 L2 LOAD_ATTR b
12 L2 LOAD_ATTR c
14 L2 STORE_NAME d
16 L3 LOAD_CONST_SMALL_INT_MULTI 1
17 L3 LOAD_CONST_STRING x
19 L3 BUILD_TUPLE 1
21 L3 IMPORT_NAME 
23 L3 IMPORT_FROM x
25 L3 STORE_NAME x
27 L3 POP_TOP
28 L4 LOAD_CONST_SMALL_INT_MULTI 3
29 L4 LOAD_CONST_STRING y
31 L4 BUILD_TUPLE 1
33 L4 IMPORT_NAME pkg
35 L4 IMPORT_FROM y
37 L4 STORE_NAME z
39 L4 POP_TOP
40 L5 LOAD_CONST_SMALL_INT_MULTI 0
41 L5 LOAD_CONST_STRING *
43 L5 BUILD_TUPLE 1
45 L5 IMPORT_NAME m
47 L5 IMPORT_STAR
)"},
};

// One row covers all forms in a single module, so the offsets run on from one import to the next,
// and a change in an early form shifts the lines of those after it.
TEST_F(ListingTest, Imports) { check_listings(this, import_cases, sizeof(import_cases) / sizeof(import_cases[0])); }

// A comprehension is its own function whose first iterable is evaluated outside and passed in as a
// parameter with an empty name, so "args: " there ends in a space. A generator expression receives
// a finished iterator and puts it in the four-slot layout with LOAD_NULL around it. In a < b <= c,
// b is evaluated once and kept under the first result; if that is false, 14 and 15 drop the copy.
// Star masks have one bit per argument: f(a, *b, c) gives 1 << 1 = 2. Integers up to 47 fit in the
// opcode, while 48 and -17 need an operand.
const listing_case_t expr_cases[] = {
    {"ChainedComparison",
     R"(r = a < b <= c
)",
     R"(0 L1 LOAD_NAME a
2 L1 LOAD_NAME b
4 L1 DUP_TOP
5 L1 ROT_THREE
6 L1 BINARY_OP_MULTI 0
7 L1 JUMP_IF_FALSE_OR_POP 14
9 L1 LOAD_NAME c
11 L1 BINARY_OP_MULTI 3
12 L1 JUMP 16
14 L1 ROT_TWO
15 L1 POP_TOP
16 L1 STORE_NAME r
)"},
    {"BooleanOperatorsKeepOperands",
     R"(r = a or b and c
)",
     R"(0 L1 LOAD_NAME a
2 L1 JUMP_IF_TRUE_OR_POP 10
4 L1 LOAD_NAME b
6 L1 JUMP_IF_FALSE_OR_POP 10
8 L1 LOAD_NAME c
10 L1 STORE_NAME r
)"},
    {"ConditionalExpression",
     R"(r = a if c else b
)",
     R"(0 L1 LOAD_NAME c
2 L1 POP_JUMP_IF_FALSE 8
4 L1 LOAD_NAME a
6 L1 JUMP 10
8 L1 LOAD_NAME b
10 L1 STORE_NAME r
)"},
    {"Displays",
     R"(r = [], [a], [a, b], (), (a, b), {}, {a: b, c: d}, {a, b}
)",
     R"(0 L1 BUILD_LIST 0
2 L1 LOAD_NAME a
4 L1 BUILD_LIST 1
6 L1 LOAD_NAME a
8 L1 LOAD_NAME b
10 L1 BUILD_LIST 2
12 L1 BUILD_TUPLE 0
14 L1 LOAD_NAME a
16 L1 LOAD_NAME b
18 L1 BUILD_TUPLE 2
20 L1 BUILD_MAP 0
22 L1 BUILD_MAP 2
24 L1 LOAD_NAME b
26 L1 LOAD_NAME a
28 L1 STORE_MAP
29 L1 LOAD_NAME d
31 L1 LOAD_NAME c
33 L1 STORE_MAP
34 L1 LOAD_NAME a
36 L1 LOAD_NAME b
38 L1 BUILD_SET 2
40 L1 BUILD_TUPLE 8
42 L1 STORE_NAME r
)"},
    {"Slices",
     R"(r = x[1:2:3], x[1:2], x[1, 2], x[::c], x[a:], x[:]
)",
     R"(0 L1 LOAD_NAME x
2 L1 LOAD_CONST_SMALL_INT_MULTI 1
3 L1 LOAD_CONST_SMALL_INT_MULTI 2
4 L1 LOAD_CONST_SMALL_INT_MULTI 3
5 L1 BUILD_SLICE 3
7 L1 LOAD_SUBSCR
8 L1 LOAD_NAME x
10 L1 LOAD_CONST_SMALL_INT_MULTI 1
11 L1 LOAD_CONST_SMALL_INT_MULTI 2
12 L1 BUILD_SLICE 2
14 L1 LOAD_SUBSCR
15 L1 LOAD_NAME x
17 L1 LOAD_CONST_OBJ (1, 2)
19 L1 LOAD_SUBSCR
20 L1 LOAD_NAME x
22 L1 LOAD_CONST_NONE
23 L1 LOAD_CONST_NONE
24 L1 LOAD_NAME c
26 L1 BUILD_SLICE 3
28 L1 LOAD_SUBSCR
29 L1 LOAD_NAME x
31 L1 LOAD_NAME a
33 L1 LOAD_CONST_NONE
34 L1 BUILD_SLICE 2
36 L1 LOAD_SUBSCR
37 L1 LOAD_NAME x
39 L1 LOAD_CONST_NONE
40 L1 LOAD_CONST_NONE
41 L1 BUILD_SLICE 2
43 L1 LOAD_SUBSCR
44 L1 BUILD_TUPLE 6
46 L1 STORE_NAME r
)"},
    {"CallsWithStarsAndKeywords",
     R"(f(*a, **k)
f(a, *b, c)
f(a, k=1)
o.m(x, *y)
)",
     R"(0 L1 LOAD_NAME f
2 L1 LOAD_NAME a
4 L1 LOAD_NULL
5 L1 LOAD_NAME k
7 L1 LOAD_CONST_SMALL_INT_MULTI 1
8 L1 CALL_FUNCTION_VAR_KW 257
11 L1 POP_TOP
12 L2 LOAD_NAME f
14 L2 LOAD_NAME a
16 L2 LOAD_NAME b
18 L2 LOAD_NAME c
20 L2 LOAD_CONST_SMALL_INT_MULTI 2
21 L2 CALL_FUNCTION_VAR_KW 3
23 L2 POP_TOP
24 L3 LOAD_NAME f
26 L3 LOAD_NAME a
28 L3 LOAD_CONST_STRING k
30 L3 LOAD_CONST_SMALL_INT_MULTI 1
31 L3 CALL_FUNCTION 257
34 L3 POP_TOP
35 L4 LOAD_NAME o
37 L4 LOAD_METHOD m
39 L4 LOAD_NAME x
41 L4 LOAD_NAME y
43 L4 LOAD_CONST_SMALL_INT_MULTI 2
44 L4 CALL_METHOD_VAR_KW 2
46 L4 POP_TOP
)"},
    {"ComprehensionsAndGenerators",
     R"(r = [i for i in y if i]
s = {k: v for k, v in w}
t = {i for i in y for j in i}
g = sum(i for i in y)
)",
     R"(0 L1 MAKE_FUNCTION 0
2 L1 LOAD_NAME y
4 L1 CALL_FUNCTION 1
6 L1 STORE_NAME r
8 L2 MAKE_FUNCTION 1
10 L2 LOAD_NAME w
12 L2 CALL_FUNCTION 1
14 L2 STORE_NAME s
16 L3 MAKE_FUNCTION 2
18 L3 LOAD_NAME y
20 L3 CALL_FUNCTION 1
22 L3 STORE_NAME t
24 L4 LOAD_NAME sum
26 L4 MAKE_FUNCTION 3
28 L4 LOAD_NAME y
30 L4 GET_ITER
31 L4 CALL_FUNCTION 1
33 L4 CALL_FUNCTION 1
35 L4 STORE_NAME g
37 L4 LOAD_CONST_NONE
38 L4 RETURN_VALUE
<listcomp>: n_state 8 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: 
cells:
0 L1 BUILD_LIST 0
2 L1 LOAD_FAST_MULTI 0
3 L1 GET_ITER_STACK
4 L1 FOR_ITER 15
6 L1 STORE_FAST_MULTI 1
7 L1 LOAD_FAST_MULTI 1
8 L1 POP_JUMP_IF_FALSE 4
10 L1 LOAD_FAST_MULTI 1
11 L1 STORE_COMP 20
13 L1 JUMP 4
15 L1 RETURN_VALUE
<dictcomp>: n_state 10 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: 
cells:
0 L2 BUILD_MAP 0
2 L2 LOAD_FAST_MULTI 0
3 L2 GET_ITER_STACK
4 L2 FOR_ITER 16
6 L2 UNPACK_SEQUENCE 2
8 L2 STORE_FAST_MULTI 1
9 L2 STORE_FAST_MULTI 2
10 L2 LOAD_FAST_MULTI 2
11 L2 LOAD_FAST_MULTI 1
12 L2 STORE_COMP 25
14 L2 JUMP 4
16 L2 RETURN_VALUE
<setcomp>: n_state 13 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: 
cells:
0 L3 BUILD_SET 0
2 L3 LOAD_FAST_MULTI 0
3 L3 GET_ITER_STACK
4 L3 FOR_ITER 19
6 L3 STORE_FAST_MULTI 1
7 L3 LOAD_FAST_MULTI 1
8 L3 GET_ITER_STACK
9 L3 FOR_ITER 17
11 L3 STORE_FAST_MULTI 2
12 L3 LOAD_FAST_MULTI 1
13 L3 STORE_COMP 38
15 L3 JUMP 9
17 L3 JUMP 4
19 L3 RETURN_VALUE
<genexpr>: n_state 7 n_exc_stack 0 flags 0x01 pos 1 kwonly 0 def 0
args: 
cells:
0 L4 LOAD_NULL
1 L4 LOAD_FAST_MULTI 0
2 L4 LOAD_NULL
3 L4 LOAD_NULL
4 L4 FOR_ITER 12
6 L4 STORE_FAST_MULTI 1
7 L4 LOAD_FAST_MULTI 1
8 L4 YIELD_VALUE
9 L4 POP_TOP
10 L4 JUMP 4
12 L4 LOAD_CONST_NONE
13 L4 RETURN_VALUE
)"},
    {"ComprehensionClosesOverLocal",
     R"(def f(n):
    return [i * n for i in range(3)]
)",
     R"(f: n_state 4 n_exc_stack 0 flags 0x00 pos 1 kwonly 0 def 0
args: n
cells: 0
0 L2 LOAD_FAST_MULTI 0
1 L2 MAKE_CLOSURE 0 1
4 L2 LOAD_GLOBAL range
6 L2 LOAD_CONST_SMALL_INT_MULTI 3
7 L2 CALL_FUNCTION 1
9 L2 CALL_FUNCTION 1
11 L2 RETURN_VALUE
<listcomp>: n_state 10 n_exc_stack 0 flags 0x00 pos 2 kwonly 0 def 0
args: * 
cells:
0 L2 BUILD_LIST 0
2 L2 LOAD_FAST_MULTI 1
3 L2 GET_ITER_STACK
4 L2 FOR_ITER 15
6 L2 STORE_FAST_MULTI 2
7 L2 LOAD_FAST_MULTI 2
8 L2 LOAD_DEREF 0
10 L2 BINARY_OP_MULTI 29
11 L2 STORE_COMP 20
13 L2 JUMP 4
15 L2 RETURN_VALUE
)"},
    {"WalrusInComprehensionBindsOutside",
     R"(def f():
    x = [y := i for i in range(3)]
    return y
)",
     R"(f: n_state 5 n_exc_stack 0 flags 0x00 pos 0 kwonly 0 def 0
args:
cells: 1
0 L2 LOAD_FAST_MULTI 1
1 L2 MAKE_CLOSURE 0 1
4 L2 LOAD_GLOBAL range
6 L2 LOAD_CONST_SMALL_INT_MULTI 3
7 L2 CALL_FUNCTION 1
9 L2 CALL_FUNCTION 1
11 L2 STORE_FAST_MULTI 0
12 L3 LOAD_DEREF 1
14 L3 RETURN_VALUE
<listcomp>: n_state 10 n_exc_stack 0 flags 0x00 pos 2 kwonly 0 def 0
args: * 
cells:
0 L2 BUILD_LIST 0
2 L2 LOAD_FAST_MULTI 1
3 L2 GET_ITER_STACK
4 L2 FOR_ITER 15
6 L2 STORE_FAST_MULTI 2
7 L2 LOAD_FAST_MULTI 2
8 L2 DUP_TOP
9 L2 STORE_DEREF 0
11 L2 STORE_COMP 20
13 L2 JUMP 4
15 L2 RETURN_VALUE
)"},
    {"YieldForms",
     R"(def g():
    x = yield
    yield x
    yield from y
)",
     R"(g: n_state 3 n_exc_stack 0 flags 0x01 pos 0 kwonly 0 def 0
args:
cells:
0 L2 LOAD_CONST_NONE
1 L2 YIELD_VALUE
2 L2 STORE_FAST_MULTI 0
3 L3 LOAD_FAST_MULTI 0
4 L3 YIELD_VALUE
5 L3 POP_TOP
6 L4 LOAD_GLOBAL y
8 L4 GET_ITER
9 L4 LOAD_CONST_NONE
10 L4 YIELD_FROM
11 L4 POP_TOP
12 L4 LOAD_CONST_NONE
13 L4 RETURN_VALUE
)"},
    {"OrderedDictKeepsSourceOrder",
     R"(d = OrderedDict({b: 1, a: 2})
)",
     R"(0 L1 LOAD_NAME OrderedDict
2 L1 CALL_FUNCTION 0
4 L1 LOAD_CONST_SMALL_INT_MULTI 1
5 L1 LOAD_NAME b
7 L1 STORE_MAP
8 L1 LOAD_CONST_SMALL_INT_MULTI 2
9 L1 LOAD_NAME a
11 L1 STORE_MAP
12 L1 STORE_NAME d
)"},
    {"ConstantsAndUnaryOperators",
     R"(r = 47, 48, -17, -x, ~x, not x, 1.5, 'long string constant', None, ...
)",
     R"(0 L1 LOAD_CONST_SMALL_INT_MULTI 47
1 L1 LOAD_CONST_SMALL_INT 48
3 L1 LOAD_CONST_SMALL_INT -17
5 L1 LOAD_NAME x
7 L1 UNARY_OP_MULTI 1
8 L1 LOAD_NAME x
10 L1 UNARY_OP_MULTI 2
11 L1 LOAD_NAME x
13 L1 UNARY_OP_MULTI 3
14 L1 LOAD_CONST_OBJ 1.5
16 L1 LOAD_CONST_OBJ 'long string constant'
18 L1 LOAD_CONST_NONE
19 L1 LOAD_CONST_OBJ Ellipsis
21 L1 BUILD_TUPLE 10
23 L1 STORE_NAME r
)"},
};

// Rows that define inner functions run from the module code into the listings of those functions,
// so they also check the order in which functions are listed and the child index used by
// MAKE_FUNCTION: 0 to 3 for the four comprehensions, in source order.
TEST_F(ListingTest, Expressions) { check_listings(this, expr_cases, sizeof(expr_cases) / sizeof(expr_cases[0])); }

}  // namespace
