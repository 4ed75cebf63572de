// The root type `object`: bare instances and the member table shared by every class
// (__init__, __new__, __setattr__, __delattr__). Relies on py/runtime.h and the instances of py/objtype.h.
#include "py/runtime.h"
#include "py/map.h"
#include "py/objtype.h"

// Supplies the root of the class hierarchy. Calling object makes a bare instance that holds only
// its header, while the four table entries serve instances of user classes. object___new__
// allocates such an instance, and the set and delete hooks both pass through user_instance_members
// before touching the instance's members map. That map is keyed by qstr, so each hook converts the
// name first.
static qn_obj_t object_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 0, false);
    return QN_OBJ_FROM_PTR(qn_obj_malloc(qn_obj_base_t, type));
}

static qn_obj_t object___init__(qn_obj_t self) {
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

// An instance without __init__ run; a native part stays unmade until the class call completes it.
static qn_obj_t object___new__(qn_obj_t cls) {
    if (!qn_obj_is_user_class(cls)) {
        qn_raise_TypeError(QN_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const qn_obj_type_t *native_base;
    qn_obj_t self = qn_obj_new_instance((const qn_obj_type_t *)QN_OBJ_TO_PTR(cls), &native_base);
    // An exception is never left with the placeholder: it could be raised before the class call ends.
    if (native_base != nullptr && qn_obj_is_subclass_fast(native_base, &qn_type_BaseException)) {
        ((qn_obj_instance_t *)QN_OBJ_TO_PTR(self))->subobj[0] = qn_obj_new_exception(native_base);
    }
    return self;
}
static QN_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
// Wrapped as a staticmethod so the class arrives as an explicit argument, as in object.__new__(C),
// with nothing bound in front of it.
static const qn_obj_static_class_method_t object___new___obj = {{&qn_type_staticmethod}, QN_ROM_PTR(&object___new___fun_obj)};

// Guards the cast for both hooks: the pointer may be read as qn_obj_instance_t only after the
// instance test, and the name must be a str before callers turn it into a qstr.
static qn_obj_instance_t *user_instance_members(qn_obj_t self_in, qn_obj_t attr) {
    if (!qn_obj_is_instance(self_in)) {
        qn_raise_TypeError(QN_ERROR_TEXT("arg must be user-type"));
    }
    if (!qn_obj_is_str(attr)) {
        qn_raise_TypeError(nullptr);
    }
    return (qn_obj_instance_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t object___setattr__(qn_obj_t self_in, qn_obj_t attr, qn_obj_t value) {
    qn_obj_instance_t *self = user_instance_members(self_in, attr);
    qn_obj_t key = QN_OBJ_NEW_QSTR(qn_obj_str_get_qstr(attr));
    // The lookup yields the existing slot or a newly added one, so one assignment covers both
    // create and overwrite. No property on the class is consulted here.
    qn_map_lookup(&self->members, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static qn_obj_t object___delattr__(qn_obj_t self_in, qn_obj_t attr) {
    qn_obj_instance_t *self = user_instance_members(self_in, attr);
    qn_obj_t key = QN_OBJ_NEW_QSTR(qn_obj_str_get_qstr(attr));
    // The lookup removes the entry as it finds it, so null means the name was not in the
    // instance's own map.
    if (qn_map_lookup(&self->members, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        qn_raise_msg(&qn_type_AttributeError, QN_ERROR_TEXT("no such attribute"));
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

// The end of the __init_subclass__ chain: a class method that takes no keyword arguments.
static qn_obj_t object___init_subclass__(qn_obj_t cls) {
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(object___init_subclass___fun_obj, object___init_subclass__);
static const qn_obj_static_class_method_t object___init_subclass___obj = {
    {&qn_type_classmethod}, QN_OBJ_FROM_PTR(&object___init_subclass___fun_obj)};

static const qn_rom_map_elem_t object_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___init__), QN_ROM_PTR(&object___init___obj)},
    {QN_ROM_QSTR(QN_QSTR___init_subclass__), QN_ROM_PTR(&object___init_subclass___obj)},
    {QN_ROM_QSTR(QN_QSTR___new__), QN_ROM_PTR(&object___new___obj)},
    {QN_ROM_QSTR(QN_QSTR___setattr__), QN_ROM_PTR(&object___setattr___obj)},
    {QN_ROM_QSTR(QN_QSTR___delattr__), QN_ROM_PTR(&object___delattr___obj)},
};
static QN_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_object, QN_QSTR_object, QN_TYPE_FLAG_NONE, make_new, object_make_new, locals_dict,
                         &object_locals_dict);
