// Opcode numbers of the bytecode and the operand-format table shared by the emitter, the interpreter,
// the loader of compiled files and the disassembler. Relies on py/qnconfig.h only.
#pragma once
#include "py/qnconfig.h"

// Operand kinds, in the order of the ranges below.
#define QN_BC_LOAD_CONST_STRING (0x10)     // qstr
#define QN_BC_LOAD_NAME (0x11)             // qstr
#define QN_BC_LOAD_GLOBAL (0x12)           // qstr
#define QN_BC_LOAD_ATTR (0x13)             // qstr
#define QN_BC_LOAD_METHOD (0x14)           // qstr
#define QN_BC_LOAD_SUPER_METHOD (0x15)     // qstr
#define QN_BC_STORE_NAME (0x16)            // qstr
#define QN_BC_STORE_GLOBAL (0x17)          // qstr
#define QN_BC_STORE_ATTR (0x18)            // qstr
#define QN_BC_DELETE_NAME (0x19)           // qstr
#define QN_BC_DELETE_GLOBAL (0x1a)         // qstr
#define QN_BC_IMPORT_NAME (0x1b)           // qstr
#define QN_BC_IMPORT_FROM (0x1c)           // qstr

#define QN_BC_MAKE_CLOSURE (0x20)          // child, then a byte n
#define QN_BC_MAKE_CLOSURE_DEFARGS (0x21)  // child, then a byte n
#define QN_BC_LOAD_CONST_SMALL_INT (0x22)  // signed var-int
#define QN_BC_LOAD_CONST_OBJ (0x23)        // obj index
#define QN_BC_LOAD_FAST_N (0x24)           // uint
#define QN_BC_LOAD_DEREF (0x25)            // uint
#define QN_BC_STORE_FAST_N (0x26)          // uint
#define QN_BC_STORE_DEREF (0x27)           // uint
#define QN_BC_DELETE_FAST (0x28)           // uint
#define QN_BC_DELETE_DEREF (0x29)          // uint
#define QN_BC_BUILD_TUPLE (0x2a)           // uint
#define QN_BC_BUILD_LIST (0x2b)            // uint
#define QN_BC_BUILD_MAP (0x2c)             // uint
#define QN_BC_BUILD_SET (0x2d)             // uint
#define QN_BC_BUILD_SLICE (0x2e)           // uint
#define QN_BC_STORE_COMP (0x2f)            // uint
#define QN_BC_UNPACK_SEQUENCE (0x30)       // uint
#define QN_BC_UNPACK_EX (0x31)             // uint
#define QN_BC_MAKE_FUNCTION (0x32)         // child
#define QN_BC_MAKE_FUNCTION_DEFARGS (0x33) // child
#define QN_BC_CALL_FUNCTION (0x34)         // uint
#define QN_BC_CALL_FUNCTION_VAR_KW (0x35)  // uint
#define QN_BC_CALL_METHOD (0x36)           // uint
#define QN_BC_CALL_METHOD_VAR_KW (0x37)    // uint

#define QN_BC_UNWIND_JUMP (0x40)           // signed label, then a byte
#define QN_BC_JUMP (0x42)                  // signed label
#define QN_BC_POP_JUMP_IF_TRUE (0x43)      // signed label
#define QN_BC_POP_JUMP_IF_FALSE (0x44)     // signed label
#define QN_BC_JUMP_IF_TRUE_OR_POP (0x45)   // unsigned label
#define QN_BC_JUMP_IF_FALSE_OR_POP (0x46)  // unsigned label
#define QN_BC_SETUP_WITH (0x47)            // unsigned label
#define QN_BC_SETUP_EXCEPT (0x48)          // unsigned label
#define QN_BC_SETUP_FINALLY (0x49)         // unsigned label
#define QN_BC_POP_EXCEPT_JUMP (0x4a)       // unsigned label
#define QN_BC_FOR_ITER (0x4b)              // unsigned label

#define QN_BC_LOAD_CONST_FALSE (0x50)
#define QN_BC_LOAD_CONST_NONE (0x51)
#define QN_BC_LOAD_CONST_TRUE (0x52)
#define QN_BC_LOAD_NULL (0x53)
#define QN_BC_LOAD_BUILD_CLASS (0x54)
#define QN_BC_LOAD_SUBSCR (0x55)
#define QN_BC_STORE_SUBSCR (0x56)
#define QN_BC_DUP_TOP (0x57)
#define QN_BC_DUP_TOP_TWO (0x58)
#define QN_BC_POP_TOP (0x59)
#define QN_BC_ROT_TWO (0x5a)
#define QN_BC_ROT_THREE (0x5b)
#define QN_BC_WITH_CLEANUP (0x5c)
#define QN_BC_END_FINALLY (0x5d)
#define QN_BC_GET_ITER (0x5e)
#define QN_BC_GET_ITER_STACK (0x5f)
#define QN_BC_STORE_MAP (0x62)
#define QN_BC_RETURN_VALUE (0x63)
#define QN_BC_RAISE_LAST (0x64)
#define QN_BC_RAISE_OBJ (0x65)
#define QN_BC_RAISE_FROM (0x66)
#define QN_BC_YIELD_VALUE (0x67)
#define QN_BC_YIELD_FROM (0x68)
#define QN_BC_IMPORT_STAR (0x69)

// One-byte forms that carry their argument in the opcode.
#define QN_BC_LOAD_CONST_SMALL_INT_MULTI (0x70)  // 64 values: opcode - 0x80 is -16 ... 47
#define QN_BC_LOAD_CONST_SMALL_INT_MULTI_NUM (64)
#define QN_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS (16)
#define QN_BC_LOAD_FAST_MULTI (0xb0)   // 16 slots
#define QN_BC_STORE_FAST_MULTI (0xc0)  // 16 slots
#define QN_BC_FAST_MULTI_NUM (16)
#define QN_BC_UNARY_OP_MULTI (0xd0)    // positive, negative, invert, not
#define QN_BC_UNARY_OP_MULTI_NUM (4)
#define QN_BC_BINARY_OP_MULTI (0xd7)   // operators 0 ... 34 (less ... power)
#define QN_BC_BINARY_OP_MULTI_NUM (35)

// Operand formats: what follows the opcode byte.
#define QN_BC_FORMAT_BYTE (0)      // nothing
#define QN_BC_FORMAT_QSTR (1)      // an unsigned var-int index into the module's string table
#define QN_BC_FORMAT_VAR_UINT (2)  // a var-int (unsigned, or signed for LOAD_CONST_SMALL_INT)
#define QN_BC_FORMAT_OFFSET (3)    // a jump label of one or two bytes
#define QN_BC_FORMAT_INVALID (4)   // not an opcode

// Label encodings (offsets count from the byte after the label).
#define QN_BC_LABEL_SIGNED_1_EXCESS (0x40)
#define QN_BC_LABEL_SIGNED_2_EXCESS (0x4000)
#define QN_BC_LABEL_2_MAX (0x7fff)
static inline constexpr bool qn_bc_label_is_signed(byte opcode) { return opcode <= QN_BC_POP_JUMP_IF_FALSE; }

// Per opcode: bits 0-2 the format, bit 3 set when one extra byte follows the operand.
#define QN_BC_FORMAT_EXTRA_BYTE (0x08)
constexpr byte qn_bc_format_of(unsigned op) {
    if (op >= 0x10 && op <= 0x1c) {
        return QN_BC_FORMAT_QSTR;
    }
    if (op == QN_BC_MAKE_CLOSURE || op == QN_BC_MAKE_CLOSURE_DEFARGS) {
        return QN_BC_FORMAT_VAR_UINT | QN_BC_FORMAT_EXTRA_BYTE;
    }
    if (op >= 0x22 && op <= 0x37) {
        return QN_BC_FORMAT_VAR_UINT;
    }
    if (op == QN_BC_UNWIND_JUMP) {
        return QN_BC_FORMAT_OFFSET | QN_BC_FORMAT_EXTRA_BYTE;
    }
    if (op >= 0x42 && op <= 0x4b) {
        return QN_BC_FORMAT_OFFSET;
    }
    if ((op >= 0x50 && op <= 0x5f) || (op >= 0x62 && op <= 0x69) || (op >= 0x70 && op <= 0xd3) ||
        (op >= 0xd7 && op <= 0xf9)) {
        return QN_BC_FORMAT_BYTE;
    }
    return QN_BC_FORMAT_INVALID;
}
struct qn_bc_format_table_t {
    byte f[256];
};
constexpr qn_bc_format_table_t qn_bc_make_format_table() {
    qn_bc_format_table_t t{};
    for (unsigned i = 0; i < 256; ++i) {
        t.f[i] = qn_bc_format_of(i);
    }
    return t;
}
inline constexpr qn_bc_format_table_t qn_bc_format_table = qn_bc_make_format_table();

// Format of the instruction at ip (QN_BC_FORMAT_*); *opcode_size is the length of the whole instruction
// (1 for a byte that is not an opcode).
unsigned qn_opcode_format(const byte *ip, size_t *opcode_size);
