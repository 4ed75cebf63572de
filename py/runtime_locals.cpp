// locals() inside a function: the compiler passes the names of the function's local slots (an object
// of a type no Python code can make), and the call reads the calling frame's slots into a new dict.
// Relies on py/codestate.h (frames) and py/objdict.h.
#include "py/codestate.h"
#include "py/objdict.h"
#include "py/runtime.h"

// Entry i names local slot i: its qstr, bit 31 set when the slot holds a cell; 0 for unnamed slots.
typedef struct _qn_obj_local_names_t {
    qn_obj_base_t base;
    size_t len;
    uint32_t names[];
} qn_obj_local_names_t;

#define LOCAL_NAME_IS_CELL (0x80000000u)

static void local_names_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_printf(print, "<%q>", (qstr)QN_QSTR_local_names);
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_local_names, QN_QSTR_local_names, QN_TYPE_FLAG_NONE, print, local_names_print);

qn_obj_t qn_obj_new_local_names(size_t n, const qstr *names, const bool *is_cell) {
    qn_obj_local_names_t *o = (qn_obj_local_names_t *)qn_obj_malloc_helper(sizeof(qn_obj_local_names_t) + n * sizeof(uint32_t),
                                                                          &qn_type_local_names);
    o->len = n;
    for (size_t i = 0; i < n; i++) {
        o->names[i] = names[i] | (is_cell[i] ? LOCAL_NAME_IS_CELL : 0);
    }
    return QN_OBJ_FROM_PTR(o);
}

bool qn_obj_is_local_names(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_local_names);
}

qn_obj_t qn_locals_of_frame(qn_obj_t names_in) {
    const qn_obj_local_names_t *names = (const qn_obj_local_names_t *)QN_OBJ_TO_PTR(names_in);
    qn_code_state_t *frame = qn_vm_current_frame();
    qn_obj_t dict = qn_obj_new_dict(0);
    if (frame == nullptr) {
        return dict;
    }
    size_t n = names->len < frame->n_state ? names->len : frame->n_state;
    for (size_t i = 0; i < n; i++) {
        uint32_t entry = names->names[i];
        qn_obj_t value = frame->state[frame->n_state - 1 - i];
        if ((entry & ~LOCAL_NAME_IS_CELL) == 0 || value == QN_NULL_OBJ) {
            continue;  // unnamed, or not bound yet
        }
        if (entry & LOCAL_NAME_IS_CELL) {
            if (!qn_obj_is_type(value, &qn_type_cell)) {
                continue;
            }
            value = ((qn_obj_cell_t *)QN_OBJ_TO_PTR(value))->obj;
            if (value == QN_NULL_OBJ) {
                continue;
            }
        }
        qn_obj_dict_store(dict, QN_OBJ_NEW_QSTR(entry & ~LOCAL_NAME_IS_CELL), value);
    }
    return dict;
}
