// Big integers as int objects: the object layout and the conversions that printing, formatting,
// number parsing and the builtins use. Relies on py/obj.h and py/mpz.h.
#pragma once
#include "py/mpz.h"
#include "py/obj.h"

// Only values outside the small-int range live in an int object, so every value has one form.
typedef struct _qn_obj_int_t {
    qn_obj_base_t base;
    mpz_t mpz;
} qn_obj_int_t;

qn_obj_int_t *qn_obj_int_new_mpz(void);  // holds 0 until set
qn_obj_t qn_obj_new_int_from_float(qn_float_t f);
// Digits of base from *str (up to len characters, '_' skipped) as an int; *str moves past them.
qn_obj_t qn_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);

// Decimal text of a small int (no terminator); buf holds QN_SMALL_INT_TEXT_SIZE bytes. Returns the length.
#define QN_SMALL_INT_TEXT_SIZE (12)
size_t qn_obj_small_int_to_text(qn_int_t value, char *buf);

int qn_obj_int_sign(qn_obj_t self_in);  // -1, 0 or 1, for a small int or an int object
// An argument that must be an integer: an int as it is, True and False as 1 and 0; TypeError otherwise.
qn_obj_t qn_obj_int_arg(qn_obj_t o);
qn_float_t qn_obj_int_as_float_impl(qn_obj_t self_in);
// Writes len bytes of the two's complement. With overflow_check a value that does not fit raises
// OverflowError; without, the low bytes are written.
void qn_obj_int_to_bytes(qn_obj_t self_in, size_t len, byte *buf, bool big_endian, bool is_signed, bool overflow_check);
qn_obj_t qn_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf);  // unsigned
// Text of an int in base 2..32 with prefix, digit case and grouping character (0 for none). The text
// goes to *buf when *buf_size bytes suffice, else to a new heap block that replaces *buf and
// *buf_size (the caller frees it). Returns the text; *fmt_size is its length.
char *qn_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, qn_obj_t self_in, unsigned int base,
                           const char *prefix, char base_char, char comma);
// pow(base, exp, mod) for ints.
qn_obj_t qn_obj_int_pow3(qn_obj_t base, qn_obj_t exponent, qn_obj_t modulus);

// The parts of the int type that big integers answer: print, operators on big or promoted operands
// (including the bool, float and sequence cases), and the member table.
void qn_obj_int_print_mpz(const qn_print_t *print, qn_obj_t self_in);
qn_obj_t qn_obj_int_unary_op_mpz(qn_unary_op_t op, qn_obj_t o);
qn_obj_t qn_obj_int_binary_op_mpz(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);
extern const qn_obj_dict_t qn_obj_int_locals_dict;
