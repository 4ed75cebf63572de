// The os.getenv binding: key and default, each positional or keyword; key must be a str.
// Relies on common_hal_os_getenv and the exception helpers.
#include "shared-bindings/os/getenv.h"

#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// Parses the arguments of os.getenv, insists on a string key and passes the key's bytes and the
// default to the settings lookup. These enumerators index both the allowed table and the parsed
// values, so all three must keep the same order.
enum { ARG_key, ARG_default, ARG_COUNT };

static qn_obj_t os_getenv(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const qn_arg_t allowed[ARG_COUNT] = {
        {QN_QSTR_key, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_default, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[ARG_COUNT];
    qn_arg_parse_all(n_args, args, kw_args, ARG_COUNT, allowed, vals);
    qn_obj_t key = vals[ARG_key].u_obj;
    // Interned strings are accepted by the first test; the second admits other str objects and
    // subclasses of str.
    if (!qn_obj_is_qstr(key) && !qn_obj_is_subclass_fast(qn_obj_get_type(key), &qn_type_str)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)QN_QSTR_key, (qstr)QN_QSTR_str,
                                qn_obj_get_type(key)->name);
    }
    size_t len;
    const char *data = qn_obj_str_get_data(key, &len);
    return common_hal_os_getenv(data, len, vals[ARG_default].u_obj);
}
// The minimum positional count is 0 although key is required, because key may arrive as a keyword;
// the parser enforces its presence.
const qn_obj_fun_builtin_var_t os_getenv_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(0, ARG_COUNT, true), {.kw = os_getenv}};
