// The minimal str and bytes types: heap strings (qn_obj_str_t, py/obj.h) and interned strings share
// one type; construction, printing, equality, hashing, length and indexing. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

// Bytes and length of a str or bytes object, or of an interned string, without interning anything.
#define GET_STR_DATA_LEN(str_obj_in, str_data, str_len) \
    size_t str_len;                                      \
    const byte *str_data = (const byte *)qn_obj_str_get_data(str_obj_in, &str_len)

// Number of characters of UTF-8 text (bytes that are not continuation bytes).
size_t qn_utf8_charlen(const byte *str, size_t len);

qn_obj_t qn_obj_str_unary_op(qn_unary_op_t op, qn_obj_t self_in);
qn_obj_t qn_obj_str_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in);
