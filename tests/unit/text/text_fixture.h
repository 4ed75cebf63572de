// A print target that collects into a std::string, and a fresh 8 KiB heap for tests that allocate.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qnprint.h"
#include "py/qnstate.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

extern "C" void *__libc_stack_end;

struct StringPrint {
    std::string out;
    qn_print_t print = {this, [](void *data, const char *str, size_t len) {
                            static_cast<StringPrint *>(data)->out.append(str, len);
                        }};
};

template <typename F>
qn_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return QN_NULL_OBJ;
    }
    return (qn_obj_t)nlr.ret_val;
}

class HeapTest : public ::testing::Test {
protected:
    alignas(16) static inline byte heap_buf[8192];

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qstr_init();
    }

    void TearDown() override { gc_deinit(); }
};
