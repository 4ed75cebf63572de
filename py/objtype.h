// Classes made by Python code: heap type objects, their instances, the lookup of names through a class
// and its bases, super, the subclass tests and the access to a native base. Relies on py/obj.h, py/map.h.
#pragma once
#include "py/map.h"
#include "py/obj.h"

// An instance of a Python class. subobj is present only when the class has a native base: first the
// placeholder (the native part is not constructed yet), then the native object carrying that behaviour.
typedef struct _qn_obj_instance_t {
    qn_obj_base_t base;
    qn_map_t members;  // the instance attributes, interned-string keys
    qn_obj_t subobj[];
} qn_obj_instance_t;

// Which slot of a native base answers a lookup: 0 for an ordinary attribute, else QN_TYPE_SLOT_<x> + 1.
enum : uint8_t {
    QN_LOOKUP_SLOT_NONE = 0,
    QN_LOOKUP_SLOT_make_new = QN_TYPE_SLOT_make_new + 1,
    QN_LOOKUP_SLOT_print = QN_TYPE_SLOT_print + 1,
    QN_LOOKUP_SLOT_call = QN_TYPE_SLOT_call + 1,
    QN_LOOKUP_SLOT_unary_op = QN_TYPE_SLOT_unary_op + 1,
    QN_LOOKUP_SLOT_binary_op = QN_TYPE_SLOT_binary_op + 1,
    QN_LOOKUP_SLOT_subscr = QN_TYPE_SLOT_subscr + 1,
    QN_LOOKUP_SLOT_iter = QN_TYPE_SLOT_iter + 1,
    QN_LOOKUP_SLOT_buffer = QN_TYPE_SLOT_buffer + 1,
};

// A lookup request. dest (value, self) must both be null on entry; dest[0] stays null when nothing is
// found and is QN_MARK_OBJ when the native base serves the slot.
struct class_lookup_data {
    qn_obj_t obj;  // the instance (or class, through super) on whose behalf the lookup runs; null for none
    qstr attr;
    uint8_t slot_offset;
    qn_obj_t *dest;
    bool is_type;  // an attribute of the class object itself (Class.name)
};

void qn_obj_class_lookup(struct class_lookup_data *lookup, const qn_obj_type_t *type);

static inline bool qn_obj_is_user_class(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_type) &&
           (((const qn_obj_type_t *)QN_OBJ_TO_PTR(o))->flags & QN_TYPE_FLAG_USER_CLASS);
}
// Descriptor methods are looked up on an object's type; a class as value has type `type`, which has none
// (a class's own __get__ or __set_name__ is for its instances).
static inline bool qn_obj_may_be_descriptor(qn_obj_t o) {
    return !qn_obj_is_type(o, &qn_type_type);
}
static inline bool qn_obj_is_instance(qn_obj_t o) {
    return qn_obj_is_obj(o) && o != QN_NULL_OBJ && (qn_obj_get_type(o)->flags & QN_TYPE_FLAG_USER_CLASS);
}

// Instances. qn_obj_new_instance reports the class's native base type (null when it has none).
qn_obj_t qn_obj_new_instance(const qn_obj_type_t *cls, const qn_obj_type_t **native_base);
qn_obj_t qn_obj_instance_make_new(const qn_obj_type_t *cls, size_t n_args, size_t n_kw, const qn_obj_t *args);
void qn_obj_instance_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest);
qn_obj_t qn_obj_instance_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args);
bool qn_obj_instance_is_callable(qn_obj_t self_in);
qn_obj_t qn_obj_instance_getiter(qn_obj_t self_in, qn_obj_iter_buf_t *iter_buf);
void qn_obj_instance_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind);
qn_obj_t qn_obj_instance_unary_op(qn_unary_op_t op, qn_obj_t self_in);
qn_obj_t qn_obj_instance_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in);
qn_obj_t qn_obj_instance_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value);
qn_int_t qn_obj_instance_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags);

// The number of native bases of a class (0 for a pure Python hierarchy); *last gets the one found last.
size_t qn_obj_type_count_native_bases(const qn_obj_type_t *type, const qn_obj_type_t **last);

// The native object behind obj for native_type: obj itself for an object of that type (or of a native
// subtype), the native part of an instance of a Python subclass, otherwise null.
qn_obj_t qn_obj_cast_to_native_base(qn_obj_t obj, const qn_obj_type_t *native_type);
// Raises NotImplementedError while the native part is still the placeholder.
void qn_obj_assert_native_inited(qn_obj_t native_obj);
// What an instance's native part holds until it is constructed; called, it constructs it.
QN_DECLARE_CONST_FUN_OBJ_KW(qn_native_base_init_wrapper_obj);

// A native method of a built-in type taken through the class: checks (or unwraps) its first argument.
qn_obj_t qn_obj_new_checked_fun(const qn_obj_type_t *type, qn_obj_t fun);

// classinfo is a type or a tuple of types; returns True or False.
qn_obj_t qn_obj_is_subclass(qn_obj_t object, qn_obj_t classinfo);
QN_DECLARE_CONST_FUN_OBJ_2(qn_builtin_isinstance_obj);
QN_DECLARE_CONST_FUN_OBJ_2(qn_builtin_issubclass_obj);

// __build_class__(body_function, name, *bases).
QN_DECLARE_CONST_FUN_OBJ_KW(qn_builtin___build_class___obj);

// The metaclass a class was made by (a subclass of type; py/objfunattrs.cpp), or null for plain classes.
void qn_obj_set_metaclass(qn_obj_t cls, qn_obj_t meta);
qn_obj_t qn_obj_get_metaclass(qn_obj_t cls);
// type(o): o's type, or for a class made by a metaclass, that metaclass.
qn_obj_t qn_obj_type_of(qn_obj_t o);
// Calling a class without its metaclass's __call__: the class's constructor slot.
qn_obj_t qn_obj_type_make_instance(const qn_obj_type_t *cls, size_t n_args, size_t n_kw, const qn_obj_t *args);

// super(type, obj).
typedef struct _qn_obj_super_t {
    qn_obj_base_t base;
    qn_obj_t type;
    qn_obj_t obj;
} qn_obj_super_t;
extern const qn_obj_type_t qn_type_super;
