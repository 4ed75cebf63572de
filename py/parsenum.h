// Number conversion shared by literals and by int(), float() and complex(): integers in bases 2-36, floats,
// imaginary and complex text. Relies on py/obj.h; with a lexer, errors become SyntaxErrors at its token.
#pragma once
#include "py/lexer.h"
#include "py/obj.h"

// An integer in base (0: by prefix, else 2-36). Leading and trailing white space and one sign are allowed.
// Raises ValueError "invalid syntax for integer with base %d"; with lex a SyntaxError at its current token.
qn_obj_t qn_parse_num_integer(const char *str, size_t len, qn_int_t base, qn_lexer_t *lex);

// A float (or with allow_imag an imaginary number, with force_complex always a complex number, also from
// text such as "1+2j"). Raises ValueError "invalid syntax for number"; with lex a SyntaxError.
qn_obj_t qn_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, qn_lexer_t *lex);

// The length of a base prefix 0x/0o/0b at str (0 when there is none), updating *base: a prefix is taken
// when *base is 0 or the prefix's own base; base 0 becomes 10, or 1 (only zero digits) after a lone 0.
size_t qn_parse_num_base(const char *str, size_t len, qn_int_t *base);

// mantissa * 10**exp10 rounded to the nearest single-precision value: inf beyond the largest float,
// subnormals and 0 below the smallest normal one.
qn_float_t qn_parse_num_scale_decimal(uint32_t mantissa, qn_int_t exp10);

// The digits of a decimal at *pp before top (digits, one '.', an exponent, '_' skipped), as the float
// conversion reads them; false when there is no digit or the exponent is empty. *pp is left where the
// number ends. Raises nothing, so it serves code that runs without an interpreter.
bool qn_parse_num_decimal_digits(const char **pp, const char *top, qn_float_t *out);

// Stand-ins for number types that are not built yet; each type's own module replaces its function.
// The integer of the digits at *str (base 2-36, len bytes at most); *str is left where the digits end.
#include "py/objint.h"  // qn_obj_new_int_from_str_len: literals too long for a small int
qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag);
