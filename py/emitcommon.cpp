// State shared by all scopes of one compilation: the module's string and constant tables (indexes are
// assigned on first use), child raw codes, and name operations dispatched by identifier kind.
// Relies on py/emit.h, py/map.h, py/objlist.h, py/objtuple.h.
#include <assert.h>
#include <string.h>
#include "py/emit.h"
#include "py/objlist.h"
#include "py/objtuple.h"

void qn_emit_common_init(qn_emit_common_t *emit, qstr source_file) {
    memset(emit, 0, sizeof(*emit));
    qn_map_init(&emit->qstr_map, 1);
    qn_obj_list_init(&emit->const_obj_list, 0);
    qn_emit_common_use_qstr(emit, source_file);
}

void qn_emit_common_start_pass(qn_emit_common_t *emit, pass_kind_t pass) {
    // The emitting pass of a scope may run several times; the child count is the same every time.
    if (pass == QN_PASS_EMIT && !(emit->pass == QN_PASS_EMIT && emit->children != nullptr)) {
        emit->children = emit->ct_cur_child == 0 ? nullptr : m_new0(qn_raw_code_t *, emit->ct_cur_child);
    } else if (pass != QN_PASS_EMIT) {
        emit->children = nullptr;
    }
    emit->pass = pass;
    emit->ct_cur_child = 0;
}

size_t qn_emit_common_use_qstr(qn_emit_common_t *emit, qstr qst) {
    qn_map_elem_t *elem = qn_map_lookup(&emit->qstr_map, QN_OBJ_NEW_QSTR(qst), QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == QN_OBJ_NULL) {
        elem->value = QN_OBJ_NEW_SMALL_INT(emit->qstr_map.used - 1);
    }
    return QN_OBJ_SMALL_INT_VALUE(elem->value);
}

qstr qn_emit_common_source_file(qn_emit_common_t *emit) {
    for (size_t i = 0; i < emit->qstr_map.alloc; ++i) {
        if (qn_map_slot_is_filled(&emit->qstr_map, i) && emit->qstr_map.table[i].value == QN_OBJ_NEW_SMALL_INT(0)) {
            return QN_OBJ_QSTR_VALUE(emit->qstr_map.table[i].key);
        }
    }
    return QN_QSTR_;
}

// Constants share a slot when they are the same object, or of one type and equal; tuples compare item
// by item under this rule, and float zeros of opposite sign stay apart (1 and 1.0 and True too).
static bool const_obj_same(qn_obj_t a, qn_obj_t b) {
    if (a == b) {
        return true;
    }
    if (qn_obj_is_float(a) || qn_obj_is_float(b)) {
        return false;  // floats are words: equal values other than the two zeros have equal words
    }
    const qn_obj_type_t *type = qn_obj_get_type(a);
    if (type != qn_obj_get_type(b)) {
        return false;
    }
    if (type == &qn_type_tuple) {
        const qn_obj_tuple_t *ta = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(a);
        const qn_obj_tuple_t *tb = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(b);
        if (ta->len != tb->len) {
            return false;
        }
        for (size_t i = 0; i < ta->len; ++i) {
            if (!const_obj_same(ta->items[i], tb->items[i])) {
                return false;
            }
        }
        return true;
    }
    return qn_obj_equal(a, b);
}

size_t qn_emit_common_use_const_obj(qn_emit_common_t *emit, qn_obj_t const_obj) {
    qn_obj_list_t *list = &emit->const_obj_list;
    for (size_t i = 0; i < list->len; ++i) {
        if (const_obj_same(list->items[i], const_obj)) {
            return i;
        }
    }
    qn_obj_list_append(QN_OBJ_FROM_PTR(list), const_obj);
    return list->len - 1;
}

void qn_emit_common_populate_module_context(qn_emit_common_t *emit, qn_module_context_t *context) {
    size_t n_qstr = emit->qstr_map.used;
    size_t n_obj = emit->const_obj_list.len;
    size_t qstr_bytes = QN_ALIGN_UP(n_qstr * sizeof(qstr_short_t), sizeof(qn_obj_t));
    byte *block = (byte *)m_malloc(qstr_bytes + n_obj * sizeof(qn_obj_t));
    context->constants.qstr_table = (qstr_short_t *)block;
    context->constants.obj_table = (qn_obj_t *)(block + qstr_bytes);
    for (size_t i = 0; i < emit->qstr_map.alloc; ++i) {
        if (qn_map_slot_is_filled(&emit->qstr_map, i)) {
            size_t idx = QN_OBJ_SMALL_INT_VALUE(emit->qstr_map.table[i].value);
            context->constants.qstr_table[idx] = (qstr_short_t)QN_OBJ_QSTR_VALUE(emit->qstr_map.table[i].key);
        }
    }
    if (n_obj != 0) {
        memcpy(context->constants.obj_table, emit->const_obj_list.items, n_obj * sizeof(qn_obj_t));
    }
}

void qn_emit_common_id_op(emit_t *emit, scope_t *scope, qn_emit_id_op_t op, qstr qst) {
    if (qn_emit_bc_get_pass(emit) == QN_PASS_SCOPE) {
        if (op == QN_EMIT_ID_LOAD) {
            scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
        } else {
            qn_emit_common_get_id_for_modification(scope, qst);
        }
        return;
    }
    id_info_t *id = scope_find(scope, qst);
    assert(id != nullptr);
    int kind = id == nullptr ? (int)ID_INFO_KIND_GLOBAL_IMPLICIT : id->kind;
    switch (kind) {
        case ID_INFO_KIND_LOCAL:
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE: {
            int k = kind == ID_INFO_KIND_LOCAL ? QN_EMIT_IDOP_LOCAL_FAST : QN_EMIT_IDOP_LOCAL_DEREF;
            if (op == QN_EMIT_ID_LOAD) {
                qn_emit_bc_load_local(emit, qst, id->local_num, k);
            } else if (op == QN_EMIT_ID_STORE) {
                qn_emit_bc_store_local(emit, qst, id->local_num, k);
            } else {
                qn_emit_bc_delete_local(emit, qst, id->local_num, k);
            }
            break;
        }
        default: {
            int k = kind == ID_INFO_KIND_GLOBAL_EXPLICIT ? QN_EMIT_IDOP_GLOBAL_GLOBAL : QN_EMIT_IDOP_GLOBAL_NAME;
            if (op == QN_EMIT_ID_LOAD) {
                qn_emit_bc_load_global(emit, qst, k);
            } else if (op == QN_EMIT_ID_STORE) {
                qn_emit_bc_store_global(emit, qst, k);
            } else {
                qn_emit_bc_delete_global(emit, qst, k);
            }
            break;
        }
    }
}
