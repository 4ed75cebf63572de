// Source that the bytecode encoding cannot express is a SyntaxError at its line, never miscompiled
// code; source nested deeper than the machine stack allows is a RuntimeError, never a crash.
#include "compile_fixture.h"

namespace {

using LimitsTest = CompileTest;

std::string names(const char *prefix, int n, const char *sep = ", ") {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += (i ? sep : "") + std::string(prefix) + std::to_string(i);
    }
    return s;
}

std::string keywords(int n) {
    std::string s;
    for (int i = 0; i < n; i++) {
        s += (i ? ", k" : "k") + std::to_string(i) + "=0";
    }
    return s;
}

TEST_F(LimitsTest, CallArgumentCountsShareOneOperand) {
    // The operand is positional + 256 * keyword: 256 of either would spill into the other.
    EXPECT_EQ(error("x = 1\nf(" + names("a", 255) + ")\n"), "");
    EXPECT_EQ(error("x = 1\nf(" + names("a", 256) + ")\n"), "SyntaxError: too many args @2 in <module>");
    EXPECT_EQ(error("f(" + keywords(255) + ")\n"), "");
    EXPECT_EQ(error("f(" + keywords(256) + ")\n"), "SyntaxError: too many args @1 in <module>");
    EXPECT_EQ(error("o.m(" + names("a", 256) + ")\n"), "SyntaxError: too many args @1 in <module>");
    // A class definition passes its body function and name before the bases.
    EXPECT_EQ(error("class C(" + names("b", 253) + "):\n    pass\n"), "");
    EXPECT_EQ(error("class C(" + names("b", 254) + "):\n    pass\n"), "SyntaxError: too many args @1 in <module>");
}

TEST_F(LimitsTest, StarredTargetCountsShareOneOperand) {
    EXPECT_EQ(error(names("a", 255) + ", *b = x\n"), "");
    EXPECT_EQ(error("\n" + names("a", 256) + ", *b = x\n"),
              "SyntaxError: too many expressions in star-unpacking assignment @2 in <module>");
    EXPECT_EQ(error("*b, " + names("a", 256) + " = x\n"),
              "SyntaxError: too many expressions in star-unpacking assignment @1 in <module>");
    // Without a starred name there is no such limit.
    EXPECT_EQ(error(names("a", 300) + " = x\n"), "");
}

TEST_F(LimitsTest, CellsAreCountedAndNumberedInOneByte) {
    // 256 locals of f captured by g: the closure and the cell list count cells in a byte.
    std::string many = "def f():\n    " + names("v", 256, " = ") + " = 0\n    def g():\n        return " +
                       names("v", 256, " + ") + "\n";
    EXPECT_EQ(error(many), "SyntaxError: too many variables captured by closures @1 in f");
    std::string fits = "def f():\n    " + names("v", 255, " = ") + " = 0\n    def g():\n        return " +
                       names("v", 255, " + ") + "\n";
    EXPECT_EQ(error(fits), "");
    // One cell, but its slot number does not fit the byte of the cell list.
    std::string high_slot = "def f():\n    " + names("v", 300, " = ") + " = 0\n    def g():\n        return v299\n";
    EXPECT_EQ(error(high_slot), "SyntaxError: too many variables captured by closures @1 in f");
}

TEST_F(LimitsTest, NestedBlocksFitAnUnwindingJump) {
    // A break leaves the blocks it is in with one jump whose count has 7 bits.
    auto with_items = [](int n) { return "for i in x:\n    with " + names("c", n) + ":\n        break\n"; };
    EXPECT_EQ(error(with_items(127)), "");
    EXPECT_EQ(error(with_items(128)), "SyntaxError: too many statically nested blocks @2 in <module>");
    std::string tries;
    for (int i = 0; i < 128; i++) {
        tries += std::string(i, ' ') + "try:\n";
    }
    tries += std::string(128, ' ') + "pass\n";
    for (int i = 127; i >= 0; i--) {
        tries += std::string(i, ' ') + "finally:\n" + std::string(i + 1, ' ') + "pass\n";
    }
    qn_obj_t exc = try_compile(tries);
    std::string text = exception_text(exc);
    // Either the block limit or the machine-stack limit is reached first; neither miscompiles.
    EXPECT_TRUE(text.rfind("SyntaxError: too many statically nested blocks", 0) == 0 ||
                text.rfind("RuntimeError: maximum recursion depth exceeded", 0) == 0)
        << text;
}

TEST_F(LimitsTest, DeepNestingRaisesRecursionError) {
    // The parser does not recurse; each of these reaches a recursive path of the compiler.
    const int depth = 3000;
    auto repeat = [](const char *s, int n) {
        std::string r;
        for (int i = 0; i < n; i++) {
            r += s;
        }
        return r;
    };
    const std::string deep[] = {
        "x = " + repeat("[", depth) + repeat("]", depth) + "\n",  // expressions
        "x = " + repeat("-", depth) + "y\n",                       // unary operators
        repeat("[", depth) + "a" + repeat("]", depth) + " = x\n",  // assignment targets
        "with " + names("c", depth) + ":\n    pass\n",             // with items
        "x = [i " + repeat("for i in y ", depth) + "]\n",          // comprehension clauses
    };
    for (const std::string &src : deep) {
        EXPECT_EQ(error(src), "RuntimeError: maximum recursion depth exceeded") << src.substr(0, 40);
    }
    // Where the recursion is a tail call the compiler may finish; it must not crash either way.
    const std::string maybe[] = {
        "if " + repeat("not ", depth) + "y:\n    pass\n",
        "del " + repeat("(", depth) + "a" + repeat(",)", depth) + "\n",
    };
    for (const std::string &src : maybe) {
        std::string e = error(src);
        EXPECT_TRUE(e == "" || e == "RuntimeError: maximum recursion depth exceeded") << e;
    }
}

}  // namespace
