// Single-precision float to text: the printf styles e f g E F G, and Python's repr (the shortest text
// that reads back as the same 32-bit float). Exact: digits come from the float's exact decimal value,
// rounded half to even. Relies on py/qnconfig.h only; never allocates.
#pragma once
#include "py/qnconfig.h"

// Writes f in style fmt with prec digits (prec < 0: 6; for g/G the significant digits, 0 counts as 1) into
// buf, NUL-terminated and never past buf_size bytes. sign is '+' or ' ' to mark non-negative numbers, or 0.
// Returns the length of the whole text; a result of buf_size or more means the text was cut.
size_t qn_format_float(qn_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);

// repr(float): "0.1", "1.5", "100.0", "1e+16", "1.5e-07", "-0.0", "inf", "nan". Fits QN_FLOAT_REPR_BUF.
size_t qn_format_float_repr(qn_float_t f, char *buf, size_t buf_size);
#define QN_FLOAT_REPR_BUF (24)
