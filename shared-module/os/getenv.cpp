// os.getenv's lookup: the raw text of a setting as a str, every failure giving the default.
// Relies on the settings reader and the UTF-8 check of py/stream.h.
#include "shared-bindings/os/getenv.h"

#include <string.h>

#include "py/stream.h"
#include "py/vstr.h"
#include "supervisor/shared/settings.h"

qn_obj_t common_hal_os_getenv(const char *key, size_t key_len, qn_obj_t default_val) {
    // The reader wants a terminated key; one with a NUL inside names nothing a file can hold.
    if (memchr(key, 0, key_len) != nullptr) {
        return default_val;
    }
    vstr_t key_buf, value;
    vstr_init(&key_buf, key_len + 1);
    vstr_add_strn(&key_buf, key, key_len);
    vstr_init(&value, 64);
    settings_err_t err = settings_get_raw_vstr(vstr_null_terminated_str(&key_buf), &value);
    qn_obj_t result = default_val;
    if (err == SETTINGS_OK && qn_utf8_is_valid((const byte *)value.buf, value.len)) {
        result = qn_obj_new_str(value.buf, value.len);
    }
    vstr_clear(&value);
    vstr_clear(&key_buf);
    return result;
}
