// Scope analysis: parameters, global/nonlocal declarations, walrus targets in comprehensions, closing
// over names of enclosing functions, and slot numbering. Relies on py/compile_state.h and py/scope.h.
#include "py/compile_state.h"
#include "py/bc.h"
#include "py/objexcept.h"

// Class bodies do not form a closure scope for the functions inside them: a method sees the locals of a
// function around the class, never the class's own names (except the implicit __class__ cell).
static bool scope_is_visible_from_inner(const scope_t *s, qstr qst) {
    return s->kind != SCOPE_CLASS || qst == QN_QSTR___class__;
}

// The FREE entry of qst; a class may hold one next to its own entry of the same name (below).
static id_info_t *scope_find_free(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].qst == qst && scope->id_info[i].kind == ID_INFO_KIND_FREE) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

// Marks qst as passed down along the chain of enclosing scopes, up to the function that binds it (which
// turns its local into a cell). A class that binds qst for itself keeps that entry and gets a second,
// FREE entry that only carries the cell on to its methods.
static void scope_close_over_in_parents(scope_t *scope, qstr qst) {
    for (scope_t *s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        if (!scope_is_visible_from_inner(s, qst)) {
            id_info_t *own = scope_find(s, qst);
            if (own == nullptr) {
                scope_find_or_add_id(s, qst, ID_INFO_KIND_FREE);
            } else if (own->kind != ID_INFO_KIND_FREE && own->kind != ID_INFO_KIND_CELL) {
                if (scope_find_free(s, qst) != nullptr) {
                    return;
                }
                // Appended after the class's own entry, so lookups by name still find the class's entry.
                // A class never has an entry for the empty name, so this always appends.
                id_info_t *carrier = scope_find_or_add_id(s, QN_QSTR_, ID_INFO_KIND_FREE);
                carrier->qst = qst;
            } else {
                return;
            }
            continue;
        }
        id_info_t *id = scope_find_or_add_id(s, qst, ID_INFO_KIND_UNDECIDED);
        if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
            return;
        }
        if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
            return;
        }
        id->kind = ID_INFO_KIND_FREE;
    }
}

// For a name that is still implicitly global: if an enclosing function binds it, it becomes FREE here.
static void scope_close_over_one(scope_t *scope, id_info_t *id) {
    for (scope_t *s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        if (!scope_is_visible_from_inner(s, id->qst)) {
            continue;
        }
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 == nullptr) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            scope_close_over_in_parents(scope, id->qst);  // only the parents' tables grow
        }
        return;
    }
}

void scope_close_over_implicit_names(compiler_t *comp, scope_t *scope) {
    (void)comp;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            scope_close_over_one(scope, &scope->id_info[i]);
        }
    }
}

void compile_scope_func_lambda_param(compiler_t *comp, qn_parse_node_t pn, pn_kind_t pn_name, pn_kind_t pn_star,
                                     pn_kind_t pn_dbl_star) {
    scope_t *scope = comp->scope_cur;
    if (scope->scope_flags & QN_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("invalid syntax"));
        return;
    }
    qstr param_name = 0;
    uint8_t param_flags = ID_FLAG_IS_PARAM;
    if (QN_PARSE_NODE_IS_TOKEN_KIND(pn, QN_TOKEN_OP_SLASH)) {
        // `/`: the parameters so far are positional-only.
        if (comp->have_star || scope->num_posonly_args != 0 || scope->num_pos_args == 0) {
            compile_syntax_error(comp, pn, QN_ERROR_TEXT("invalid syntax"));
        }
        scope->num_posonly_args = scope->num_pos_args;
        return;
    }
    if (QN_PARSE_NODE_IS_ID(pn)) {
        param_name = QN_PARSE_NODE_LEAF_ARG(pn);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, pn_name)) {
        param_name = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn)->nodes[0]);
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, pn_star)) {
        if (comp->have_star) {
            compile_syntax_error(comp, pn, QN_ERROR_TEXT("invalid syntax"));
            return;
        }
        comp->have_star = true;
        qn_parse_node_t pn_arg = pn_struct(pn)->nodes[0];
        if (QN_PARSE_NODE_IS_NULL(pn_arg)) {
            return;  // a bare `*`: keyword-only parameters follow
        }
        param_name = QN_PARSE_NODE_IS_ID(pn_arg) ? QN_PARSE_NODE_LEAF_ARG(pn_arg)
                                                  : QN_PARSE_NODE_LEAF_ARG(pn_struct(pn_arg)->nodes[0]);
        param_flags = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
        scope->scope_flags |= QN_SCOPE_FLAG_VARARGS;
    } else if (QN_PARSE_NODE_IS_STRUCT_KIND(pn, pn_dbl_star)) {
        param_name = QN_PARSE_NODE_LEAF_ARG(pn_struct(pn)->nodes[0]);
        param_flags = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
        scope->scope_flags |= QN_SCOPE_FLAG_VARKEYWORDS;
    } else {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("invalid syntax"));
        return;
    }
    if (param_flags == ID_FLAG_IS_PARAM) {
        if (comp->have_star) {
            scope->num_kwonly_args += 1;
        } else {
            scope->num_pos_args += 1;
        }
    }
    id_info_t *id = scope_find_or_add_id(scope, param_name, ID_INFO_KIND_UNDECIDED);
    if (id->kind != ID_INFO_KIND_UNDECIDED) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("argument name reused"));
        return;
    }
    id->kind = ID_INFO_KIND_LOCAL;
    id->flags = param_flags;
}

void compile_declare_global(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info) {
    if (id_info->kind != ID_INFO_KIND_UNDECIDED && id_info->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    id_info_t *id_module = scope_find_global(comp->scope_cur, id_info->qst);
    if (id_module != nullptr) {
        id_module->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

void compile_declare_nonlocal(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info) {
    if (id_info->kind == ID_INFO_KIND_FREE) {
        return;
    }
    if (id_info->kind != ID_INFO_KIND_UNDECIDED) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("identifier redefined as nonlocal"));
        return;
    }
    id_info->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
    qstr qst = id_info->qst;
    scope_close_over_one(comp->scope_cur, id_info);
    id_info = scope_find(comp->scope_cur, qst);
    if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        compile_syntax_error(comp, pn, QN_ERROR_TEXT("no binding for nonlocal found"));
    }
}

void compile_declare_global_or_nonlocal(compiler_t *comp, qn_parse_node_t pn, id_info_t *id_info, bool is_global) {
    if (is_global) {
        compile_declare_global(comp, pn, id_info);
    } else {
        compile_declare_nonlocal(comp, pn, id_info);
    }
}

void compile_declare_namedexpr_target(compiler_t *comp, qn_parse_node_t pn_name) {
    scope_t *scope = comp->scope_cur;
    qstr qst = QN_PARSE_NODE_LEAF_ARG(pn_name);
    // The name binds in the nearest scope around the comprehensions.
    scope_t *target = scope->parent;
    while (SCOPE_IS_COMP_LIKE(target->kind) && target->parent != nullptr) {
        target = target->parent;
    }
    id_info_t *id_target = qn_emit_common_get_id_for_modification(target, qst);
    if (id_target->kind == ID_INFO_KIND_GLOBAL_EXPLICIT) {
        scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_EXPLICIT);
        return;
    }
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_UNDECIDED);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = ID_INFO_KIND_UNDECIDED;
    }
    compile_declare_global_or_nonlocal(comp, pn_name, id, target->kind == SCOPE_MODULE);
}

void scope_compute_slots(compiler_t *comp, scope_t *scope) {
    // *args goes after the positional and keyword-only parameters, before **kwargs.
    if (scope->scope_flags & QN_SCOPE_FLAG_VARARGS) {
        id_info_t *id_param = nullptr;
        for (size_t i = scope->id_info_len; i-- > 0;) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (id_param != nullptr) {
                    id_info_t tmp = *id_param;
                    *id_param = *id;
                    *id = tmp;
                }
                break;
            } else if (id_param == nullptr && id->flags == ID_FLAG_IS_PARAM) {
                id_param = id;
            }
        }
    }

    scope->num_locals = 0;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == QN_QSTR___class__) {
            continue;  // a slot only if it became a cell
        }
        if (SCOPE_IS_FUNC_LIKE(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    size_t n_cell = 0;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            if (!(id->flags & ID_FLAG_IS_PARAM)) {
                id->local_num = scope->num_locals++;
            }
            n_cell += 1;
        }
    }

    size_t n_free = 0;
    if (scope->parent != nullptr) {
        scope_t *parent = scope->parent;
        for (size_t i = 0; i < parent->id_info_len; ++i) {
            id_info_t *id2 = &parent->id_info[i];
            if (id2->kind != ID_INFO_KIND_CELL && id2->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < scope->id_info_len; ++j) {
                id_info_t *id = &scope->id_info[j];
                if (id->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                    id->local_num = (uint16_t)n_free++;
                    break;
                }
            }
        }
        if (n_free > 0) {
            for (size_t j = 0; j < scope->id_info_len; ++j) {
                id_info_t *id = &scope->id_info[j];
                if (id->kind != ID_INFO_KIND_FREE) {
                    id->local_num += n_free;
                }
            }
            scope->num_pos_args += n_free;
            scope->num_locals += n_free;
        }
    }

    // The cell list stores slot numbers in one byte and a closure counts its cells in one byte.
    bool too_many = n_free > QN_COMPILE_MAX_CELLS || n_cell > QN_COMPILE_MAX_CELLS;
    for (size_t i = 0; i < scope->id_info_len && !too_many; ++i) {
        const id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL && id->local_num > QN_COMPILE_MAX_CELLS) {
            too_many = true;
        }
    }
    if (too_many) {
        compile_syntax_error(comp, scope->pn, QN_ERROR_TEXT("too many variables captured by closures"));
    }
}
