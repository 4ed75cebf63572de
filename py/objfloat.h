// float beyond the object word: text parsing, Python's floor division and modulo, round, pow.
// Relies on py/obj.h.
#pragma once
#include "py/obj.h"

// Parses Python float() syntax (sign, digits with single underscores between them, point, exponent, or
// inf/infinity/nan in any case) over exactly [s, s + len); false when the text is not a float.
bool qn_float_parse(const char *s, size_t len, qn_float_t *out);
// An int (small or big, or a bool) compared with a float exactly, never through a conversion of the int
// (which may lie beyond float range or between two floats): the bool answer, or null when op is not a
// comparison.
qn_obj_t qn_obj_int_float_compare(qn_binary_op_t op, qn_obj_t i, qn_float_t f);
// x // y and x % y with the remainder taking the divisor's sign; y must not be 0.
void qn_float_divmod(qn_float_t x, qn_float_t y, qn_float_t *div, qn_float_t *mod);
// round(x) (ndigits null or None: an int, ties to even) and round(x, n) (a float).
qn_obj_t qn_obj_float_round(qn_float_t x, qn_obj_t ndigits);
// repr of a float held in an object word: the shortest text that reads back as the same word (the word
// keeps 21 mantissa bits, so 0.1 prints as "0.1"). Fits QN_FLOAT_REPR_BUF; returns the length.
size_t qn_float_word_repr(qn_float_t f, char *buf, size_t buf_size);
