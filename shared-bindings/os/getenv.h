// os.getenv(key, default=None): the text of a key in /settings.toml. Relies on the settings reader.
#pragma once
#include "py/obj.h"

// The value's text as a str (a quoted string decoded, a bare value as written), or default_val when the
// file, the key or a well-formed value is missing. Prints nothing.
qn_obj_t common_hal_os_getenv(const char *key, size_t key_len, qn_obj_t default_val);

// For the os module's table: {QN_ROM_QSTR(QN_QSTR_getenv), QN_ROM_PTR(&os_getenv_obj)}.
QN_DECLARE_CONST_FUN_OBJ_KW(os_getenv_obj);
