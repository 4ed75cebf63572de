// A fresh interpreter for the integer tests (the shared fixture with the object tests' helpers), and
// helpers that build ints from text, call int methods and check that a value has its one form.
#pragma once
#include <string>
#include "py/objint.h"
#include "unit/object/object_fixture.h"

template <size_t HeapBytes>
using IntTestBase = InterpreterTest<HeapBytes>;
using IntTest = IntTestBase<256 * 1024>;

// int(text, base), through the int type as Python code calls it. Plain text, not std::string: a raise
// jumps past the destructors of temporaries.
inline qn_obj_t N(const char *text, int base = 10) {
    qn_obj_t args[2] = {S(text), I(base)};
    return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_type_int), 2, 0, args);
}

inline std::string repr(qn_obj_t o) { return text_of(o, PRINT_REPR); }

// Calls o.method(args...) with keyword pairs after the positional values.
inline qn_obj_t call_method(qn_obj_t o, qstr method, std::initializer_list<qn_obj_t> pos,
                            std::initializer_list<qn_obj_t> kw_pairs = {}) {
    qn_obj_t block[12];
    qn_load_method(o, method, block);
    size_t n = 2;
    for (qn_obj_t a : pos) {
        block[n++] = a;
    }
    for (qn_obj_t a : kw_pairs) {
        block[n++] = a;
    }
    return qn_call_method_n_kw(pos.size(), kw_pairs.size() / 2, block);
}

// Empty when o is an int in its one form (big only when outside the small-int range, digits without
// leading zeros, zero never negative), else what is wrong. Tuples are checked item by item.
inline std::string form_fault(qn_obj_t o) {
    if (qn_obj_is_type(o, &qn_type_tuple)) {
        size_t len;
        qn_obj_t *items;
        qn_obj_tuple_get(o, &len, &items);
        std::string fault;
        for (size_t i = 0; i < len; i++) {
            fault += form_fault(items[i]);
        }
        return fault;
    }
    if (!qn_obj_is_type(o, &qn_type_int)) {
        return "";
    }
    const mpz_t *z = &((const qn_obj_int_t *)QN_OBJ_TO_PTR(o))->mpz;
    qn_int_t v;
    if (mpz_as_int_checked(z, &v) && QN_SMALL_INT_FITS(v)) {
        return "an int object holds the small value " + std::to_string(v) + "; ";
    }
    if (z->len == 0 || z->dig[z->len - 1] == 0 || z->len > z->alloc) {
        return "malformed digits; ";
    }
    return "";
}
