// Formatted printing to qn_print_t targets: padding, integers, floats and the qn_printf conversions.
// Relies on py/formatfloat.h, py/qstr.h (%q), the message decoder (%S) and py/qnhal.h (console).
#include "py/qnprint.h"
#include <string.h>
#include "py/formatfloat.h"
#include "py/qnhal.h"
#include "py/qstr.h"

// qn_printf caps float precision so that every float fits its stack buffer; other callers with wider
// needs use qn_format_float directly.
#define FLOAT_PREC_MAX (64)
// Large enough for the longest fixed-point float: a sign, 39 integer digits, the point and 64
// decimals make 105 characters plus the terminator. Raising FLOAT_PREC_MAX means checking this sum
// again.
#define FLOAT_BUF_SIZE (128)

static void plat_print_strn(void *data, const char *str, size_t len) {
    qn_hal_stdout_tx_strn_cooked(str, len);
}

// Discards the text, but the printing functions compute their result from lengths, so printing to
// this target still returns the width that the text would take.
static void null_print_strn(void *data, const char *str, size_t len) {
}

const qn_print_t qn_plat_print = {nullptr, plat_print_strn};
const qn_print_t qn_null_print = {nullptr, null_print_strn};

// Both runs are 16 characters long, the chunk limit in print_fill; change them together.
static const char pad_spaces[] = "                ";
static const char pad_zeros[] = "0000000000000000";

// Emits n fill characters, in blocks for spaces and zeros and one at a time for any other
// character. Zero or negative n prints nothing.
static void print_fill(const qn_print_t *print, char fill, int n) {
    const char *run = fill == '0' ? pad_zeros : fill == ' ' ? pad_spaces : nullptr;
    while (n > 0) {
        int chunk = n < 16 ? n : 16;
        if (run) {
            print->print_strn(print->data, run, (size_t)chunk);
        } else {
            for (int i = 0; i < chunk; i++) {
                print->print_strn(print->data, &fill, 1);
            }
        }
        n -= chunk;
    }
}

int qn_print_str(const qn_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

// Pads str to width and returns the characters printed, padding included. Text longer than width
// is printed whole, never cut. Centring wins over left adjustment, and an odd space goes to the
// right: 5 characters in width 8 get 1 before and 2 after.
int qn_print_strn(const qn_print_t *print, const char *str, size_t len, int flags, char fill, int width) {
    int pad = width > 0 && (size_t)width > len ? width - (int)len : 0;
    int left = 0, right = 0;
    if (flags & PF_FLAG_CENTER_ADJUST) {
        left = pad / 2;
        right = pad - left;
    } else if (flags & PF_FLAG_LEFT_ADJUST) {
        right = pad;
    } else {
        left = pad;
    }
    print_fill(print, fill, left);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    print_fill(print, fill, right);
    return (int)len + pad;
}

// Prints prefix (sign and "0x") and body as one field: zero fill goes between them, other fill outside.
static int print_number_field(const qn_print_t *print, const char *prefix, size_t prefix_len, const char *body,
                              size_t body_len, int flags, char fill, int width) {
    // Either condition selects this path, so a caller that wants no zero filling must clear both.
    // With prefix "-", body "5", fill '0' and width 4, the sign goes out first and the body is
    // padded to the remaining 3, giving "-005".
    if (fill == '0' || (flags & PF_FLAG_PAD_AFTER_SIGN)) {
        int n = 0;
        if (prefix_len) {
            print->print_strn(print->data, prefix, prefix_len);
            n = (int)prefix_len;
        }
        // May be zero or negative when the prefix alone fills the field; qn_print_strn then adds
        // no padding.
        int rest = width - (int)prefix_len;
        return n + qn_print_strn(print, body, body_len, flags & ~PF_FLAG_PAD_AFTER_SIGN, fill, rest);
    }
    // Prefix and body are joined here so that qn_print_strn pads them as one piece and the fill
    // stays outside the sign.
    char buf[FLOAT_BUF_SIZE + 4];
    if (prefix_len + body_len > sizeof(buf)) {
        body_len = sizeof(buf) - prefix_len;
    }
    memcpy(buf, prefix, prefix_len);
    memcpy(buf + prefix_len, body, body_len);
    return qn_print_strn(print, buf, prefix_len + body_len, flags, fill, width);
}

// Takes the sign apart from the magnitude, so the full unsigned range prints and the most negative
// integer needs no special case. base_char is the letter for digit value ten, 'a' or 'A', and so
// sets the case of hex digits.
int qn_print_int(const qn_print_t *print, qn_uint_t magnitude, bool neg, int base, int base_char, int flags,
                 char fill, int width) {
    char prefix[4];
    size_t prefix_len = 0;
    if (neg) {
        prefix[prefix_len++] = '-';
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        prefix[prefix_len++] = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        prefix[prefix_len++] = ' ';
    }
    // The x stays lowercase even when base_char asks for uppercase digits, so %P prints 0xAB.
    if (base == 16 && (flags & PF_FLAG_SHOW_PREFIX)) {
        prefix[prefix_len++] = '0';
        prefix[prefix_len++] = 'x';
    }
    char digits[12];
    char *p = digits + sizeof(digits);
    // Digits come out lowest first, so the buffer is filled from its end backwards. Testing after
    // the body makes 0 print as "0" rather than as nothing.
    do {
        unsigned d = (unsigned)(magnitude % (qn_uint_t)base);
        *--p = (char)(d < 10 ? '0' + d : base_char + d - 10);
        magnitude /= (qn_uint_t)base;
    } while (magnitude);
    return print_number_field(print, prefix, prefix_len, p, (size_t)(digits + sizeof(digits) - p), flags, fill,
                              width);
}

int qn_print_float(const qn_print_t *print, qn_float_t f, char fmt, int flags, char fill, int width, int prec) {
    char buf[FLOAT_BUF_SIZE];
    char sign = (flags & PF_FLAG_SHOW_SIGN) ? '+' : (flags & PF_FLAG_SPACE_SIGN) ? ' ' : 0;
    // Only the upper end is capped; a negative precision, meaning none was given, goes on to the
    // formatter.
    if (prec > FLOAT_PREC_MAX) {
        prec = FLOAT_PREC_MAX;
    }
    size_t len = qn_format_float(f, buf, sizeof(buf), fmt, prec, sign);
    if (len >= sizeof(buf)) {
        len = sizeof(buf) - 1;
    }
    // Splits off the sign the formatter wrote, so that zero fill can go between it and the digits.
    size_t prefix_len = (buf[0] == '-' || buf[0] == '+' || buf[0] == ' ') ? 1 : 0;
    if (__builtin_isnan(f) || __builtin_isinf(f)) {
        fill = ' ';  // infinities and NaN are never zero-filled
        flags &= ~PF_FLAG_PAD_AFTER_SIGN;
    }
    return print_number_field(print, buf, prefix_len, buf + prefix_len, len - prefix_len, flags, fill, width);
}

// Limits a known length to the precision, counted in bytes; a negative precision means no limit.
static size_t cut(size_t len, int prec) {
    return prec >= 0 && (size_t)prec < len ? (size_t)prec : len;
}

// Each pass prints the literal text up to the next '%', then reads flags, width, precision and
// conversion in that order. For -42, "%05d" sets fill '0' and width 5 and prints "-0042". The
// result counts characters handed to the target, not any \r the console inserts.
int qn_vprintf(const qn_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *run = fmt;
        while (*fmt != '\0' && *fmt != '%') {
            fmt++;
        }
        if (fmt > run) {
            print->print_strn(print->data, run, (size_t)(fmt - run));
            chrs += (int)(fmt - run);
        }
        if (*fmt == '\0') {
            break;
        }
        fmt++;  // the '%'

        int flags = 0;
        char fill = ' ';
        for (;; fmt++) {
            if (*fmt == '-') {
                flags |= PF_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= PF_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= PF_FLAG_SPACE_SIGN;
            } else if (*fmt == '0') {
                flags |= PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        // Done after all flags are read, so "%-05d" and "%0-5d" behave alike.
        if (flags & PF_FLAG_LEFT_ADJUST) {
            fill = ' ';  // zeros after a left-justified number would change its value
            flags &= ~PF_FLAG_PAD_AFTER_SIGN;
        }
        // Width comes from digits only; a '*' here is not taken as a width argument.
        int width = 0;
        while (*fmt >= '0' && *fmt <= '9') {
            width = width * 10 + (*fmt++ - '0');
        }
        // -1 marks an absent precision. A bare '.' means 0, so "%.s" prints no text.
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                fmt++;
                prec = va_arg(args, int);
                // Differs from standard printf, where a negative '*' precision counts as not
                // given.
                if (prec < 0) {
                    prec = 0;
                }
            } else {
                prec = 0;
                while (*fmt >= '0' && *fmt <= '9') {
                    prec = prec * 10 + (*fmt++ - '0');
                }
            }
        }
        // Skipped without effect: int and long are both one word on this 32-bit build. A 64-bit
        // argument must not be passed, since only one word would be read and later arguments would
        // shift.
        while (*fmt == 'l') {
            fmt++;
        }
        char conv = *fmt;
        if (conv == '\0') {
            break;  // a lone '%' at the end prints nothing
        }
        fmt++;
        switch (conv) {
            case '%':
                print->print_strn(print->data, "%", 1);
                chrs += 1;
                break;
            case 'b': {
                bool b = va_arg(args, int) != 0;
                chrs += qn_print_strn(print, b ? "true" : "false", b ? 4 : 5, flags, fill, width);
                break;
            }
            case 'c': {
                char c = (char)va_arg(args, int);
                chrs += qn_print_strn(print, &c, 1, flags, fill, width);
                break;
            }
            case 's': {
                const char *s = va_arg(args, const char *);
                if (s == nullptr) {
                    s = "(null)";
                }
                // With a precision, strnlen stops the scan there, so s needs no terminator within
                // that many bytes.
                size_t len = prec >= 0 ? strnlen(s, (size_t)prec) : strlen(s);
                chrs += qn_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'q': {
                // The length comes with the qstr data, so embedded zero bytes are printed too.
                size_t len;
                const byte *s = qstr_data((qstr)va_arg(args, size_t), &len);
                chrs += qn_print_strn(print, (const char *)s, cut(len, prec), flags, fill, width);
                break;
            }
            case 'S': {
                qn_rom_error_text_t text = va_arg(args, qn_rom_error_text_t);
                char buf[QN_ROM_TEXT_MAX_BUF];
                size_t len = 0;
                // A null text prints as an empty field, still padded to width; buf is then never
                // read.
                if (text != nullptr) {
                    decompress(text, buf);
                    len = text->data;
                }
                chrs += qn_print_strn(print, buf, cut(len, prec), flags, fill, width);
                break;
            }
            case 'd': {
                int v = va_arg(args, int);
                // Negating in unsigned arithmetic avoids overflow for the smallest int:
                // -2147483648 gives magnitude 2147483648.
                qn_uint_t mag = v < 0 ? (qn_uint_t)0 - (qn_uint_t)v : (qn_uint_t)v;
                chrs += qn_print_int(print, mag, v < 0, 10, 'a', flags, fill, width);
                break;
            }
            case 'u':
                chrs += qn_print_int(print, va_arg(args, unsigned), false, 10, 'a', flags, fill, width);
                break;
            case 'x':
            case 'X':
                chrs += qn_print_int(print, va_arg(args, unsigned), false, 16, conv == 'x' ? 'a' : 'A', flags, fill,
                                     width);
                break;
            case 'p':
            case 'P':
                chrs += qn_print_int(print, (qn_uint_t)(uintptr_t)va_arg(args, void *), false, 16,
                                     conv == 'p' ? 'a' : 'A', flags | PF_FLAG_SHOW_PREFIX, fill, width);
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G':
                // A float passed through varargs arrives as a double; narrowing it back restores
                // the same value.
                chrs += qn_print_float(print, (qn_float_t)va_arg(args, double), conv, flags, fill, width, prec);
                break;
            // Flags, width and precision are dropped, so "%5y" prints "%y". No argument is
            // consumed, and the next conversion reads the one that follows.
            default:
                // No such conversion: show it as written rather than guess at an argument.
                print->print_strn(print->data, "%", 1);
                print->print_strn(print->data, &conv, 1);
                chrs += 2;
                break;
        }
    }
    return chrs;
}

int qn_printf(const qn_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = qn_vprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

// Expands the whole format onto the stack before formatting it. A %S inside it needs a second
// buffer of the same size in qn_vprintf, which matters on a small interpreter stack.
int qn_vcprintf(const qn_print_t *print, qn_rom_error_text_t fmt, va_list args) {
    char buf[QN_ROM_TEXT_MAX_BUF];
    decompress(fmt, buf);
    return qn_vprintf(print, buf, args);
}

int qn_cprintf(const qn_print_t *print, qn_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = qn_vcprintf(print, fmt, ap);
    va_end(ap);
    return n;
}
