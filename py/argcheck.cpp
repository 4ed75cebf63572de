// Argument helpers shared by the data modules. Relies on py/map.h and the raise helpers.
#include "py/argcheck.h"
#include "py/map.h"
#include "py/runtime.h"

void qn_kw_check(const qn_map_t *kw_args, const uint16_t *allowed, size_t n_allowed) {
    for (size_t i = 0; i < kw_args->alloc; i++) {
        if (!qn_map_slot_is_filled(kw_args, i)) {
            continue;
        }
        qn_obj_t key = kw_args->table[i].key;
        bool known = false;
        for (size_t j = 0; j < n_allowed; j++) {
            known = known || key == QN_OBJ_NEW_QSTR(allowed[j]);
        }
        if (!known) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"),
                              qn_obj_is_qstr(key) ? QN_OBJ_QSTR_VALUE(key) : (qstr)QN_QSTR_);
        }
    }
}

qn_obj_t qn_kw_arg(size_t n_args, const qn_obj_t *args, size_t i, qn_map_t *kw_args, qstr name) {
    if (i < n_args) {
        return args[i];
    }
    qn_map_elem_t *elem = qn_map_lookup(kw_args, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
    return elem == nullptr ? QN_OBJ_NULL : elem->value;
}

const byte *qn_bytes_like_arg(qn_obj_t o, size_t *len) {
    if (qn_obj_is_str(o)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("a bytes-like object is required, not '%s'"),
                          qn_obj_get_type_str(o));
    }
    qn_buffer_info_t info;
    qn_get_buffer_raise(o, &info, QN_BUF_READ);
    *len = info.len;
    return (const byte *)info.buf;
}
