// Special methods of built-in types as attributes (`int.__add__`, `Exception.__init__(self, msg)`,
// `object.__eq__`, `property.__get__`): callables made on demand that run the type's native slot.
// Relies on py/runtime.h (operators, calls, attribute lookup) and py/objtype.h (native bases).
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

typedef enum {
    WRAP_UNARY,     // op: the unary operator
    WRAP_BINARY,    // op: the binary operator, self on the left
    WRAP_REVERSED,  // op: the plain operator, self on the right
    WRAP_COMPARE,   // op: a comparison, which every type has (object's answers by identity)
    WRAP_INIT,
    WRAP_NEW,
    WRAP_STR,
    WRAP_REPR,
    WRAP_SUBSCR,  // op: 0 load, 1 store, 2 delete
    WRAP_ITER,
    WRAP_CALL,
    WRAP_DESCRIPTOR,  // property only; op: 0 get, 1 set, 2 delete
} wrap_kind_t;

typedef struct _qn_obj_slot_wrapper_t {
    qn_obj_base_t base;
    const qn_obj_type_t *type;  // the built-in type whose slot runs
    uint16_t name;
    uint8_t kind;
    uint8_t op;
} qn_obj_slot_wrapper_t;

// The special methods served here besides the operators of the method-name tables.
static const struct {
    uint16_t name;
    uint8_t kind;
    uint8_t op;
} other_methods[] = {
    {QN_QSTR___init__, WRAP_INIT, 0},          {QN_QSTR___new__, WRAP_NEW, 0},
    {QN_QSTR___str__, WRAP_STR, 0},
    {QN_QSTR___repr__, WRAP_REPR, 0},          {QN_QSTR___getitem__, WRAP_SUBSCR, 0},
    {QN_QSTR___setitem__, WRAP_SUBSCR, 1},     {QN_QSTR___delitem__, WRAP_SUBSCR, 2},
    {QN_QSTR___iter__, WRAP_ITER, 0},          {QN_QSTR___call__, WRAP_CALL, 0},
    {QN_QSTR___get__, WRAP_DESCRIPTOR, 0},     {QN_QSTR___set__, WRAP_DESCRIPTOR, 1},
    {QN_QSTR___delete__, WRAP_DESCRIPTOR, 2},
};

// What the name stands for; false for names that are no special method of a slot.
static bool wrap_kind_of(qstr name, uint8_t *kind, uint8_t *op) {
    for (size_t i = 0; i < QN_UNARY_OP_NUM_RUNTIME; i++) {
        if (qn_unary_op_method_name[i] == name && name != 0) {
            *kind = WRAP_UNARY;
            *op = (uint8_t)i;
            return true;
        }
    }
    for (size_t i = 0; i <= QN_BINARY_OP_IS_NOT; i++) {
        if (qn_binary_op_method_name[i] == name && name != 0) {
            if (i <= QN_BINARY_OP_NOT_EQUAL) {
                *kind = WRAP_COMPARE;
                *op = (uint8_t)i;
            } else if (i >= QN_BINARY_OP_REVERSE_OR && i <= QN_BINARY_OP_REVERSE_POWER) {
                *kind = WRAP_REVERSED;
                *op = (uint8_t)(i - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
            } else {
                *kind = WRAP_BINARY;
                *op = (uint8_t)i;
            }
            return true;
        }
    }
    for (const auto &m : other_methods) {
        if (m.name == name) {
            *kind = m.kind;
            *op = m.op;
            return true;
        }
    }
    return false;
}

// The built-in type that serves a class: itself, or the last native base of a Python class (object for
// a pure Python hierarchy).
static const qn_obj_type_t *serving_type(const qn_obj_type_t *cls) {
    if (qn_obj_is_native_type(cls)) {
        return cls;
    }
    const qn_obj_type_t *native = &qn_type_object;
    qn_obj_type_count_native_bases(cls, &native);
    return native;
}

// Whether the built-in type has the slot behind the method. Operators are not probed further: a type with
// an operator slot shows every operator method, as asking would need an operand.
static bool type_has_method(const qn_obj_type_t *type, uint8_t kind, qstr name) {
    switch (kind) {
        case WRAP_UNARY:
            if (name == QN_QSTR___hash__) {
                return true;  // object hashes by identity
            }
            return type != &qn_type_object && QN_OBJ_TYPE_HAS_SLOT(type, unary_op);
        case WRAP_BINARY:
        case WRAP_REVERSED:
            return type != &qn_type_object && QN_OBJ_TYPE_HAS_SLOT(type, binary_op);
        case WRAP_COMPARE:
        case WRAP_STR:
        case WRAP_REPR:
            return true;
        case WRAP_INIT:
            return type == &qn_type_object || QN_OBJ_TYPE_HAS_SLOT(type, make_new);
        case WRAP_NEW:
            return type != &qn_type_object && QN_OBJ_TYPE_HAS_SLOT(type, make_new);
        case WRAP_SUBSCR:
            return QN_OBJ_TYPE_HAS_SLOT(type, subscr);
        case WRAP_ITER:
            return QN_OBJ_TYPE_HAS_SLOT(type, iter) || (type->flags & QN_TYPE_FLAG_ITER_NEXT);
        case WRAP_CALL:
            return QN_OBJ_TYPE_HAS_SLOT(type, call);
        default:
            return type == &qn_type_property;
    }
}

// A unary method on an object answers only if the operator applies to it (hasattr(5, '__len__') is
// false); asked of the object's own type, which takes immediate words too.
static bool unary_applies(qn_obj_t native, uint8_t op) {
    if (op == QN_UNARY_OP_HASH) {
        return true;
    }
    if (qn_obj_is_small_int(native) || qn_obj_is_bool(native)) {
        return op != QN_UNARY_OP_LEN && op != QN_UNARY_OP_COMPLEX_MAYBE;
    }
    if (!qn_obj_is_obj(native)) {
        return qn_obj_is_str(native) ? op == QN_UNARY_OP_LEN : op != QN_UNARY_OP_LEN;  // str or float
    }
    const qn_obj_type_t *type = qn_obj_get_type(native);
    return QN_OBJ_TYPE_HAS_SLOT(type, unary_op) &&
           QN_OBJ_TYPE_GET_SLOT(type, unary_op)((qn_unary_op_t)op, native) != QN_NULL_OBJ;
}

// The part of self that the wrapper's type works on; a self of another type is refused.
static qn_obj_t native_self(const qn_obj_slot_wrapper_t *w, qn_obj_t self) {
    if (w->type == &qn_type_object) {
        return self;
    }
    qn_obj_t native = qn_obj_cast_to_native_base(self, w->type);
    if (native == QN_NULL_OBJ) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("descriptor '%q' requires a '%q' object but received a '%s'"),
                          (qstr)w->name, (qstr)w->type->name, qn_obj_get_type_str(self));
    }
    qn_obj_assert_native_inited(native);
    return native;
}

// An operator that the operands' types do not support gives NotImplemented, as a special method does.
static qn_obj_t binary_or_not_implemented(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t result = qn_binary_op(op, lhs, rhs);
        nlr_pop();
        return result;
    }
    qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
    if (!qn_obj_exception_match(exc, &qn_type_TypeError)) {
        nlr_jump(nlr.ret_val);
    }
    return qn_const_notimplemented;
}

static qn_obj_t text_of(const qn_obj_slot_wrapper_t *w, qn_obj_t self, qn_print_kind_t kind) {
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    if (w->type == &qn_type_object) {
        if (kind == PRINT_STR) {
            qn_obj_print_helper(&print, self, PRINT_REPR);  // object.__str__ is repr()
        } else {
            qn_printf(&print, "<%q object at %p>", (qstr)qn_obj_get_type(self)->name, QN_OBJ_TO_PTR(self));
        }
    } else {
        qn_obj_t native = native_self(w, self);
        if (QN_OBJ_TYPE_HAS_SLOT(w->type, print) && qn_obj_is_obj(native)) {
            QN_OBJ_TYPE_GET_SLOT(w->type, print)(&print, native, kind);
        } else {
            qn_obj_print_helper(&print, native, kind);
        }
    }
    return qn_obj_new_str_from_vstr(&vstr);
}

static qn_obj_t compare(const qn_obj_slot_wrapper_t *w, qn_obj_t self, qn_obj_t other) {
    qn_binary_op_t op = (qn_binary_op_t)w->op;
    if (w->type == &qn_type_object || !QN_OBJ_TYPE_HAS_SLOT(w->type, binary_op)) {
        // Identity decides equality; order is left to the other operand.
        if (op == QN_BINARY_OP_EQUAL && self == other) {
            return qn_const_true;
        }
        if (op == QN_BINARY_OP_NOT_EQUAL && self == other) {
            return qn_const_false;
        }
        return qn_const_notimplemented;
    }
    return binary_or_not_implemented(op, native_self(w, self), other);
}

// property.__get__(p, obj[, type]), __set__(p, obj, value), __delete__(p, obj).
static qn_obj_t property_method(const qn_obj_slot_wrapper_t *w, size_t n_args, const qn_obj_t *args) {
    static const uint8_t needed[] = {2, 3, 2};
    if (n_args < needed[w->op] || n_args > (w->op == 0 ? 3u : needed[w->op])) {
        qn_raise_TypeError(QN_ERROR_TEXT("wrong number of arguments"));
    }
    const qn_obj_property_t *p = (const qn_obj_property_t *)QN_OBJ_TO_PTR(native_self(w, args[0]));
    if (w->op == 0 && args[1] == qn_const_none) {
        return args[0];  // through the class: the property itself
    }
    qn_obj_t fun = p->proxy[w->op];
    if (fun == qn_const_none) {
        qn_raise_AttributeError(w->op == 0   ? QN_ERROR_TEXT("unreadable attribute")
                                : w->op == 1 ? QN_ERROR_TEXT("can't set attribute")
                                             : QN_ERROR_TEXT("can't delete attribute"));
    }
    if (w->op == 1) {
        qn_call_function_2(fun, args[1], args[2]);
        return qn_const_none;
    }
    qn_obj_t result = qn_call_function_1(fun, args[1]);
    return w->op == 0 ? result : qn_const_none;
}

// Exception.__init__(self, *args) on a constructed exception stores the arguments, as its constructor did.
static qn_obj_t init(const qn_obj_slot_wrapper_t *w, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_t self = args[0];
    if (w->type == &qn_type_object) {
        return qn_const_none;
    }
    if (qn_obj_is_instance(self) &&
        ((qn_obj_instance_t *)QN_OBJ_TO_PTR(self))->subobj[0] == QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj)) {
        if (qn_obj_cast_to_native_base(self, w->type) == QN_NULL_OBJ) {
            native_self(w, self);  // raises
        }
        return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj), n_args, n_kw, args);
    }
    qn_obj_t native = native_self(w, self);
    if (n_kw == 0 && qn_obj_is_exception_instance(native)) {
        qn_obj_exception_get_native(native)->args = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(n_args - 1, args + 1));
    }
    return qn_const_none;
}

// int.__new__(cls, *args): a new object of the type, or of a Python subclass cls with its native part
// made from the arguments (the class's __init__ then runs as after any __new__).
static qn_obj_t new_object(const qn_obj_slot_wrapper_t *w, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_t cls_in = args[0];
    const qn_obj_type_t *cls = qn_obj_is_type(cls_in, &qn_type_type) ? (const qn_obj_type_t *)QN_OBJ_TO_PTR(cls_in) : nullptr;
    if (cls == nullptr || !qn_obj_is_subclass_fast(cls, w->type)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q.__new__(X): X is not a subtype of %q"),
                          (qstr)w->type->name, (qstr)w->type->name);
    }
    if (qn_obj_is_native_type(cls)) {
        return QN_OBJ_TYPE_GET_SLOT(cls, make_new)(cls, n_args - 1, n_kw, args + 1);
    }
    if (w->type == &qn_type_type) {
        // type.__new__(metaclass, name, bases, dict): classes are plain type objects (py/buildclass.cpp).
        return QN_OBJ_TYPE_GET_SLOT(&qn_type_type, make_new)(&qn_type_type, n_args - 1, n_kw, args + 1);
    }
    const qn_obj_type_t *native_base;
    qn_obj_t self = qn_obj_new_instance(cls, &native_base);
    if (native_base != nullptr) {
        ((qn_obj_instance_t *)QN_OBJ_TO_PTR(self))->subobj[0] =
            QN_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args - 1, n_kw, args + 1);
    }
    return self;
}

static void check_count(const qn_obj_slot_wrapper_t *w, size_t n_args, size_t n_kw, size_t want) {
    if (n_kw != 0 || n_args != want) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q() takes %d arguments (%d given)"), (qstr)w->name,
                          (int)want - 1, (int)n_args - 1);
    }
}

static qn_obj_t slot_wrapper_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_slot_wrapper_t *w = (const qn_obj_slot_wrapper_t *)QN_OBJ_TO_PTR(self_in);
    if (n_args == 0) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("descriptor '%q' of '%q' object needs an argument"),
                          (qstr)w->name, (qstr)w->type->name);
    }
    switch (w->kind) {
        case WRAP_INIT:
            return init(w, n_args, n_kw, args);
        case WRAP_NEW:
            return new_object(w, n_args, n_kw, args);
        case WRAP_CALL:
            if (w->type == &qn_type_type) {
                // type.__call__(cls, ...), what a metaclass's __call__ reaches: make the instance without
                // asking the metaclass again.
                const qn_obj_type_t *cls = (const qn_obj_type_t *)QN_OBJ_TO_PTR(native_self(w, args[0]));
                return qn_obj_type_make_instance(cls, n_args - 1, n_kw, args + 1);
            }
            return qn_call_function_n_kw(native_self(w, args[0]), n_args - 1, n_kw, args + 1);
        case WRAP_DESCRIPTOR:
            if (n_kw != 0) {
                check_count(w, n_args, n_kw, n_args);
            }
            return property_method(w, n_args, args);
        default:
            break;
    }
    bool two = w->kind == WRAP_BINARY || w->kind == WRAP_REVERSED || w->kind == WRAP_COMPARE ||
               (w->kind == WRAP_SUBSCR && w->op != 1);
    check_count(w, n_args, n_kw, w->kind == WRAP_SUBSCR && w->op == 1 ? 3 : two ? 2 : 1);
    qn_obj_t self = args[0];
    switch (w->kind) {
        case WRAP_UNARY:
            if (w->op == QN_UNARY_OP_HASH && w->type == &qn_type_object) {
                return QN_OBJ_NEW_SMALL_INT((qn_uint_t)self);  // identity
            }
            return qn_unary_op((qn_unary_op_t)w->op, native_self(w, self));
        case WRAP_BINARY:
            return binary_or_not_implemented((qn_binary_op_t)w->op, native_self(w, self), args[1]);
        case WRAP_REVERSED:
            return binary_or_not_implemented((qn_binary_op_t)w->op, args[1], native_self(w, self));
        case WRAP_COMPARE:
            return compare(w, self, args[1]);
        case WRAP_STR:
            return text_of(w, self, PRINT_STR);
        case WRAP_REPR:
            return text_of(w, self, PRINT_REPR);
        case WRAP_SUBSCR:
            return qn_obj_subscr(native_self(w, self), args[1],
                                 w->op == 0 ? QN_MARK_OBJ : w->op == 1 ? args[2] : QN_NULL_OBJ);
        default:  // WRAP_ITER
            return qn_getiter(native_self(w, self), nullptr);
    }
}

static void slot_wrapper_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    const qn_obj_slot_wrapper_t *w = (const qn_obj_slot_wrapper_t *)QN_OBJ_TO_PTR(o);
    qn_printf(print, "<slot wrapper '%q' of '%q' objects>", (qstr)w->name, (qstr)w->type->name);
}

static qn_obj_t slot_wrapper_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (op != QN_BINARY_OP_EQUAL || !qn_obj_is_type(rhs, qn_obj_get_type(lhs))) {
        return QN_NULL_OBJ;
    }
    const qn_obj_slot_wrapper_t *a = (const qn_obj_slot_wrapper_t *)QN_OBJ_TO_PTR(lhs);
    const qn_obj_slot_wrapper_t *b = (const qn_obj_slot_wrapper_t *)QN_OBJ_TO_PTR(rhs);
    return qn_obj_new_bool(a->type == b->type && a->name == b->name);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_slot_wrapper, QN_QSTR_wrapper_descriptor, QN_TYPE_FLAG_NONE, call, slot_wrapper_call,
                         print, slot_wrapper_print, binary_op, slot_wrapper_binary_op);

void qn_load_slot_wrapper(qn_obj_t obj, qstr attr, qn_obj_t *dest) {
    uint8_t kind, op;
    if (!wrap_kind_of(attr, &kind, &op)) {
        return;
    }
    bool through_class = qn_obj_is_type(obj, &qn_type_type);
    const qn_obj_type_t *cls = through_class ? (const qn_obj_type_t *)QN_OBJ_TO_PTR(obj) : qn_obj_get_type(obj);
    const qn_obj_type_t *type = serving_type(cls);
    if (!type_has_method(type, kind, attr)) {
        return;
    }
    if (!through_class && kind == WRAP_UNARY && type != &qn_type_object) {
        qn_obj_t native = qn_obj_cast_to_native_base(obj, type);
        if (native == QN_NULL_OBJ || native == QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj) ||
            !unary_applies(native, op)) {
            return;
        }
    }
    qn_obj_slot_wrapper_t *w = qn_obj_malloc(qn_obj_slot_wrapper_t, &qn_type_slot_wrapper);
    w->type = type;
    w->name = (uint16_t)attr;
    w->kind = kind;
    w->op = op;
    dest[0] = QN_OBJ_FROM_PTR(w);
    dest[1] = through_class ? QN_NULL_OBJ : obj;
}

void qn_load_type_slot_wrapper(qn_obj_t cls, qstr attr, qn_obj_t *dest) {
    uint8_t kind, op;
    if (!wrap_kind_of(attr, &kind, &op) || !type_has_method(&qn_type_type, kind, attr)) {
        return;
    }
    qn_obj_slot_wrapper_t *w = qn_obj_malloc(qn_obj_slot_wrapper_t, &qn_type_slot_wrapper);
    w->type = &qn_type_type;
    w->name = (uint16_t)attr;
    w->kind = kind;
    w->op = op;
    dest[0] = QN_OBJ_FROM_PTR(w);
    dest[1] = cls;
}
