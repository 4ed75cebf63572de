// Build-wide configuration of the interpreter core: machine word types and the defaults the run loop uses.
#pragma once
#include <stddef.h>
#include <stdint.h>

static_assert(sizeof(void *) == 4, "the board is 32-bit: build with -m32");

typedef int32_t qn_int_t;    // a signed machine word
typedef uint32_t qn_uint_t;  // an unsigned machine word
typedef float qn_float_t;    // floats are single precision on the board
typedef uint8_t byte;

#define QN_BYTES_PER_WORD (4)
#define QN_ALIGN_UP(x, a) (((x) + (a) - 1) & ~((a) - 1))

// The machine stack of the interpreter thread; the run loop keeps 1024 bytes in reserve.
#define KORVY_STACK_SIZE (24 * 1024)
#define KORVY_PYSTACK_SIZE_DEFAULT (2048)
#define KORVY_HEAP_START_SIZE_DEFAULT (8192)

#define QN_LIKELY(x) __builtin_expect(!!(x), 1)
#define QN_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define QN_NORETURN [[noreturn]]
