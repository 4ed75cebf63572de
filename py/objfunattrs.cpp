// What the object layouts have no field for, kept in one dictionary of the run so that objects without it
// cost nothing: the attributes stored on functions and closures (`f.calls = 0`, `wrapper.__name__ = ...`),
// function -> its attribute dictionary; and the metaclass a class was made by, class -> metaclass.
// Relies on py/objdict.h and the interpreter state.
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"

// The entry of obj, or null; with create, made (its value null) when missing.
static qn_map_elem_t *extras_entry(qn_obj_t obj, bool create) {
    qn_obj_dict_t *table = qn_state_ctx.vm.obj_extras;
    if (table == nullptr) {
        if (!create) {
            return nullptr;
        }
        table = (qn_obj_dict_t *)QN_OBJ_TO_PTR(qn_obj_new_dict(0));
        qn_state_ctx.vm.obj_extras = table;
    }
    return qn_map_lookup(&table->map, obj, create ? QN_MAP_LOOKUP_ADD_IF_NOT_FOUND : QN_MAP_LOOKUP);
}

void qn_obj_set_metaclass(qn_obj_t cls, qn_obj_t meta) {
    extras_entry(cls, true)->value = meta;
}

qn_obj_t qn_obj_get_metaclass(qn_obj_t cls) {
    qn_map_elem_t *elem = extras_entry(cls, false);
    return elem != nullptr ? elem->value : QN_NULL_OBJ;
}

// The attribute dictionary of fun, or null; with create, made when missing.
static qn_obj_t fun_attr_dict(qn_obj_t fun, bool create) {
    qn_map_elem_t *elem = extras_entry(fun, create);
    if (elem == nullptr) {
        return QN_NULL_OBJ;
    }
    if (elem->value == QN_NULL_OBJ) {
        elem->value = qn_obj_new_dict(0);
    }
    return elem->value;
}

bool qn_fun_attr(qn_obj_t fun, qstr attr, qn_obj_t *dest) {
    qn_obj_t key = QN_OBJ_NEW_QSTR(attr);
    if (dest[0] == QN_NULL_OBJ) {
        qn_obj_t dict = fun_attr_dict(fun, attr == QN_QSTR___dict__);
        if (dict == QN_NULL_OBJ) {
            return false;
        }
        if (attr == QN_QSTR___dict__) {
            dest[0] = dict;
            return true;
        }
        qn_map_elem_t *elem = qn_map_lookup(qn_obj_dict_get_map(dict), key, QN_MAP_LOOKUP);
        if (elem == nullptr) {
            return false;
        }
        dest[0] = elem->value;
        return true;
    }
    if (attr == QN_QSTR___dict__ || attr == QN_QSTR___globals__) {
        return false;  // read-only
    }
    if (dest[1] == QN_NULL_OBJ) {
        qn_obj_t dict = fun_attr_dict(fun, false);
        if (dict == QN_NULL_OBJ ||
            qn_map_lookup(qn_obj_dict_get_map(dict), key, QN_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
            return false;
        }
    } else {
        qn_obj_dict_store(fun_attr_dict(fun, true), key, dest[1]);
    }
    dest[0] = QN_NULL_OBJ;
    return true;
}
