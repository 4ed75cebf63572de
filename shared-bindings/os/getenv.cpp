// The os.getenv binding: key and default, each positional or keyword; key must be a str.
// Relies on common_hal_os_getenv and the exception helpers.
#include "shared-bindings/os/getenv.h"

#include "py/map.h"
#include "py/objexcept.h"
#include "py/runtime.h"

enum { ARG_key, ARG_default, ARG_COUNT };

static qn_obj_t os_getenv(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const uint16_t names[ARG_COUNT] = {QN_QSTR_key, QN_QSTR_default};
    qn_obj_t vals[ARG_COUNT] = {QN_NULL_OBJ, qn_const_none};
    for (size_t i = 0; i < n_args; i++) {
        vals[i] = args[i];
    }
    for (size_t k = 0; kw_args != nullptr && k < kw_args->used; k++) {
        qn_obj_t name = kw_args->table[k].key;
        size_t i = n_args;
        while (i < ARG_COUNT && name != QN_OBJ_NEW_QSTR(names[i])) {
            i++;
        }
        if (i == ARG_COUNT) {
            // Also a name already given positionally: it matches no argument left to fill.
            qn_raise_TypeError_varg(QN_ERROR_TEXT("unexpected keyword argument '%q'"), qn_obj_str_get_qstr(name));
        }
        vals[i] = kw_args->table[k].value;
    }
    if (vals[ARG_key] == QN_NULL_OBJ) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("'%q' argument required"), (qstr)QN_QSTR_key);
    }
    qn_obj_t key = vals[ARG_key];
    if (!qn_obj_is_qstr(key) && !qn_obj_is_subclass_fast(qn_obj_get_type(key), &qn_type_str)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)QN_QSTR_key, (qstr)QN_QSTR_str,
                                qn_obj_get_type(key)->name);
    }
    size_t len;
    const char *data = qn_obj_str_get_data(key, &len);
    return common_hal_os_getenv(data, len, vals[ARG_default]);
}
const qn_obj_fun_builtin_var_t os_getenv_obj = {
    {&qn_type_fun_builtin_var}, QN_FUN_SIG(0, ARG_COUNT, true), {.kw = os_getenv}};
