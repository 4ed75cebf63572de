/*
 * Prints the listing of a small module and checks nothing itself.
 */
#include "compile_fixture.h"
namespace {
using Smoke = CompileTest;
TEST_F(Smoke, Print) {
    printf("%s\n", listing("x = 1\ndef f(a, b=2):\n    return a + b\nfor i in range(3):\n    print(i)\n").c_str());
}
}
