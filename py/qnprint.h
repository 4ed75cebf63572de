// Print targets and formatted printing: qn_print_t is a data pointer and a write function.
// Relies on py/qnconfig.h; message handles come from py/qntext.h.
#pragma once
#include <stdarg.h>
#include "py/qnconfig.h"
#include "py/qntext.h"

typedef void (*qn_print_strn_t)(void *data, const char *str, size_t len);

typedef struct _qn_print_t {
    void *data;
    qn_print_strn_t print_strn;
} qn_print_t;

// Padding and sign flags of qn_print_strn, qn_print_int and qn_print_float.
#define PF_FLAG_LEFT_ADJUST (0x001)
#define PF_FLAG_SHOW_SIGN (0x002)       // '+' before non-negative numbers
#define PF_FLAG_SPACE_SIGN (0x004)      // ' ' before non-negative numbers
#define PF_FLAG_NO_TRAILZ (0x008)       // %g: keep no trailing zeros (the default for %g)
#define PF_FLAG_SHOW_PREFIX (0x010)     // "0x" before hex digits
#define PF_FLAG_PAD_AFTER_SIGN (0x020)  // fill goes between the sign (or prefix) and the digits
#define PF_FLAG_CENTER_ADJUST (0x040)

// The interpreter's standard output (console, newlines cooked to \r\n) and a target that drops everything.
extern const qn_print_t qn_plat_print;
extern const qn_print_t qn_null_print;

int qn_print_str(const qn_print_t *print, const char *str);
// Writes str padded with fill to at least width bytes (right-justified unless PF_FLAG_LEFT_ADJUST).
int qn_print_strn(const qn_print_t *print, const char *str, size_t len, int flags, char fill, int width);
// An unsigned magnitude with a sign taken from neg; base 10 or 16 (base_char 'a' or 'A' for the digits).
int qn_print_int(const qn_print_t *print, qn_uint_t magnitude, bool neg, int base, int base_char, int flags,
                 char fill, int width);
// A float through the float formatter: fmt one of e f g E F G, prec < 0 for the default (6).
int qn_print_float(const qn_print_t *print, qn_float_t f, char fmt, int flags, char fill, int width, int prec);

// Flags, width, precision and the conversions % d u x X p P e f g E F G b c s q S; returns bytes written.
int qn_printf(const qn_print_t *print, const char *fmt, ...);
int qn_vprintf(const qn_print_t *print, const char *fmt, va_list args);
// The same with a compressed message as the format.
int qn_cprintf(const qn_print_t *print, qn_rom_error_text_t fmt, ...);
int qn_vcprintf(const qn_print_t *print, qn_rom_error_text_t fmt, va_list args);
