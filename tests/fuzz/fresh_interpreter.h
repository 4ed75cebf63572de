// A fresh interpreter for each input of a fuzzer or corpus driver, over the program's own static memory,
// with the recursion guard measuring from the top of the process's stack.
#pragma once
#include <stddef.h>
#include "py/interpreter.h"

extern "C" void *__libc_stack_end;

static inline void start_fresh_interpreter(qn_interp_parts_t parts, void *heap, size_t heap_size,
                                           void *pystack = nullptr, size_t pystack_size = 0,
                                           size_t stack_limit = KORVY_STACK_SIZE) {
    qn_interp_config_t config = {.parts = parts, .clear_state = true,
                                 .stack_top = __libc_stack_end, .stack_limit = stack_limit,
                                 .heap = heap, .heap_size = heap_size,
                                 .pystack = pystack, .pystack_size = pystack_size};
    qn_interp_start(&config);
}
