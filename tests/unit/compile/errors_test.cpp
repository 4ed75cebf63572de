// Every SyntaxError of the compiler with its message, the line of the offending node and the block it
// is reported in; only the first error of a compilation is reported.
#include "compile_fixture.h"

namespace {

using ErrorsTest = CompileTest;

// Pairs one source text with the whole string that error() must return for it.
// MessagesLinesAndBlocks below feeds each row to the compiler, so a new message is covered by
// adding a row.
struct error_case_t {
    // Compiled with the defaults of try_compile, as file input and outside the REPL. Line numbers
    // in the expected text count from 1 at the start of this string.
    const char *src;
    // Compared in full, in the form exception_text builds: type, message, " @line", then " in
    // block" when the traceback entry has one. An empty string means the source has to compile.
    const char *expected;
};

const error_case_t error_cases[] = {
    // Flow statements in the wrong place.
    {"x = 1\nreturn x\n", "SyntaxError: 'return' outside function @2 in <module>"},
    {"class C:\n    return 1\n", "SyntaxError: 'return' outside function @2 in C"},
    {"def f():\n    break\n", "SyntaxError: 'break' outside loop @2 in f"},
    {"for i in x:\n    def f():\n        continue\n", "SyntaxError: 'continue' outside loop @3 in f"},
    {"while x:\n    pass\nelse:\n    break\n", "SyntaxError: 'break' outside loop @4 in <module>"},
    {"yield 1\n", "SyntaxError: 'yield' outside function @1 in <module>"},
    {"class C:\n    x = yield\n", "SyntaxError: 'yield' outside function @2 in C"},
    {"def f():\n    return [(yield) for i in x]\n", "SyntaxError: 'yield' outside function @2 in <listcomp>"},
    {"await x\n", "SyntaxError: 'await' outside function @1 in <module>"},
    {"async def f():\n    yield from x\n", "SyntaxError: 'yield from' inside async function @2 in f"},
    {"def f():\n    async for x in y:\n        pass\n", "SyntaxError: async for/with outside async function @2 in f"},
    {"async with x:\n    pass\n", "SyntaxError: async for/with outside async function @1 in <module>"},
    // Targets.
    {"1 = x\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"x = 1\nf() = x\n", "SyntaxError: can't assign to expression @2 in <module>"},
    {"a + b = 1\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"a, b += 1\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"[x for x in y] = 1\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"for f() in x:\n    pass\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"with x as 1:\n    pass\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"(a.b := 1)\n", "SyntaxError: can't assign to expression @1 in <module>"},
    {"*a, *b = x\n", "SyntaxError: multiple *x in assignment @1 in <module>"},
    {"del 1\n", "SyntaxError: can't delete expression @1 in <module>"},
    {"del f()\n", "SyntaxError: can't delete expression @1 in <module>"},
    {"del (a, f())\n", "SyntaxError: can't delete expression @1 in <module>"},
    {"x = *a\n", "SyntaxError: *x must be assignment target @1 in <module>"},
    // Exceptions, imports, definitions.
    {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n",
     "SyntaxError: default 'except' must be last @3 in <module>"},
    {"def f():\n    from m import *\n", "SyntaxError: import * not at module level @2 in f"},
    {"def f(a=1, b):\n    pass\n", "SyntaxError: non-default argument follows default argument @1 in <module>"},
    {"g = lambda a=1, b: 0\n", "SyntaxError: non-default argument follows default argument @1 in <module>"},
    {"@quenlo.native\ndef f():\n    pass\n", "SyntaxError: invalid quenlo decorator @1 in <module>"},
    // Parameters and declarations.
    {"def f(a, b, a):\n    pass\n", "SyntaxError: argument name reused @1 in f"},
    {"def f(a, *a):\n    pass\n", "SyntaxError: argument name reused @1 in f"},
    {"def f(**k, a):\n    pass\n", "SyntaxError: invalid syntax @1 in f"},
    {"def f(*, *a):\n    pass\n", "SyntaxError: invalid syntax @1 in f"},
    {"nonlocal x\n", "SyntaxError: can't declare nonlocal in outer code @1 in <module>"},
    {"def f():\n    def g():\n        nonlocal x\n", "SyntaxError: no binding for nonlocal found @3 in g"},
    {"def f():\n    x = 1\n    class C:\n        nonlocal x\n        x = 2\n", ""},
    {"class C:\n    x = 1\n    def m(self):\n        nonlocal x\n", "SyntaxError: no binding for nonlocal found @4 in m"},
    {"def f():\n    x = 1\n    global x\n", "SyntaxError: identifier redefined as global @3 in f"},
    {"def f(x):\n    global x\n", "SyntaxError: identifier redefined as global @2 in f"},
    {"def f():\n    x = 1\n    def g():\n        x = 2\n        nonlocal x\n",
     "SyntaxError: identifier redefined as nonlocal @5 in g"},
    // Displays and calls.
    {"x = {1, 2: 3}\n", "SyntaxError: expecting just a value for set @1 in <module>"},
    {"x = {1: 2, 3}\n", "SyntaxError: expecting key:value for dict @1 in <module>"},
    {"f(**k, a)\n", "SyntaxError: positional arg after ** @1 in <module>"},
    {"f(a=1, b)\n", "SyntaxError: positional arg after keyword arg @1 in <module>"},
    {"f(**k, *a)\n", "SyntaxError: * arg after ** @1 in <module>"},
    {"f(k=1, *a)\n", "SyntaxError: * arg after kwarg @1 in <module>"},
    {"f(a.b=1)\n", "SyntaxError: LHS of keyword arg must be an id @1 in <module>"},
    {"class C:\n    def f():\n        return super().f()\n", "SyntaxError: super() can't find self @3 in f"},
    // Only the first error counts.
    {"x = 1\nbreak\nreturn\n", "SyntaxError: 'break' outside loop @2 in <module>"},
    {"def f():\n    return\nreturn 1\ndef g(a, a): pass\n", "SyntaxError: 'return' outside function @3 in <module>"},
};

TEST_F(ErrorsTest, MessagesLinesAndBlocks) {
    // The rows share one interpreter, but try_compile allocates a new module context and clears
    // cm.rc for each, so no row sees the tables of the one before.
    for (const error_case_t &c : error_cases) {
        // A non-fatal check lets the remaining rows run after a mismatch. Rows have no name, so
        // the source is printed to identify the one that failed.
        EXPECT_EQ(error(c.src), c.expected) << c.src;
    }
}

TEST_F(ErrorsTest, ErrorsDoNotDependOnTheOrderOfScopes) {
    // The error is in the second function; the first compiles on through every pass.
    EXPECT_EQ(error("def f():\n    return 1\ndef g():\n    x = 1\n    global x\n"),
              "SyntaxError: identifier redefined as global @5 in g");
}

// Failing and valid sources alternate in one interpreter for 50 rounds, so state left by an error
// would show up in a later result. The released tree itself is checked through tree.chunk in the
// driver tests.
TEST_F(ErrorsTest, ATreeIsFreedAlsoAfterAnError) {
    // A failed compilation leaves nothing that the next one trips over.
    for (int i = 0; i < 50; i++) {
        // A fatal check ends the test at the first wrong round, since the later rounds repeat the
        // same two sources.
        ASSERT_EQ(error("def f(a, a):\n    pass\n"), "SyntaxError: argument name reused @1 in f");
        // The valid source has the same function name and a shared parameter name, so names
        // remembered from the failed round would be noticed here.
        ASSERT_EQ(error("def f(a):\n    return a\n"), "");
    }
}

}  // namespace
