// Scope records and their identifier tables: creation, lookup, adding names and closing over names of
// enclosing functions. Relies on py/scope.h, the heap (py/misc.h) and the parse-node word layout.
#include "py/scope.h"
#include <assert.h>

// Fixed simple names by kind; functions and classes take theirs from the definition node.
static const uint16_t scope_simple_name_table[] = {
    QN_QSTR__lt_module_gt_, 0, QN_QSTR__lt_lambda_gt_, QN_QSTR__lt_listcomp_gt_,
    QN_QSTR__lt_dictcomp_gt_, QN_QSTR__lt_setcomp_gt_, QN_QSTR__lt_genexpr_gt_, 0,
};

// A rule node: source line, rule id and child count, then the children. The name of a funcdef or
// classdef is its first child, an identifier leaf (low bits 0010, qstr above them).
static qstr scope_definition_name(qn_parse_node_t pn) {
    const qn_parse_node_t *nodes = (const qn_parse_node_t *)(pn + 2 * sizeof(uint32_t));
    assert(pn != 0 && (pn & 3) == 0 && (nodes[0] & 0xf) == 0x2);
    return nodes[0] >> 4;
}

scope_t *scope_new(scope_kind_t kind, qn_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = m_new0(scope_t, 1);
    scope->kind = kind;
    scope->pn = pn;
    scope->raw_code = qn_emit_glue_new_raw_code();
    if (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) {
        scope->simple_name = (uint16_t)scope_definition_name(pn);
    } else {
        scope->simple_name = scope_simple_name_table[kind];
    }
    scope->emit_options = emit_options;
    scope->id_info_alloc = QN_SCOPE_ID_INFO_INITIAL;
    scope->id_info = m_new(id_info_t, scope->id_info_alloc);
    return scope;
}

void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del(scope_t, scope, 1);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind) {
    id_info_t *id = scope_find(scope, qst);
    if (id != nullptr) {
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc,
                                 scope->id_info_alloc + QN_SCOPE_ID_INFO_GROW);
        scope->id_info_alloc += QN_SCOPE_ID_INFO_GROW;
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

id_info_t *qn_emit_common_get_id_for_modification(scope_t *scope, qstr qst) {
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = SCOPE_IS_FUNC_LIKE(scope->kind) ? ID_INFO_KIND_LOCAL : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
    return id;
}
