// Print targets and formatted printing: qn_print_t is a data pointer and a write function.
#pragma once
#include <stdarg.h>
#include "py/qnconfig.h"

typedef void (*qn_print_strn_t)(void *data, const char *str, size_t len);

typedef struct _qn_print_t {
    void *data;
    qn_print_strn_t print_strn;
} qn_print_t;

// The interpreter's standard output (console fan-out) and a target that drops everything.
extern const qn_print_t qn_plat_print;
extern const qn_print_t qn_null_print;

int qn_print_str(const qn_print_t *print, const char *str);
int qn_print_strn(const qn_print_t *print, const char *str, size_t len, int flags, char fill, int width);

// Flags, width, precision and the conversions % d u x X p P e f g E F G b c s q S; returns bytes written.
int qn_printf(const qn_print_t *print, const char *fmt, ...);
int qn_vprintf(const qn_print_t *print, const char *fmt, va_list args);
