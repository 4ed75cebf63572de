// The type `type` in its first form: type(x), calling a type to construct, printing, __name__ and
// member lookup through the bases. Classes made by Python code extend it. Relies on py/runtime.h.
#include "py/runtime.h"
#include "py/map.h"

static void type_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const qn_obj_type_t *self = (const qn_obj_type_t *)QN_OBJ_TO_PTR(self_in);
    qn_printf(print, "<class '%q'>", (qstr)self->name);
}

static qn_obj_t type_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    return QN_OBJ_FROM_PTR(qn_obj_get_type(args[0]));
}

static qn_obj_t type_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_type_t *self = (const qn_obj_type_t *)QN_OBJ_TO_PTR(self_in);
    if (!QN_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("cannot create '%q' instances"), (qstr)self->name);
    }
    return QN_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// Searches the member tables of type and its bases (first base first).
static qn_map_elem_t *type_lookup(const qn_obj_type_t *type, qstr attr) {
    while (type != nullptr) {
        if (QN_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            qn_obj_dict_t *locals = QN_OBJ_TYPE_GET_SLOT(type, locals_dict);
            qn_map_elem_t *elem = qn_map_lookup(&locals->map, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
            if (elem != nullptr) {
                return elem;
            }
        }
        if (!QN_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return nullptr;
        }
        const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent != nullptr && parent->type == &qn_type_tuple) {
            const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
            for (size_t i = 0; i < bases->len; i++) {
                qn_map_elem_t *elem = type_lookup((const qn_obj_type_t *)QN_OBJ_TO_PTR(bases->items[i]), attr);
                if (elem != nullptr) {
                    return elem;
                }
            }
            return nullptr;
        }
        type = (const qn_obj_type_t *)parent;
    }
    return nullptr;
}

static void type_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // attributes of built-in types are read-only
    }
    const qn_obj_type_t *self = (const qn_obj_type_t *)QN_OBJ_TO_PTR(self_in);
    if (attr == QN_QSTR___name__) {
        dest[0] = QN_OBJ_NEW_QSTR(self->name);
        return;
    }
    qn_map_elem_t *elem = type_lookup(self, attr);
    if (elem != nullptr) {
        qn_convert_member_lookup(QN_OBJ_NULL, self, elem->value, dest);
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_type, QN_QSTR_type, QN_TYPE_FLAG_NONE, make_new, type_make_new, print, type_print,
                         call, type_call, attr, type_attr);
