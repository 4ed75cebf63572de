// The compiled-bytecode file format (.qnb) shared by the firmware's loader and the qnb-cross writer:
// header bytes, constant kinds and the raw-code word. Relies on nothing.
#pragma once

#define QNB_MAGIC ('K')
#define QNB_FOREIGN_MAGIC ('Q')  // the other interpreter family's compiled files
#define QNB_VERSION (6)
#define QNB_SUB_VERSION (3)
// Header byte 2: bits 0-1 the sub-version, (byte >> 2) & 0x2f the machine-code architecture (0: none),
// bit 6 reserved (must be 0).
#define QNB_FEATURE_SUB_VERSION(b) ((b) & 3)
#define QNB_FEATURE_ARCH(b) (((b) >> 2) & 0x2f)
#define QNB_FEATURE_RESERVED (0x40)
#define QNB_FEATURE_BYTE (QNB_SUB_VERSION)  // what this firmware writes: bytecode only, sub-version 3
#define QNB_SMALL_INT_BITS_MAX (31)

// Interned-string entries: odd v is static-pool number v >> 1, even v the length of a literal string.
#define QNB_QSTR_IS_STATIC(v) ((v) & 1)

// Constant kinds.
enum {
    QNB_CONST_NONE = 1,
    QNB_CONST_FALSE = 2,
    QNB_CONST_TRUE = 3,
    QNB_CONST_ELLIPSIS = 4,
    QNB_CONST_STR = 5,
    QNB_CONST_BYTES = 6,
    QNB_CONST_INT = 7,
    QNB_CONST_FLOAT = 8,
    QNB_CONST_COMPLEX = 9,
    QNB_CONST_TUPLE = 10,
};

// Raw-code word: bits 0-1 the code kind (0: bytecode), bit 2 set when children follow, the rest the
// length of the function data.
#define QNB_RAW_CODE_KIND_MASK (3)
#define QNB_RAW_CODE_HAS_CHILDREN (4)
#define QNB_RAW_CODE_LEN_SHIFT (3)

// Nesting a file may use: constant tuples inside tuples, functions inside functions. Deeper files are
// refused rather than walked by recursion that could overrun the board's stack.
#define QNB_MAX_TUPLE_DEPTH (32)
#define QNB_MAX_CODE_DEPTH (48)
