// str, bytes and bytearray: the UTF-8 helpers, constructors, shared slots and methods, str.format and %
// formatting. Relies on py/obj.h and py/vstr.h.
#pragma once
#include "py/obj.h"
#include "py/vstr.h"

// Bytes and length of a str or bytes object, or of an interned string, without interning anything.
#define GET_STR_DATA_LEN(str_obj_in, str_data, str_len) \
    size_t str_len;                                      \
    const byte *str_data = (const byte *)qn_obj_str_get_data(str_obj_in, &str_len)

// ---- UTF-8 (every routine stays within [str, str + len), whatever the bytes are) ----

// Bytes the two walks below have read, in all: a count of work that tests compare, not a clock.
extern size_t qn_utf8_walked_bytes;
// Number of characters of UTF-8 text (bytes that are not continuation bytes).
size_t qn_utf8_charlen(const byte *str, size_t len);
// Number of characters of a str whose bytes are data[0, len); an ASCII heap string answers at once after
// its first count.
size_t qn_obj_str_char_count(qn_obj_t self_in, const byte *data, size_t len);
// Address of character char_index (the end when there are fewer characters).
const byte *qn_utf8_offset(const byte *str, size_t len, size_t char_index);
// The string whose last walk is remembered (null for none), so that the collector can forget the walk when
// the string dies; and the forgetting.
const void *qn_str_last_walk_string(void);
void qn_str_forget_last_walk(void);
// Bytes of the character starting at p: its first byte and the continuation bytes after it, never past end.
size_t qn_utf8_char_bytes(const byte *p, const byte *end);
// Code point of the character starting at p, read as qn_utf8_char_bytes delimits it.
uint32_t qn_utf8_get_char(const byte *p, const byte *end);
// Length of the well-formed UTF-8 character at p (no overlong form, surrogate or value above U+10FFFF), or 0.
size_t qn_utf8_valid_char_bytes(const byte *p, const byte *end);
// True when all the bytes are well-formed UTF-8.
bool qn_utf8_check(const byte *str, size_t len);
// ord() of a one-character str or a length-1 bytes/bytearray; chr() of a code point.
qn_obj_t qn_str_ord(qn_obj_t o);
qn_obj_t qn_str_chr(qn_int_t code_point);
// Item or slice load of a str, by characters.
qn_obj_t qn_obj_str_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value);
// An iterator over the characters of a str in the caller's buffer.
qn_obj_t qn_obj_str_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf);

// ---- construction ----

// A str of texts likely to be names (the keys of parsed objects): the interned name when the text is one,
// which costs no heap and compares by its number; otherwise a new heap string as qn_obj_new_str makes.
qn_obj_t qn_obj_new_str_or_name(const char *data, size_t len);
// The one-character str of an ASCII byte, in constant data.
qn_obj_t qn_str_ascii_char(byte c);

// Strings from a vstr, which is left empty (its buffer becomes the string's when it is not interned).
qn_obj_t qn_obj_new_str_from_vstr(vstr_t *vstr);
qn_obj_t qn_obj_new_bytes_from_vstr(vstr_t *vstr);
// Appends the bytes of bytes(x, ...) or bytearray(x, ...): str with an encoding, a count of zeros, a
// buffer, or an iterable of integers 0..255.
void qn_bytes_from_args(vstr_t *vstr, size_t n_args, const qn_obj_t *args);
qn_obj_t qn_obj_new_str_of_type(const qn_obj_type_t *type, const byte *data, size_t len);  // str, bytes or bytearray

// ---- slots and methods shared with the other string types ----

qn_obj_t qn_obj_str_unary_op(qn_unary_op_t op, qn_obj_t self_in);
qn_obj_t qn_obj_str_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in);
// The bytes of a str, bytes or bytearray (or any buffer); raises TypeError for other objects.
const byte *qn_obj_str_self_data(qn_obj_t o, size_t *len);
// The member table of bytes; bytearray offers these methods too (their results are bytearrays there).
extern const qn_obj_dict_t qn_obj_bytes_locals_dict;
extern const qn_obj_static_class_method_t qn_obj_bytes_fromhex_obj;  // bytes.fromhex and bytearray.fromhex

// ---- formatting ----

// str.format(self, *args, **kwargs).
qn_obj_t qn_str_format(size_t n_args, const qn_obj_t *args, qn_map_t *kwargs);
// str.format_map(self, mapping): named fields are mapping[name], through the mapping's own subscription.
qn_obj_t qn_str_format_map(qn_obj_t self, qn_obj_t mapping);
// format(value, spec): the text of one value under a format spec.
qn_obj_t qn_obj_format_value(qn_obj_t value, const char *spec, size_t spec_len);
// pattern % args for a str or bytes pattern.
qn_obj_t qn_str_modulo_format(qn_obj_t pattern, qn_obj_t args);
