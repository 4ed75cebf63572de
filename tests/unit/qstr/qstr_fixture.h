// A fresh interpreter state over an 8 KiB heap with the interned strings reset, and helpers that
// catch what a call raises.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qnstate.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

extern "C" void *__libc_stack_end;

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

inline std::string exc_message(qn_obj_t exc) {
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    if (e->args == nullptr || e->args->len == 0) {
        return "";
    }
    return qn_obj_str_get_str(e->args->items[0]);
}

class QstrTest : public ::testing::Test {
protected:
    alignas(16) static inline byte heap_buf[8192];

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qstr_init();
    }

    void TearDown() override {
        gc_deinit();
        qstr_reset();
    }

    static std::string text(qstr q) {
        size_t len;
        const byte *d = qstr_data(q, &len);
        return std::string((const char *)d, len);
    }

    static qstr intern(const std::string &s) { return qstr_from_strn(s.data(), s.size()); }
    static qstr find(const std::string &s) { return qstr_find_strn(s.data(), s.size()); }
};
