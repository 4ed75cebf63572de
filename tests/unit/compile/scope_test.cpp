// Name classification seen through the code it produces: locals, cells and free variables, globals by
// name or explicit, and names that pass through class bodies without becoming class attributes.
#include "compile_fixture.h"

namespace {

using ScopeTest = CompileTest;

// The listing of one block (from its header line to the next header).
std::string block(const std::string &listing, const std::string &name) {
    size_t start = listing.find(name + ": n_state");
    if (start == std::string::npos) {
        return "";
    }
    size_t end = start + 1;
    for (;;) {
        end = listing.find('\n', end);
        if (end == std::string::npos || end + 1 >= listing.size()) {
            return listing.substr(start);
        }
        char c = listing[end + 1];
        if (!(c >= '0' && c <= '9') && listing.compare(end + 1, 5, "args:") != 0 &&
            listing.compare(end + 1, 6, "cells:") != 0) {
            return listing.substr(start, end + 1 - start);
        }
        end++;
    }
}

TEST_F(ScopeTest, FreeNamesPassThroughNestedClassesThatBindThem) {
    std::string l = listing(
        "def f():\n    x = 1\n    class C:\n        x = 2\n        class D:\n            x = 3\n"
        "            def m(self):\n                return x\n    return C\n");
    // Both class bodies keep x as their own attribute ...
    EXPECT_NE(block(l, "C").find("STORE_NAME x"), std::string::npos) << l;
    EXPECT_NE(block(l, "D").find("STORE_NAME x"), std::string::npos) << l;
    // ... and hand f's cell on to the method, which reads f's x.
    EXPECT_NE(block(l, "m").find("LOAD_DEREF 0"), std::string::npos) << l;
    EXPECT_NE(block(l, "f").find("STORE_DEREF"), std::string::npos) << l;
}

TEST_F(ScopeTest, MethodReadingOnlyAClassAttributeGetsTheGlobal) {
    std::string l = listing("class C:\n    y = 1\n    def m(self):\n        return y\n");
    EXPECT_NE(block(l, "m").find("LOAD_GLOBAL y"), std::string::npos) << l;
}

TEST_F(ScopeTest, ClassBodyReadsAnEnclosingFunctionLocal) {
    std::string l = listing("def f():\n    x = 1\n    class C:\n        y = x\n    return C\n");
    EXPECT_NE(block(l, "C").find("LOAD_DEREF 0"), std::string::npos) << l;
}

TEST_F(ScopeTest, NonlocalThroughAClass) {
    std::string l = listing("def f():\n    x = 1\n    class C:\n        def m(self):\n            nonlocal x\n"
                            "            x = 2\n    return x\n");
    EXPECT_NE(block(l, "m").find("STORE_DEREF 0"), std::string::npos) << l;
    EXPECT_NE(block(l, "f").find("LOAD_DEREF"), std::string::npos) << l;
}

TEST_F(ScopeTest, GlobalsByKindAndScope) {
    std::string l = listing("x = 1\ndef f():\n    global y\n    y = x\nclass C:\n    z = x\n");
    EXPECT_NE(block(l, "<module>").find("STORE_NAME x"), std::string::npos) << l;  // implicit, assigned
    EXPECT_NE(block(l, "f").find("LOAD_GLOBAL x"), std::string::npos) << l;        // read in a function
    EXPECT_NE(block(l, "f").find("STORE_GLOBAL y"), std::string::npos) << l;       // declared
    EXPECT_NE(block(l, "C").find("LOAD_NAME x"), std::string::npos) << l;          // by name in a class
}

TEST_F(ScopeTest, ExceptNameIsUnboundAfterTheClause) {
    std::string l = listing("def f():\n    try:\n        g()\n    except E as e:\n        h(e)\n");
    EXPECT_NE(block(l, "f").find("DELETE_FAST 0"), std::string::npos) << l;
}

}  // namespace
