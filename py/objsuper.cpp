// super(type, obj): attribute loads that search the bases of `type` on behalf of `obj`, and the method
// load of the interpreter's zero-argument form. Relies on py/objtype.h (class lookup), py/runtime.h.
#include "py/objtype.h"
#include "py/runtime.h"

static qn_obj_t super_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 2, 2, false);
    if (!qn_obj_is_type(args[0], &qn_type_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("first argument to super() must be type"));
    }
    // obj is an instance of the type, or a class derived from it (or made by it, when it is a metaclass).
    const qn_obj_type_t *want = (const qn_obj_type_t *)QN_OBJ_TO_PTR(args[0]);
    bool is_class = qn_obj_is_type(args[1], &qn_type_type);
    qn_obj_t obj_type = is_class ? args[1] : QN_OBJ_FROM_PTR(qn_obj_get_type(args[1]));
    if (!qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(obj_type), want) &&
        !(is_class && qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(qn_obj_type_of(args[1])), want))) {
        qn_raise_TypeError(nullptr);
    }
    qn_obj_super_t *o = qn_obj_malloc(qn_obj_super_t, &qn_type_super);
    o->type = args[0];
    o->obj = args[1];
    return QN_OBJ_FROM_PTR(o);
}

static void super_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const qn_obj_super_t *self = (const qn_obj_super_t *)QN_OBJ_TO_PTR(self_in);
    qn_print_str(print, "<super: ");
    qn_obj_print_helper(print, self->type, PRINT_STR);
    qn_print_str(print, ", ");
    qn_obj_print_helper(print, self->obj, PRINT_STR);
    qn_print_str(print, ">");
}

static void super_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_NULL_OBJ) {
        return;  // nothing is stored or deleted through super
    }
    const qn_obj_super_t *self = (const qn_obj_super_t *)QN_OBJ_TO_PTR(self_in);
    const qn_obj_type_t *type = (const qn_obj_type_t *)QN_OBJ_TO_PTR(self->type);
    // __init__ of an instance may be its native base's constructor; a class (in a metaclass's __init__)
    // has no native part to construct.
    // __new__ of a built-in base is its constructor too.
    bool native_init = attr == QN_QSTR___init__ && !qn_obj_is_type(self->obj, &qn_type_type);
    bool native_new = attr == QN_QSTR___new__;
    struct class_lookup_data lookup = {self->obj, attr,
                                       native_init || native_new ? QN_LOOKUP_SLOT_make_new : QN_LOOKUP_SLOT_NONE,
                                       dest, false};
    if (QN_OBJ_TYPE_HAS_SLOT(type, parent) && QN_OBJ_TYPE_GET_SLOT(type, parent) != nullptr) {
        const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type == &qn_type_tuple) {
            const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
            for (size_t i = 0; i < bases->len && dest[0] == QN_NULL_OBJ; i++) {
                if (bases->items[i] != QN_OBJ_FROM_PTR(&qn_type_object)) {
                    qn_obj_class_lookup(&lookup, (const qn_obj_type_t *)QN_OBJ_TO_PTR(bases->items[i]));
                }
            }
        } else if (parent != (const qn_obj_base_t *)&qn_type_object) {
            qn_obj_class_lookup(&lookup, (const qn_obj_type_t *)parent);
        }
    }
    if (dest[0] == QN_NULL_OBJ) {
        // So that super().__init__() and super().__setattr__() reach object's.
        lookup.slot_offset = QN_LOOKUP_SLOT_NONE;
        qn_obj_class_lookup(&lookup, &qn_type_object);
    }
    if (dest[0] == QN_NULL_OBJ) {
        // super().__str__(), super().__eq__(other): the built-in base's special methods; in a metaclass's
        // methods (obj is a class), type's (super().__call__(*args) makes the instance).
        if (qn_obj_is_type(self->obj, &qn_type_type) && qn_obj_is_subclass_fast(type, &qn_type_type)) {
            qn_load_type_slot_wrapper(self->obj, attr, dest);
        } else {
            qn_load_slot_wrapper(self->obj, attr, dest);
        }
        return;
    }
    if (dest[0] == QN_MARK_OBJ && native_new) {
        dest[0] = QN_NULL_OBJ;
        qn_load_slot_wrapper(self->obj, attr, dest);
        dest[1] = QN_NULL_OBJ;  // a static method: the class comes as the first argument
        return;
    }
    if (dest[0] == QN_MARK_OBJ) {
        dest[0] = QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj);
        dest[1] = self->obj;
        return;
    }
    qn_obj_t member = dest[0];
    if (qn_obj_is_type(member, &qn_type_property)) {
        qn_obj_t getter = ((const qn_obj_property_t *)QN_OBJ_TO_PTR(member))->proxy[0];
        if (getter == qn_const_none) {
            qn_raise_AttributeError(QN_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = qn_call_function_1(getter, self->obj);
        return;
    }
    if (dest[1] == QN_NULL_OBJ && qn_obj_may_be_descriptor(member)) {
        qn_obj_t get[2];
        qn_load_method_maybe(member, QN_QSTR___get__, get);
        if (get[0] != QN_NULL_OBJ) {
            qn_obj_t args[4] = {get[0], get[1], self->obj, QN_OBJ_FROM_PTR(qn_obj_get_type(self->obj))};
            dest[0] = qn_call_method_n_kw(2, 0, args);
        }
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_super, QN_QSTR_super, QN_TYPE_FLAG_NONE, make_new, super_make_new, print, super_print,
                         attr, super_attr);

// On entry dest[1] holds the class and dest[2] the instance; on return dest[0] and dest[1] hold
// the method and its receiver, as after qn_load_method.
void qn_load_super_method(qstr attr, qn_obj_t *dest) {
    // A method run while its class body still runs finds the __class__ cell empty.
    if (!qn_obj_is_type(dest[1], &qn_type_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("first argument to super() must be type"));
    }
    // Lives only for this lookup; the results bind the instance, never the super object.
    qn_obj_super_t super = {{&qn_type_super}, dest[1], dest[2]};
    // dest is both input and output, which works because the class and the instance were copied
    // into `super` first.
    qn_load_method(QN_OBJ_FROM_PTR(&super), attr, dest);
}
