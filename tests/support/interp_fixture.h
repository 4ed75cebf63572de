// Unit-test support: a fresh interpreter state over a static heap buffer, and helpers that catch what a
// call raises and read the text an object prints. Relies on the collector, nlr and the exception objects.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <utility>
#include <vector>
#include "py/gc.h"
#include "py/interpreter.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qnstate.h"
#include "py/qstr.h"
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
        return QN_NULL_OBJ;
    }
    return (qn_obj_t)nlr.ret_val;
}

// The text an object prints in the given form.
inline std::string text_of(qn_obj_t o, qn_print_kind_t kind = PRINT_REPR) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, kind);
    return std::string(vstr.buf, vstr.len);
}

// A raised exception as a traceback line shows it ("TypeName: message"; "TypeName: " without
// arguments), or "" when nothing was raised.
inline std::string raised(qn_obj_t exc) {
    return exc == QN_NULL_OBJ ? "" : text_of(exc, PRINT_EXC);
}

// The first argument of an exception as text ("" without arguments).
inline std::string exc_message(qn_obj_t exc) {
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    if (e->args == nullptr || e->args->len == 0) {
        return "";
    }
    return qn_obj_str_get_str(e->args->items[0]);
}

// Lays a call's arguments out as native code receives them: the positional values, then (name, value)
// pairs; returns the word count. The array belongs on the machine stack, where the collector looks.
inline size_t lay_out_call(qn_obj_t *words, const std::vector<qn_obj_t> &pos,
                           const std::vector<std::pair<const char *, qn_obj_t>> &kw) {
    size_t n = 0;
    for (qn_obj_t p : pos) {
        words[n++] = p;
    }
    for (auto &k : kw) {
        words[n++] = QN_OBJ_NEW_QSTR(qstr_from_str(k.first));
        words[n++] = k.second;
    }
    return n;
}

#define EXPECT_RAISES(expected, stmt) EXPECT_EQ(raised(catch_raise([&] { stmt; })), expected)

// What a fixture sets up over its heap: nothing more, the interned strings, or a whole interpreter state.
enum class TestInit { heap_only = QN_INTERP_HEAP, qstr_only = QN_INTERP_QSTR, interpreter = QN_INTERP_FULL };

template <size_t HeapBytes, TestInit Init = TestInit::interpreter>
class InterpreterTest : public ::testing::Test {
protected:
    alignas(16) static inline byte heap_buf[HeapBytes];
    alignas(16) static inline byte pystack_buf[KORVY_PYSTACK_SIZE_DEFAULT];

    void SetUp() override {
        // Everything a test body holds lies below the stack top.
        qn_interp_config_t config = {.parts = (qn_interp_parts_t)Init, .clear_state = true,
                                     .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
                                     .heap = heap_buf, .heap_size = sizeof(heap_buf),
                                     .pystack = pystack_buf, .pystack_size = sizeof(pystack_buf)};
        qn_interp_start(&config);
    }

    void TearDown() override {
        qn_interp_stop();  // also when a test tore the heap down itself
    }
};
