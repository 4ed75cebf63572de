// __build_class__(body, name, *bases): runs a class body into a fresh namespace and makes the class
// from it. Relies on py/objtype.h, py/runtime.h (current locals, calls), py/nlr.h (unwind callbacks).
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

typedef struct _saved_locals_node_t {
    nlr_jump_callback_node_t callback;
    qn_obj_dict_t *locals;
} saved_locals_node_t;

static void restore_locals(void *ctx) {
    qn_locals_set(((saved_locals_node_t *)ctx)->locals);
}

// The keyword arguments of the class statement other than metaclass, as (key, value) pairs.
static size_t class_keywords(qn_map_t *kw, qn_obj_t *meta, qn_obj_t *pairs) {
    size_t n = 0;
    for (size_t i = 0; kw != nullptr && i < kw->alloc; i++) {
        qn_map_elem_t *elem = &kw->table[i];
        if (elem->key == QN_NULL_OBJ) {
            continue;
        }
        if (elem->key == QN_OBJ_NEW_QSTR(QN_QSTR_metaclass)) {
            *meta = elem->value;
        } else {
            pairs[2 * n] = elem->key;
            pairs[2 * n + 1] = elem->value;
            n++;
        }
    }
    return n;
}

// Calls method (a dest pair from a method lookup) with the positional arguments and the keyword pairs.
static qn_obj_t call_with_keywords(qn_obj_t *method, size_t n_pos, const qn_obj_t *pos, size_t n_kw, const qn_obj_t *pairs) {
    size_t n_words = 2 + n_pos + 2 * n_kw;
    qn_obj_t *block = m_new(qn_obj_t, n_words);
    block[0] = method[0];
    block[1] = method[1];
    for (size_t i = 0; i < n_pos; i++) {
        block[2 + i] = pos[i];
    }
    for (size_t i = 0; i < 2 * n_kw; i++) {
        block[2 + n_pos + i] = pairs[i];
    }
    qn_obj_t result = qn_call_method_n_kw(n_pos, n_kw, block);
    m_del(qn_obj_t, block, n_words);
    return result;
}

// __init_subclass__ of the first base that has one, as a class method of the new class (it is one even
// without the decorator); the class statement's keywords go to it.
static void init_subclass(qn_obj_t cls, qn_obj_t bases, size_t n_kw, const qn_obj_t *pairs) {
    size_t n_bases;
    qn_obj_t *items;
    qn_obj_get_array(bases, &n_bases, &items);
    for (size_t i = 0; i < n_bases; i++) {
        qn_obj_t method[2];
        qn_load_method_maybe(items[i], QN_QSTR___init_subclass__, method);
        if (method[0] != QN_NULL_OBJ) {
            method[1] = cls;
            call_with_keywords(method, 0, nullptr, n_kw, pairs);
            return;
        }
    }
    if (n_kw != 0) {
        qn_raise_TypeError(QN_ERROR_TEXT("__init_subclass__() takes no keyword arguments"));
    }
}

static qn_obj_t builtin___build_class__(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    qn_obj_t body = args[0];
    qn_obj_t name = args[1];
    qn_obj_t bases = qn_obj_new_tuple(n_args - 2, args + 2);
    // The metaclass: the keyword's, else that of the first base (which a class made by a metaclass keeps).
    qn_obj_t meta = n_args == 2 ? QN_OBJ_FROM_PTR(&qn_type_type) : qn_obj_type_of(args[2]);
    size_t n_kw_all = kw != nullptr ? kw->used : 0;
    qn_obj_t *pairs = m_new(qn_obj_t, 2 * n_kw_all + 1);
    size_t n_kw = class_keywords(kw, &meta, pairs);

    // The namespace: a dict, or what the metaclass's __prepare__(name, bases, **kw) gives.
    qn_obj_t class_locals = QN_NULL_OBJ;
    if (meta != QN_OBJ_FROM_PTR(&qn_type_type)) {
        qn_obj_t prepare[2];
        qn_load_method_maybe(meta, QN_QSTR___prepare__, prepare);
        if (prepare[0] != QN_NULL_OBJ) {
            qn_obj_t prepare_args[2] = {name, bases};
            class_locals = call_with_keywords(prepare, 2, prepare_args, n_kw, pairs);
            if (!qn_obj_is_dict_or_ordereddict(class_locals)) {
                qn_raise_TypeError(QN_ERROR_TEXT("__prepare__() must return a dict"));
            }
        }
    }
    if (class_locals == QN_NULL_OBJ) {
        class_locals = qn_obj_new_dict(0);
    }

    // The body's name stores land in the class dictionary; the caller's locals come back even when
    // the body raises.
    saved_locals_node_t saved;
    saved.locals = qn_locals_get();
    nlr_push_jump_callback(&saved.callback, restore_locals);
    qn_locals_set((qn_obj_dict_t *)QN_OBJ_TO_PTR(class_locals));
    qn_obj_t cell = qn_call_function_0(body);
    nlr_pop_jump_callback(true);

    qn_obj_t make_args[4] = {meta, name, bases, class_locals};
    qn_obj_t cls;
    if (qn_obj_is_user_class(meta) && qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(meta), &qn_type_type)) {
        // A metaclass derived from type: its __new__ and __init__ run as hooks around making a plain class.
        qn_obj_t method[2];
        qn_load_method(meta, QN_QSTR___new__, method);
        cls = qn_call_function_n_kw(method[0], 4, 0, make_args);
        if (qn_obj_is_type(cls, &qn_type_type)) {
            qn_obj_set_metaclass(cls, meta);
            qn_load_method(meta, QN_QSTR___init__, method);
            make_args[0] = cls;
            qn_call_function_n_kw(method[0], 4, 0, make_args);
        }
    } else {
        cls = qn_call_function_n_kw(meta, 3, 0, make_args + 1);
    }

    // A body whose methods use super() hands back the __class__ cell for the new class.
    if (qn_obj_is_type(cell, &qn_type_cell)) {
        ((qn_obj_cell_t *)QN_OBJ_TO_PTR(cell))->obj = cls;
    }
    if (qn_obj_is_type(cls, &qn_type_type)) {
        init_subclass(cls, bases, n_kw, pairs);
    }
    m_del(qn_obj_t, pairs, 2 * n_kw_all + 1);
    return cls;
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_builtin___build_class___obj, 2, builtin___build_class__);
