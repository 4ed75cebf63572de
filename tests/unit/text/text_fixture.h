// A print target that collects into a std::string, and a fresh 8 KiB heap for tests that allocate.
#pragma once
#include <string>
#include "py/qnprint.h"
#include "support/interp_fixture.h"

struct StringPrint {
    std::string out;
    qn_print_t print = {this, [](void *data, const char *str, size_t len) {
                            static_cast<StringPrint *>(data)->out.append(str, len);
                        }};
};

using HeapTest = InterpreterTest<8192, TestInit::qstr_only>;
