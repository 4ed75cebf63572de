// Reading and writing the bytecode format: variable-length integers, the function-data prelude
// (signature, size header, source information, cells) and the line-number table. Relies on py/bc0.h.
#pragma once
#include "py/bc0.h"
#include "py/qnconfig.h"

// Scope flags that the signature carries (bits 0-4 of a scope's flags).
#define QN_SCOPE_FLAG_GENERATOR (0x01)
#define QN_SCOPE_FLAG_VARKEYWORDS (0x02)
#define QN_SCOPE_FLAG_VARARGS (0x04)
#define QN_SCOPE_FLAG_DEFKWARGS (0x08)
#define QN_SCOPE_FLAG_ASYNC (0x10)
#define QN_SCOPE_FLAG_SIG_MASK (0x1f)

// Longest var-int of a 32-bit value (5 groups of 7 bits), and of a signed one with its sign byte.
#define QN_ENCODE_UINT_MAX_BYTES (5)

// Unsigned var-int: 7 bits per byte, most significant group first, bit 7 set on all bytes but the last.
// The allocator hands out room for n bytes (it may be a dummy area that is never read).
typedef byte *(*qn_encode_uint_allocator_t)(void *env, size_t n);
void qn_encode_uint(void *env, qn_encode_uint_allocator_t allocator, qn_uint_t val);
// Signed var-int: the same layout for the two's-complement value; bit 6 of the first byte is the sign.
void qn_encode_sint(void *env, qn_encode_uint_allocator_t allocator, qn_int_t val);
size_t qn_encode_uint_len(qn_uint_t val);

qn_uint_t qn_decode_uint(const byte **ptr);
qn_uint_t qn_decode_uint_value(const byte *ptr);
const byte *qn_decode_uint_skip(const byte *ptr);
qn_int_t qn_decode_sint(const byte **ptr);

// The signature: frame and argument counts of a function.
typedef struct _qn_bytecode_signature_t {
    size_t n_state;  // locals plus the maximum value-stack depth
    size_t n_exc_stack;
    size_t scope_flags;
    size_t n_pos_args;  // including the free variables, which lead the positional slots
    size_t n_kwonly_args;
    size_t n_def_pos_args;
} qn_bytecode_signature_t;

// Writes the signature through the allocator (which is asked for one byte at a time).
void qn_bytecode_encode_signature(void *env, qn_encode_uint_allocator_t allocator, const qn_bytecode_signature_t *sig);
void qn_bytecode_decode_signature(const byte **ip, qn_bytecode_signature_t *sig);
// Only the scope flags (what the loader of compiled files needs), from the start of the function data.
size_t qn_bytecode_scope_flags(const byte *fun_data);

// The size header: lengths of the source-information section and of the cell list.
void qn_bytecode_encode_size(void *env, qn_encode_uint_allocator_t allocator, size_t n_info, size_t n_cell);
void qn_bytecode_decode_size(const byte **ip, size_t *n_info, size_t *n_cell);

// Everything the prelude tells about a function, with pointers into its function data.
typedef struct _qn_bytecode_prelude_t {
    qn_bytecode_signature_t sig;
    size_t qstr_block_name_idx;  // index of the simple name in the module's string table
    const byte *arg_names;       // one var-int name index per positional and keyword-only parameter
    const byte *line_info;       // the line-number table ...
    const byte *line_info_top;   // ... up to here, where the cell list starts
    size_t n_cell;
    const byte *opcodes;  // the first instruction
} qn_bytecode_prelude_t;
void qn_bytecode_prelude_decode(const byte *fun_data, qn_bytecode_prelude_t *prelude);

// Line-number table entries. One byte 0LLBBBBB (b up to 31, l up to 3) or two bytes 1LLLBBBB LLLLLLLL
// (b up to 15, l up to 2047), each advancing the bytecode offset by b and the line by l.
#define QN_LINE_TABLE_1_MAX_BYTES (31)
#define QN_LINE_TABLE_1_MAX_LINES (3)
#define QN_LINE_TABLE_2_MAX_BYTES (15)
#define QN_LINE_TABLE_2_MAX_LINES (2047)

// Decodes one entry; returns the position after it.
const byte *qn_bytecode_line_entry(const byte *ip, size_t *bytes, size_t *lines);
// The source line of the instruction at bc_offset (offset from the first instruction); 1 for an empty table.
size_t qn_bytecode_get_source_line(const byte *line_info, const byte *line_info_top, size_t bc_offset);
