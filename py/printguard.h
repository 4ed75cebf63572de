// Printing containers that may hold themselves: each container being printed is recorded, so that one met
// again inside itself prints as "..." instead of recursing without end.
#pragma once
#include "py/nlr.h"
#include "py/obj.h"

// Lives on the printer's stack frame, linked into the unwind-callback chain so that an exception leaving
// the printer drops it with the frame.
typedef struct _qn_print_guard_t {
    nlr_jump_callback_node_t callback;
    qn_obj_t obj;
} qn_print_guard_t;

// False when `o` is already being printed further out: the caller prints its placeholder instead.
// Otherwise `o` stays recorded until qn_print_guard_leave, or until an exception leaves the printer.
bool qn_print_guard_enter(qn_print_guard_t *guard, qn_obj_t o);
void qn_print_guard_leave(void);
