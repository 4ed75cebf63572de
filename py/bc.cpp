// Reading and writing the bytecode format: var-ints, prelude, line table and the opcode-format lookup.
// Relies on py/bc.h and py/bc0.h only; nothing here allocates.
#include "py/bc.h"

// Counts the 7-bit groups in val. Starting at 1 gives zero its one byte, matching what
// qn_encode_uint writes: 127 takes 1 byte, 128 takes 2.
size_t qn_encode_uint_len(qn_uint_t val) {
    size_t n = 1;
    while (val >>= 7) {
        ++n;
    }
    return n;
}

// Groups come out lowest first, so they fill buf from the end backwards; the length is then known
// and the allocator is asked once. For 300 the groups are 2 and 0x2c, written as 0x82 0x2c.
void qn_encode_uint(void *env, qn_encode_uint_allocator_t allocator, qn_uint_t val) {
    byte buf[QN_ENCODE_UINT_MAX_BYTES];
    byte *p = buf + sizeof(buf);
    // Testing after the store makes zero still produce one byte.
    do {
        *--p = val & 0x7f;
        val >>= 7;
    } while (val != 0);
    size_t n = buf + sizeof(buf) - p;
    byte *c = allocator(env, n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = p[i] | (i + 1 < n ? 0x80 : 0);
    }
}

// Works like qn_encode_uint, but may add a leading group so that the decoder sees the right sign.
// 64 is the group 0x40, which alone would read as negative, so it becomes 0x80 0x40; -65 becomes
// 0xff 0x3f, while -1 fits in 0x7f.
void qn_encode_sint(void *env, qn_encode_uint_allocator_t allocator, qn_int_t val) {
    byte buf[QN_ENCODE_UINT_MAX_BYTES + 1];
    byte *p = buf + sizeof(buf);
    bool neg = val < 0;
    do {
        *--p = val & 0x7f;
        val >>= 7;  // arithmetic: ends at 0 or -1
    } while (val != 0 && val != -1);
    // The first byte's bit 6 must show the sign.
    if (neg && !(*p & 0x40)) {
        *--p = 0x7f;
    } else if (!neg && (*p & 0x40)) {
        *--p = 0;
    }
    size_t n = buf + sizeof(buf) - p;
    byte *c = allocator(env, n);
    for (size_t i = 0; i < n; ++i) {
        c[i] = p[i] | (i + 1 < n ? 0x80 : 0);
    }
}

// Moves *ptr past the last byte read. It stops only at a byte with bit 7 clear, so *ptr must point
// at a complete var-int.
qn_uint_t qn_decode_uint(const byte **ptr) {
    qn_uint_t val = 0;
    byte b;
    do {
        b = *(*ptr)++;
        val = (val << 7) | (b & 0x7f);
    } while (b & 0x80);
    return val;
}

// Advances only its own copy of the pointer, so the caller's position stays put.
qn_uint_t qn_decode_uint_value(const byte *ptr) {
    return qn_decode_uint(&ptr);
}

// Looks only at the continuation bits, so it passes over signed and unsigned var-ints alike.
const byte *qn_decode_uint_skip(const byte *ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

qn_int_t qn_decode_sint(const byte **ptr) {
    const byte *ip = *ptr;
    // Starting from all ones extends the sign: 0x7f decodes to -1. The first byte is only peeked
    // at here; the loop reads it again for its value bits.
    qn_uint_t val = (*ip & 0x40) ? (qn_uint_t)-1 : 0;
    byte b;
    do {
        b = *ip++;
        val = (val << 7) | (b & 0x7f);
    } while (b & 0x80);
    *ptr = ip;
    return (qn_int_t)val;
}

// Interleaves the low bits of all fields, lowest first, so small functions need one byte. With
// n_state 20, one positional argument and the rest zero, S is 19 and the bytes are 0x99 0x10.
void qn_bytecode_encode_signature(void *env, qn_encode_uint_allocator_t allocator, const qn_bytecode_signature_t *sig) {
    // Stored less one, so n_state must be at least 1; zero would wrap around.
    size_t S = sig->n_state - 1;
    size_t E = sig->n_exc_stack;
    size_t F = sig->scope_flags & QN_SCOPE_FLAG_SIG_MASK;
    size_t A = sig->n_pos_args;
    size_t K = sig->n_kwonly_args;
    size_t D = sig->n_def_pos_args;
    byte *prev = allocator(env, 1);
    *prev = (byte)(((S & 0xf) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    // F, K and D have no bits in the first byte, so a nonzero value in one of them forces a
    // second. The continuation bit is set before the next allocator call, so the older pointer is
    // not used after it.
    while (S | E | F | A | K | D) {
        *prev |= 0x80;
        prev = allocator(env, 1);
        *prev = (byte)(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
}

// Bits placed beyond the word (long runs of continuation bytes in malformed data) are dropped.
static inline size_t bits_at(size_t bits, unsigned shift) {
    return shift < 8 * sizeof(size_t) ? bits << shift : 0;
}

void qn_bytecode_decode_signature(const byte **ip, qn_bytecode_signature_t *sig) {
    const byte *p = *ip;
    byte z = *p++;
    if (!(z & 0x80)) {
        // One byte, the common case of a small function: every call decodes this.
        *sig = {((size_t)(z >> 3) & 0xf) + 1, (size_t)(z >> 2) & 1, 0, (size_t)z & 3, 0, 0};
        *ip = p;
        return;
    }
    size_t S = (z >> 3) & 0xf;
    size_t E = (z >> 2) & 1;
    size_t F = 0;
    size_t A = z & 3;
    size_t K = 0;
    size_t D = 0;
    // n counts the extra bytes. The shifts start above the bits the first byte supplied: 4 for S,
    // 2 for A, 1 for E. For 0x99 0x10, S is 3 | 1 << 4 = 19, giving n_state 20.
    for (unsigned n = 0; z & 0x80; ++n) {
        z = *p++;
        F |= bits_at((z >> 6) & 1, n);
        S |= bits_at((z >> 4) & 3, 4 + 2 * n);
        K |= bits_at((z >> 3) & 1, n);
        A |= bits_at((z >> 2) & 1, 2 + n);
        E |= bits_at((z >> 1) & 1, 1 + n);
        D |= bits_at(z & 1, n);
    }
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = F;
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
    *ip = p;
}

size_t qn_bytecode_scope_flags(const byte *fun_data) {
    qn_bytecode_signature_t sig;
    qn_bytecode_decode_signature(&fun_data, &sig);
    return sig.scope_flags;
}

// Each byte takes six bits of n_info and one of n_cell, lowest bits first, unlike the var-ints.
// Sizes 70 and 1 give 0x8d 0x02.
void qn_bytecode_encode_size(void *env, qn_encode_uint_allocator_t allocator, size_t n_info, size_t n_cell) {
    for (;;) {
        byte z = (byte)(((n_info & 0x3f) << 1) | (n_cell & 1));
        n_info >>= 6;
        n_cell >>= 1;
        if (n_info | n_cell) {
            z |= 0x80;
        }
        *allocator(env, 1) = z;
        if (!(z & 0x80)) {
            return;
        }
    }
}

void qn_bytecode_decode_size(const byte **ip, size_t *n_info, size_t *n_cell) {
    const byte *p = *ip;
    if (!(*p & 0x80)) {
        *n_info = (*p >> 1) & 0x3f;  // one byte: decoded at every call of a small function
        *n_cell = *p & 1;
        *ip = p + 1;
        return;
    }
    size_t I = 0;
    size_t C = 0;
    byte z;
    unsigned n = 0;
    do {
        z = *p++;
        I |= bits_at((z >> 1) & 0x3f, 6 * n);
        C |= bits_at(z & 1, n);
        ++n;
    } while (z & 0x80);
    *n_info = I;
    *n_cell = C;
    *ip = p;
}

// The sections have to be walked in stored order, because the argument names have no stored length
// and the line table starts where they end.
void qn_bytecode_prelude_decode(const byte *fun_data, qn_bytecode_prelude_t *prelude) {
    const byte *ip = fun_data;
    qn_bytecode_decode_signature(&ip, &prelude->sig);
    size_t n_info;
    qn_bytecode_decode_size(&ip, &n_info, &prelude->n_cell);
    // n_info counts from here, so it covers the block name and argument names as well as the line
    // table.
    const byte *info_start = ip;
    prelude->qstr_block_name_idx = qn_decode_uint(&ip);
    prelude->arg_names = ip;
    // Positional names and keyword-only names form a single run, one var-int each.
    for (size_t i = prelude->sig.n_pos_args + prelude->sig.n_kwonly_args; i > 0; --i) {
        ip = qn_decode_uint_skip(ip);
    }
    prelude->line_info = ip;
    prelude->line_info_top = info_start + n_info;
    // The cell list takes one byte per cell.
    prelude->opcodes = prelude->line_info_top + prelude->n_cell;
}

// Bit 7 picks the entry size. 0x45 means 5 bytes and 2 lines; 0xa3 0x05 means 3 bytes and 2 << 8 |
// 5 = 517 lines.
const byte *qn_bytecode_line_entry(const byte *ip, size_t *bytes, size_t *lines) {
    byte z = *ip++;
    if (z & 0x80) {
        *bytes = z & 0xf;
        *lines = ((size_t)(z >> 4) & 7) << 8 | *ip++;
    } else {
        *bytes = z & 0x1f;
        *lines = (z >> 5) & 3;
    }
    return ip;
}

size_t qn_bytecode_get_source_line(const byte *line_info, const byte *line_info_top, size_t bc_offset) {
    size_t line = 1;
    while (line_info < line_info_top) {
        size_t b;
        size_t l;
        line_info = qn_bytecode_line_entry(line_info, &b, &l);
        if (b > bc_offset) {
            break;
        }
        bc_offset -= b;
        line += l;
    }
    return line;
}

unsigned qn_opcode_format(const byte *ip, size_t *opcode_size) {
    const byte *start = ip;
    byte op = *ip++;
    unsigned f = qn_bc_format_table.f[op];
    unsigned fmt = f & 7;
    switch (fmt) {
        case QN_BC_FORMAT_QSTR:
        case QN_BC_FORMAT_VAR_UINT:
            ip = qn_decode_uint_skip(ip);
            break;
        case QN_BC_FORMAT_OFFSET:
            // Bit 7 of the label's first byte tells whether a second one follows.
            ip += (*ip & 0x80) ? 2 : 1;
            break;
        default:
            break;
    }
    // The extra byte sits after the operand, so it can be counted only once the operand's length
    // is known.
    if (f & QN_BC_FORMAT_EXTRA_BYTE) {
        ++ip;
    }
    *opcode_size = ip - start;
    return fmt;
}
