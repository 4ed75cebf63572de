// Classes built from C++: type(name, bases, dict) with test functions as methods, and helpers for
// calling, attribute access and reading what an object prints. Relies on the shared interpreter fixture.
#pragma once
#include <string.h>
#include <initializer_list>
#include <string>
#include <utility>
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

// A function that binds like a Python function when found in a class (unlike native functions, which
// a Python class hands out unbound).
typedef qn_obj_t (*test_fun_ptr)(size_t n_args, size_t n_kw, const qn_obj_t *args);
typedef struct _test_fun_t {
    qn_obj_base_t base;
    test_fun_ptr fun;
} test_fun_t;
extern const qn_obj_type_t test_fun_type;

qn_obj_t M(test_fun_ptr fun);  // a heap test function
inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qn_obj_t Q(const char *s) { return QN_OBJ_NEW_QSTR(qstr_from_str(s)); }
inline qstr N(const char *s) { return qstr_from_str(s); }
inline qn_obj_t T(const qn_obj_type_t *t) { return QN_OBJ_FROM_PTR(t); }
inline const qn_obj_type_t *type_of(qn_obj_t cls) { return (const qn_obj_type_t *)QN_OBJ_TO_PTR(cls); }

qn_obj_t tuple_of(std::initializer_list<qn_obj_t> items);
qn_obj_t list_of(std::initializer_list<qn_obj_t> items);
// type(name, bases, {key: value, ...}) with the entries stored in the given order.
qn_obj_t make_class(const char *name, std::initializer_list<qn_obj_t> bases,
                    std::initializer_list<std::pair<const char *, qn_obj_t>> members);
qn_obj_t call(qn_obj_t fun, std::initializer_list<qn_obj_t> args = {});
qn_obj_t call_kw(qn_obj_t fun, std::initializer_list<qn_obj_t> args, std::initializer_list<std::pair<const char *, qn_obj_t>> kw);
qn_obj_t getattr(qn_obj_t o, const char *name);
void setattr(qn_obj_t o, const char *name, qn_obj_t value);
void delattr(qn_obj_t o, const char *name);
inline std::string str_of(qn_obj_t o) { return text_of(o, PRINT_STR); }

// What the test methods record, in call order.
extern std::string trace;

using ClassesTest = InterpreterTest<64 * 1024>;
