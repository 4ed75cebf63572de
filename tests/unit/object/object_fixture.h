// A fresh interpreter over a static first heap area, and helpers to catch raised exceptions and to
// read the text an object prints.
#pragma once
#include <string.h>
#include <string>
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

// The traceback text exactly as the board prints it.
inline std::string exception_text(qn_obj_t exc, qn_int_t limit = 0) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_exception_with_limit(&print, exc, limit);
    return std::string(vstr.buf, vstr.len);
}

inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qn_obj_t Q(const char *s) { return QN_OBJ_NEW_QSTR(qstr_from_str(s)); }
// A heap string, never interned.
inline qn_obj_t S(const char *s) { return qn_obj_new_str_copy(&qn_type_str, (const byte *)s, strlen(s)); }
inline qn_obj_t B(const char *s) { return qn_obj_new_bytes((const byte *)s, strlen(s)); }
inline qn_obj_t F(float f) { return qn_obj_new_float(f); }

constexpr size_t OBJECT_TEST_HEAP_BYTES = 64 * 1024;

using ObjectTest = InterpreterTest<OBJECT_TEST_HEAP_BYTES>;
