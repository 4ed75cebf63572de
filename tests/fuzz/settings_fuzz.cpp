// libFuzzer target for the settings reader: arbitrary bytes as /settings.toml through every getter, checking
// guarded buffers, untouched failures, agreeing getters and closed lookups. Relies on the firmware library.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "tests/fuzz/fresh_interpreter.h"
#include "py/nlr.h"
#include "py/qnstate.h"
#include "py/stream.h"
#include "shared-bindings/os/getenv.h"
#include "support/settings_text.h"

alignas(16) static byte heap[64 * 1024];

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

static void drop_strn(void *, const char *, size_t) {}
static const qn_print_t drop_print = {nullptr, drop_strn};

static const char *const keys[] = {"A", "KORVY_WIFI_SSID", "KORVY_HEAP_START_SIZE", "KORVY_SAFE_MODE_DELAY", "AB"};

#define GUARD (16)
static const size_t small_lens[] = {0, 1, 8, 33};

// A fixed-buffer lookup of len bytes inside guard bytes: nothing outside the len bytes changes, and on
// failure nothing at all; on success the text is terminated within len.
static settings_err_t guarded_lookup(const char *key, size_t len, bool str_getter, size_t *text_len) {
    static char area[GUARD + 300 + GUARD];
    memset(area, 0xA5, sizeof area);
    char *buf = area + GUARD;
    settings_err_t err = str_getter ? settings_get_str(key, buf, len) : settings_get_buf_terminated(key, buf, len, nullptr);
    for (size_t i = 0; i < sizeof area; i++) {
        bool inside = i >= GUARD && i < GUARD + len;
        check(((byte)area[i] == 0xA5) || (inside && err == SETTINGS_OK));
    }
    if (err == SETTINGS_OK) {
        check(memchr(buf, 0, len) != nullptr);
        *text_len = strlen(buf);
    }
    return err;
}

static void probe_key(const char *key) {
    // The text's room decides LENGTH exactly: enough room succeeds, one byte less does not.
    size_t n = 0;
    settings_err_t big = guarded_lookup(key, 300, false, &n);
    if (big == SETTINGS_OK) {
        vstr_t vstr;
        char vbuf[300];
        vstr_init_fixed_buf(&vstr, sizeof vbuf, vbuf);
        check(settings_get_raw_vstr(key, &vstr) == SETTINGS_OK);
        size_t full = vstr.len;
        check(n == full);  // a value with a NUL inside is no terminated text
        size_t m;
        check(guarded_lookup(key, full + 1, false, &m) == SETTINGS_OK && m == n);
        check(guarded_lookup(key, full, false, &m) == SETTINGS_ERR_LENGTH);
    } else if (big != SETTINGS_ERR_LENGTH) {
        for (size_t len : small_lens) {
            size_t m;
            check(guarded_lookup(key, len, false, &m) == big);
        }
    }
    size_t m;
    for (size_t len : small_lens) {
        guarded_lookup(key, len, true, &m);
    }
    qn_int_t i = 12345;
    if (settings_get_int(key, &i) != SETTINGS_OK) {
        check(i == 12345);
    }
    qn_float_t f = 2.5f;
    if (settings_get_float(key, &f) != SETTINGS_OK) {
        check(f == 2.5f);
    }
    size_t size = settings_get_size(key, 8192, 4096);
    check(size == 8192 || (size >= 4096 && size <= INT32_MAX));
    settings_get_safe_mode_delay_ms();

    // Python's lookups: a str is valid UTF-8; the default comes back on any failure.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t v = common_hal_os_getenv(key, strlen(key), qn_const_none);
        if (v != qn_const_none) {
            size_t len;
            const char *d = qn_obj_str_get_data(v, &len);
            check(qn_utf8_is_valid((const byte *)d, len));
        }
        qn_obj_t obj = QN_NULL_OBJ;
        settings_err_t err = settings_get_obj(key, &obj);
        check((err == SETTINGS_OK) == (obj != QN_NULL_OBJ));
        nlr_pop();
    }
    check(SettingsText::opens == SettingsText::closes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    start_fresh_interpreter(QN_INTERP_QSTR, heap, sizeof(heap));
    settings_set_report_print(&drop_print);
    // An exact copy, so that a read past the end is an AddressSanitizer report.
    char *text = (char *)malloc(size ? size : 1);
    memcpy(text, data, size);
    SettingsText::use(text, size);
    SettingsText::opens = SettingsText::closes = 0;
    for (const char *key : keys) {
        probe_key(key);
    }
    // The same text failing to read part way.
    SettingsText::fail_at = size / 2;
    for (const char *key : keys) {
        probe_key(key);
    }
    free(text);
    qn_interp_stop();
    return 0;
}
