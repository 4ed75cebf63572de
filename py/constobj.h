// Constant str and tuple objects for module tables kept in flash. Relies on py/obj.h and the
// interned-string hash (the same function as qstr_compute_hash, evaluated by the compiler).
#pragma once
#include "py/obj.h"

static constexpr size_t qn_const_str_hash(const char *s, size_t n) {
    size_t h = 5381;
    for (size_t i = 0; i < n; i++) {
        h = (h * 33) ^ (byte)s[i];
    }
    h &= 0x3fffffff;  // QSTR_HASH_MASK
    return h == 0 ? 1 : h;
}

static constexpr size_t qn_const_str_text_kind(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if ((byte)s[i] >= 0x80) {
            return QN_STR_TEXT_WIDE;
        }
    }
    return QN_STR_TEXT_ASCII;
}

// A str object in constant data; its hash and text kind are filled in here, as the object can never be
// written.
#define QN_DEFINE_CONST_STR_OBJ(obj_name, text)                                                            \
    const qn_obj_str_t obj_name = {{&qn_type_str}, qn_const_str_hash(text, sizeof(text) - 1),             \
                                   qn_const_str_text_kind(text, sizeof(text) - 1), sizeof(text) - 1,      \
                                   (const byte *)(text)}

// A tuple of N items in constant data, laid out as qn_obj_tuple_t.
template <size_t N>
struct qn_const_tuple_n_t {
    qn_obj_base_t base;
    size_t len;
    qn_obj_t items[N];
};
