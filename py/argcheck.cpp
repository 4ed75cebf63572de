// Argument counts and the parsing of positional values and keywords against a table of named arguments.
// Relies on py/argcheck.h, the keyword map of py/map.h and the raise helpers.
#include <assert.h>
#include "py/argcheck.h"
#include "py/runtime.h"

void qn_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xffff;
    if (n_kw != 0 && !(sig & 1)) {
        qn_raise_TypeError(QN_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                              (int)n_args_min, (int)n_args);
        }
        return;
    }
    if (n_args < n_args_min) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function missing %d required positional arguments"),
                          (int)(n_args_min - n_args));
    }
    if (n_args > n_args_max) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function expected at most %d arguments, got %d"),
                          (int)n_args_max, (int)n_args);
    }
}

static qn_arg_val_t convert(qn_obj_t given, uint16_t flags) {
    qn_arg_val_t val;
    switch (flags & QN_ARG_KIND_MASK) {
        case QN_ARG_BOOL:
            val.u_bool = qn_obj_is_true(given);
            break;
        case QN_ARG_INT:
            val.u_int = qn_obj_get_int(given);
            break;
        default:
            assert((flags & QN_ARG_KIND_MASK) == QN_ARG_OBJ);
            val.u_obj = given;
            break;
    }
    return val;
}

// Called once some keyword went unused: names the first one that matches no argument after the
// positional ones (a keyword repeating a positional argument is one of those).
QN_NORETURN static void raise_unused_keyword(size_t n_pos, const qn_map_t *kws, size_t n_allowed,
                                             const qn_arg_t *allowed) {
    for (size_t slot = 0; slot < kws->alloc; slot++) {
        if (!qn_map_slot_is_filled(kws, slot)) {
            continue;
        }
        qn_obj_t key = kws->table[slot].key;
        bool known = false;
        for (size_t i = n_pos; i < n_allowed && !known; i++) {
            known = key == QN_OBJ_NEW_QSTR(allowed[i].qst);
        }
        if (!known) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"),
                              qn_obj_is_qstr(key) ? QN_OBJ_QSTR_VALUE(key) : (qstr)QN_QSTR_);
        }
    }
    qn_raise_TypeError(QN_ERROR_TEXT("extra keyword arguments given"));
}

void qn_arg_parse_all(size_t n_pos, const qn_obj_t *pos, qn_map_t *kws, size_t n_allowed, const qn_arg_t *allowed,
                      qn_arg_val_t *out_vals) {
    if (kws != nullptr && kws->used == 0) {
        kws = nullptr;  // the usual call without keywords looks nothing up
    }
    size_t pos_found = 0, kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        qn_obj_t given;
        if (i < n_pos) {
            if (allowed[i].flags & QN_ARG_KW_ONLY) {
                qn_raise_TypeError(QN_ERROR_TEXT("extra positional arguments given"));
            }
            given = pos[i];
            pos_found++;
        } else {
            qn_map_elem_t *kw = kws == nullptr ? nullptr
                                               : qn_map_lookup(kws, QN_OBJ_NEW_QSTR(allowed[i].qst), QN_MAP_LOOKUP);
            if (kw == nullptr) {
                if (allowed[i].flags & QN_ARG_REQUIRED) {
                    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' argument required"),
                                      (qstr)allowed[i].qst);
                }
                out_vals[i] = allowed[i].defval;
                continue;
            }
            given = kw->value;
            kws_found++;
        }
        out_vals[i] = convert(given, allowed[i].flags);
    }
    if (pos_found < n_pos) {
        qn_raise_TypeError(QN_ERROR_TEXT("extra positional arguments given"));
    }
    if (kws != nullptr && kws_found < kws->used) {
        raise_unused_keyword(n_pos, kws, n_allowed, allowed);
    }
}

void qn_arg_kw_map_init(qn_map_t *map, size_t n_kw, const qn_obj_t *pairs) {
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->used = n_kw;
    map->alloc = n_kw;
    map->deleted = 0;
    map->table = (qn_map_elem_t *)pairs;
}

void qn_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const qn_obj_t *args, size_t n_allowed,
                               const qn_arg_t *allowed, qn_arg_val_t *out_vals) {
    qn_map_t kws;
    qn_arg_kw_map_init(&kws, n_kw, args + n_pos);
    qn_arg_parse_all(n_pos, args, &kws, n_allowed, allowed, out_vals);
}

void qn_arg_error_unimpl_kw(void) {
    qn_raise_msg(&qn_type_NotImplementedError,
                 QN_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}
