// sys.stdin, sys.stdout and sys.stderr: the console as three text streams (descriptors 0, 1 and 2).
// Relies on the stream protocol and the console primitives.
#pragma once
#include "py/obj.h"

typedef struct _qn_obj_sys_stdio_t {
    qn_obj_base_t base;
    int fd;
} qn_obj_sys_stdio_t;

extern const qn_obj_sys_stdio_t qn_sys_stdin_obj;
extern const qn_obj_sys_stdio_t qn_sys_stdout_obj;
extern const qn_obj_sys_stdio_t qn_sys_stderr_obj;
