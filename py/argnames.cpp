// Gathering the arguments of a keyword-taking native function by parameter name.
// Relies on py/argnames.h and the raise helpers.
#include "py/argnames.h"
#include "py/runtime.h"

// Sorts the positional and keyword arguments of a call into out, where out[i] belongs to names[i]
// and QN_OBJ_NULL marks one that was not given. Positional values go in first, so a keyword that
// meets a filled entry is a duplicate and raises TypeError, as do unknown keywords and too many
// positional arguments. With names a, b, c, the call (1, c=3) yields 1, QN_OBJ_NULL, 3. Absent
// arguments raise nothing here, so callers must check for QN_OBJ_NULL.
void qn_arg_take_named(size_t n_args, const qn_obj_t *args, const qn_map_t *kw_args, const uint16_t *names,
                       size_t n_names, size_t n_positional, qn_obj_t *out) {
    if (n_args > n_positional) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function expected at most %d arguments, got %d"),
                          (int)n_positional, (int)n_args);
    }
    for (size_t i = 0; i < n_names; i++) {
        out[i] = i < n_args ? args[i] : QN_OBJ_NULL;
    }
    for (size_t k = 0; kw_args != nullptr && k < kw_args->alloc; k++) {
        if (!qn_map_slot_is_filled(kw_args, k)) {
            continue;
        }
        qn_obj_t key = kw_args->table[k].key;
        size_t i = 0;
        while (i < n_names && key != QN_OBJ_NEW_QSTR(names[i])) {
            i++;
        }
        qstr name = qn_obj_is_qstr(key) ? QN_OBJ_QSTR_VALUE(key) : (qstr)QN_QSTR_;
        if (i == n_names) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"), name);
        }
        if (out[i] != QN_OBJ_NULL) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function got multiple values for argument '%q'"), name);
        }
        out[i] = kw_args->table[k].value;
    }
}
