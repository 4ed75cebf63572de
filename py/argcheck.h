// Argument checking for every native function: counts against a signature word, a table of named
// arguments parsed from positional values and keywords, and the validators of converted values.
#pragma once
#include "py/map.h"
#include "py/obj.h"

// The kind of an argument in the low byte of qn_arg_t.flags, then what is asked of it.
enum {
    QN_ARG_BOOL = 0x001,
    QN_ARG_INT = 0x002,
    QN_ARG_OBJ = 0x003,
    QN_ARG_KIND_MASK = 0x0ff,
    QN_ARG_REQUIRED = 0x100,
    QN_ARG_KW_ONLY = 0x200,
};

// One parsed value; the member read is the one that matches the argument's kind.
typedef union _qn_arg_val_t {
    bool u_bool;
    qn_int_t u_int;
    qn_obj_t u_obj;
    qn_obj_t u_rom_obj;  // a constant object, as a default (QN_ROM_PTR)
} qn_arg_val_t;

// One accepted argument, in declaration order. An object argument left out and not required gets
// defval; with no default that is the null word, which a binding can tell apart from None.
typedef struct _qn_arg_t {
    uint16_t qst;
    uint16_t flags;
    qn_arg_val_t defval;
} qn_arg_t;
static_assert(sizeof(qn_arg_t) == 8, "two bytes of name, two of flags and a word of default per argument");

// TypeError unless n_args and n_kw fit the signature word (QN_FUN_SIG).
void qn_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
static inline void qn_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max, bool takes_kw) {
    qn_arg_check_num_sig(n_args, n_kw, QN_FUN_SIG(n_args_min, n_args_max, takes_kw));
}

// Fills out_vals[i] for allowed[i] from pos[0..n_pos) in order, then from kws (may be null) by name;
// TypeError for a missing required argument, a keyword-only one given by position, too many positional
// values or a keyword that names no argument (or one already given by position).
void qn_arg_parse_all(size_t n_pos, const qn_obj_t *pos, qn_map_t *kws, size_t n_allowed, const qn_arg_t *allowed,
                      qn_arg_val_t *out_vals);
// The same for the constructor convention: n_kw (name, value) pairs follow the n_pos values in args.
void qn_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const qn_obj_t *args, size_t n_allowed,
                               const qn_arg_t *allowed, qn_arg_val_t *out_vals);
// A fixed, ordered map over n_kw (name, value) pairs where they lie (nothing is copied or allocated).
void qn_arg_kw_map_init(qn_map_t *map, size_t n_kw, const qn_obj_t *pairs);
QN_NORETURN void qn_arg_error_unimpl_kw(void);

// Validators: each returns its input (converted) when it passes and raises when it does not; arg_name
// names the argument in the message.
qn_int_t qn_arg_validate_int(qn_int_t i, qn_int_t required_i, qstr arg_name);
qn_int_t qn_arg_validate_int_min(qn_int_t i, qn_int_t min, qstr arg_name);
qn_int_t qn_arg_validate_int_range(qn_int_t i, qn_int_t min, qn_int_t max, qstr arg_name);
size_t qn_arg_validate_length(size_t len, size_t required, qstr arg_name);
size_t qn_arg_validate_length_min(size_t len, size_t min, qstr arg_name);
size_t qn_arg_validate_length_max(size_t len, size_t max, qstr arg_name);
size_t qn_arg_validate_length_range(size_t len, size_t min, size_t max, qstr arg_name);
qn_int_t qn_arg_validate_index_range(qn_int_t index, qn_int_t min, qn_int_t max, qstr arg_name);
// Exactly of type (a subclass is refused); never for bool, int, str, NoneType or float, whose values
// need not be heap objects: use the number validators for those.
qn_obj_t qn_arg_validate_type(qn_obj_t obj, const qn_obj_type_t *type, qstr arg_name);
qn_obj_t qn_arg_validate_type_or_none(qn_obj_t obj, const qn_obj_type_t *type, qstr arg_name);
qn_int_t qn_arg_validate_type_int(qn_obj_t obj, qstr arg_name);
qn_float_t qn_arg_validate_type_float(qn_obj_t obj, qstr arg_name);
// obj as a float (default_for_null when obj is the null word), which must not be negative.
qn_float_t qn_arg_validate_obj_float_non_negative(qn_obj_t obj, qn_float_t default_for_null, qstr arg_name);
QN_NORETURN void qn_arg_error_invalid(qstr arg_name);
// The bytes of a bytes-like object (any buffer but a str, whose bytes are text); TypeError otherwise.
const byte *qn_bytes_like_arg(qn_obj_t o, size_t *len);
