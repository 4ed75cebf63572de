// A fresh interpreter over a static first heap area, and helpers to catch raised exceptions and to
// read the text an object prints.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vstr.h"

extern "C" void *__libc_stack_end;

// Runs f; returns what it raised, or the null word.
template <typename F>
qn_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return QN_OBJ_NULL;
    }
    return (qn_obj_t)nlr.ret_val;
}

inline std::string text_of(qn_obj_t o, qn_print_kind_t kind = PRINT_REPR) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, kind);
    return std::string(vstr.buf, vstr.len);
}

// The traceback text exactly as the board prints it.
inline std::string exception_text(qn_obj_t exc, qn_int_t limit = 0) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_exception_with_limit(&print, exc, limit);
    return std::string(vstr.buf, vstr.len);
}

// "TypeName: message" of a raised exception (its PRINT_EXC form), or "" when nothing was raised.
inline std::string raised(qn_obj_t exc) {
    return exc == QN_OBJ_NULL ? "" : text_of(exc, PRINT_EXC);
}

#define EXPECT_RAISES(expected, stmt) EXPECT_EQ(raised(catch_raise([&] { stmt; })), expected)

inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qn_obj_t Q(const char *s) { return QN_OBJ_NEW_QSTR(qstr_from_str(s)); }
// A heap string, never interned.
inline qn_obj_t S(const char *s) { return qn_obj_new_str_copy(&qn_type_str, (const byte *)s, strlen(s)); }
inline qn_obj_t B(const char *s) { return qn_obj_new_bytes((const byte *)s, strlen(s)); }
inline qn_obj_t F(float f) { return qn_obj_new_float(f); }

constexpr size_t OBJECT_TEST_HEAP_BYTES = 64 * 1024;

class ObjectTest : public ::testing::Test {
protected:
    alignas(16) static inline byte heap_buf[OBJECT_TEST_HEAP_BYTES];
    alignas(8) static inline byte pystack_buf[2048];

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        qn_pystack_init(pystack_buf, pystack_buf + sizeof(pystack_buf));
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
        qn_init();
    }

    void TearDown() override {
        qn_deinit();
        gc_deinit();
    }
};
