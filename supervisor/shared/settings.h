// Typed lookups of one key at a time in /settings.toml (KEY = value lines, basic strings with escapes,
// bare values), with the keys the system reads and the checks its callers apply. Relies on py/vstr.h.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "py/obj.h"
#include "py/vstr.h"

typedef enum {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,       // no internal filesystem, or the file cannot be opened
    SETTINGS_ERR_UNICODE = 2,    // a \u or \U escape at or beyond U+110000
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND = 4,  // no such key before the end or the first [table]
    SETTINGS_ERR_BAD_VALUE = 5,  // empty, unterminated, malformed or of the wrong kind
} settings_err_t;

// Keys the system reads, with the buffer sizes (limit + 1 for the terminator) of its string keys.
#define SETTINGS_KEY_PYSTACK_SIZE "KORVY_PYSTACK_SIZE"
#define SETTINGS_KEY_HEAP_START_SIZE "KORVY_HEAP_START_SIZE"
#define SETTINGS_KEY_SAFE_MODE_DELAY "KORVY_SAFE_MODE_DELAY"
#define SETTINGS_KEY_TERMINAL_FONT "KORVY_TERMINAL_FONT"
#define SETTINGS_KEY_TERMINAL_SCALE "KORVY_TERMINAL_SCALE"
#define SETTINGS_KEY_WIFI_SSID "KORVY_WIFI_SSID"
#define SETTINGS_KEY_WIFI_PASSWORD "KORVY_WIFI_PASSWORD"
#define SETTINGS_KEY_WEB_API_PASSWORD "KORVY_WEB_API_PASSWORD"
#define SETTINGS_KEY_WEB_API_PORT "KORVY_WEB_API_PORT"
#define SETTINGS_KEY_WIFI_HOSTNAME "KORVY_WIFI_HOSTNAME"
#define SETTINGS_TERMINAL_FONT_BUF_SIZE (128)
#define SETTINGS_WIFI_SSID_BUF_SIZE (33)
#define SETTINGS_WIFI_PASSWORD_BUF_SIZE (64)
#define SETTINGS_WEB_API_PASSWORD_BUF_SIZE (63)
#define SETTINGS_WIFI_HOSTNAME_BUF_SIZE (63)

// The value's text appended to vstr (escapes decoded; comment and trailing blanks of a bare value
// dropped); *quoted tells whether it was a quoted string. A growable vstr may raise MemoryError, and
// the file is closed first.
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);

// The text with its terminator in buf of len bytes; SETTINGS_ERR_LENGTH when text and terminator do not
// fit, SETTINGS_ERR_BAD_VALUE for a text with a NUL (from \u0000). On any failure buf is untouched.
settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted);

// Typed getters for the supervisor: no heap, stack buffers only. On any result but SETTINGS_OK the output
// is untouched, so callers store their default first. Malformed values are reported on the console.
settings_err_t settings_get_str(const char *key, char *buf, size_t len);  // quoted strings only
settings_err_t settings_get_int(const char *key, qn_int_t *value);        // 32-bit signed, at most 15 bytes
settings_err_t settings_get_float(const char *key, qn_float_t *value);    // at most 47 bytes

// A str, bool, int or float object; needs an interpreter, prints nothing. A value that is not valid
// UTF-8 is SETTINGS_ERR_BAD_VALUE.
settings_err_t settings_get_obj(const char *key, qn_obj_t *obj);

// Where malformed values are reported (NULL: the console).
void settings_set_report_print(const qn_print_t *print);
// The report itself: nothing for SETTINGS_OK, SETTINGS_ERR_OPEN and SETTINGS_ERR_NOT_FOUND.
void settings_print_error(const qn_print_t *print, const char *key, settings_err_t err);

// Sizes of the interpreter's frame stack and first heap area: the setting when it is at least the smallest
// size an interpreter can start in, else the default. The run loop calls this outside safe mode only.
#define SETTINGS_PYSTACK_SIZE_MIN (1024)
#define SETTINGS_HEAP_START_SIZE_MIN (4096)
size_t settings_get_size(const char *key, size_t default_size, size_t min_size);

// The reset-during-boot window: KORVY_SAFE_MODE_DELAY seconds as milliseconds (1000 by default), with
// NaN, negative values and values beyond 2**32 - 1 ms rejected for the default.
#define SETTINGS_SAFE_MODE_DELAY_MS_DEFAULT (1000u)
uint32_t settings_delay_ms_from_seconds(qn_float_t seconds, uint32_t default_ms);
uint32_t settings_get_safe_mode_delay_ms(void);
