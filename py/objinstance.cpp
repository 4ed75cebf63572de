// Instances of Python classes: construction (__new__, __init__, the native part), attribute access with
// descriptors, and every slot mapped onto its special method or handed to the native base.
// Relies on py/objtype.h (class lookup), py/runtime.h, py/pystack.h (argument arrays).
#include <string.h>
#include "py/objdict.h"
#include "py/objtype.h"
#include "py/pystack.h"
#include "py/runtime.h"

// Builds instances of Python classes and routes operations on them. An instance is a map of
// members plus, when its class has a native base, one object in subobj[0] that serves as the
// native part. Operations start with a class lookup whose two-word result steers the rest: null
// means no answer, QN_MARK_OBJ means the native base answers and its slot runs on the native part,
// and other values are called as Python methods. The native part begins as a placeholder,
// qn_native_base_init_wrapper_obj, which super().__init__() or the end of construction replaces;
// native_part raises while the placeholder is still there.
static inline qn_obj_instance_t *as_instance(qn_obj_t o) {
    return (qn_obj_instance_t *)QN_OBJ_TO_PTR(o);
}

// dest (value, self) of a lookup on behalf of obj; dest[0] stays null when nothing is found.
static void lookup_for(qn_obj_t obj, const qn_obj_type_t *type, qstr attr, uint8_t slot, qn_obj_t *dest) {
    // Both words are cleared first because callers read dest[0] even when the lookup writes
    // nothing. dest[1] stays null for a plain value and otherwise holds the object to pass as
    // first argument.
    dest[0] = QN_NULL_OBJ;
    dest[1] = QN_NULL_OBJ;
    struct class_lookup_data lookup = {obj, attr, slot, dest, false};
    qn_obj_class_lookup(&lookup, type);
}

// The type is the starting point here and the members map is not read, which is why
// instance_load_attr searches the members by itself.
static void instance_lookup(qn_obj_t self_in, qstr attr, uint8_t slot, qn_obj_t *dest) {
    lookup_for(self_in, qn_obj_get_type(self_in), attr, slot, dest);
}

// Calls a lookup result: dest[0] with dest[1] (when set) as first argument. The combined argument array
// lives on the Python stack; an exception unwinding through here frees it.
static qn_obj_t call_found(const qn_obj_t *dest, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // Without a bound first argument the caller's array can be passed on as it is, with no copy.
    if (dest[1] == QN_NULL_OBJ) {
        return qn_call_function_n_kw(dest[0], n_args, n_kw, args);
    }
    // Keyword arguments follow the positional ones as key and value, two words each: 2 positional
    // and 1 keyword argument make 4 words, and the call array has 5 with dest[1] in front.
    size_t n_words = n_args + 2 * n_kw;
    qn_obj_t *call_args = (qn_obj_t *)qn_pystack_alloc((1 + n_words) * sizeof(qn_obj_t));
    call_args[0] = dest[1];
    // args may be null when there is nothing to pass, as in call_found(dest, 0, 0, nullptr), so
    // the copy is skipped then.
    if (n_words != 0) {
        memcpy(call_args + 1, args, n_words * sizeof(qn_obj_t));
    }
    qn_obj_t result = qn_call_function_n_kw(dest[0], n_args + 1, n_kw, call_args);
    qn_pystack_free(call_args);
    return result;
}

static qn_obj_t call_found_1(const qn_obj_t *dest, qn_obj_t arg) {
    return call_found(dest, 1, 0, &arg);
}

static qn_obj_t call_found_2(const qn_obj_t *dest, qn_obj_t arg1, qn_obj_t arg2) {
    qn_obj_t args[2] = {arg1, arg2};
    return call_found(dest, 2, 0, args);
}

// The constructed native part of an instance whose class has a native base.
static qn_obj_t native_part(qn_obj_t self_in) {
    qn_obj_t native = as_instance(self_in)->subobj[0];
    // Raises while the placeholder is in place, so an __init__ that uses the native value too
    // early gets an exception and no native slot is run on the placeholder.
    qn_obj_assert_native_inited(native);
    return native;
}

// ---------------------------------------------------------------------------------------------------
// The native part.

static const qn_obj_type_t *native_base_of(const qn_obj_type_t *cls) {
    // Stays null when the class has no native base; callers use that as the test for whether
    // subobj[0] exists at all.
    const qn_obj_type_t *native_base = nullptr;
    qn_obj_type_count_native_bases(cls, &native_base);
    return native_base;
}

// Gives the object that native code can treat as native_type: obj itself when it is native, the
// native part when it is an instance of a Python class, or null when its type does not derive from
// native_type. The part is returned without a test for the placeholder;
// qn_obj_assert_native_inited makes that test.
qn_obj_t qn_obj_cast_to_native_base(qn_obj_t obj, const qn_obj_type_t *native_type) {
    const qn_obj_type_t *type = qn_obj_get_type(obj);
    if (type == native_type) {
        return obj;
    }
    if (!qn_obj_is_subclass_fast(type, native_type)) {
        return QN_NULL_OBJ;
    }
    // Native subtypes (OrderedDict of dict) share their base's layout; only Python classes have a part.
    return qn_obj_is_native_type(type) ? obj : as_instance(obj)->subobj[0];
}

void qn_obj_assert_native_inited(qn_obj_t native_obj) {
    // The placeholder is one shared constant object, so comparing the pointer is enough to
    // recognise a part that has not been made.
    if (native_obj == QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj)) {
        qn_raise_NotImplementedError(QN_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// Serves super().__init__(...) for a native base: it builds a new native object from the arguments
// and stores it in subobj[0], replacing either the placeholder or an earlier part. A self that is
// no instance, or whose class has no native base, has no such place and gets a TypeError.
static qn_obj_t native_base_init_wrapper(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    qn_obj_t self_in = args[0];
    const qn_obj_type_t *native_base = qn_obj_is_instance(self_in) ? native_base_of(qn_obj_get_type(self_in)) : nullptr;
    if (native_base == nullptr) {
        qn_raise_TypeError(nullptr);
    }
    // Positional values after self, then the keyword pairs, flattened into one array.
    size_t n_pos = n_args - 1;
    size_t n_kw = kw_args->used;
    size_t n_words = n_pos + 2 * n_kw;
    qn_obj_t *native_args = m_new(qn_obj_t, n_words == 0 ? 1 : n_words);
    memcpy(native_args, args + 1, n_pos * sizeof(qn_obj_t));
    // The entries are copied whole, which relies on the keyword table being filled from its start
    // and on an entry being a key word followed by a value word. That is the layout a make_new
    // slot reads after its positional arguments.
    memcpy(native_args + n_pos, kw_args->table, 2 * n_kw * sizeof(qn_obj_t));
    as_instance(self_in)->subobj[0] = QN_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_pos, n_kw, native_args);
    m_del(qn_obj_t, native_args, n_words);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// ---------------------------------------------------------------------------------------------------
// Construction.

qn_obj_t qn_obj_new_instance(const qn_obj_type_t *cls, const qn_obj_type_t **native_base) {
    *native_base = native_base_of(cls);
    // The part sits directly behind the fixed struct and is allocated only when needed, so
    // subobj[0] must not be touched on an instance whose class has no native base.
    size_t n_subobj = *native_base != nullptr ? 1 : 0;
    size_t n_bytes = sizeof(qn_obj_instance_t) + n_subobj * sizeof(qn_obj_t);
    // A class with __del__ gets it run by the collector before the instance is freed.
    qn_obj_t del[2];
    // No object exists yet, so the lookup runs on the class alone. Its result has to be known
    // before allocation because it selects the allocator.
    lookup_for(QN_NULL_OBJ, cls, QN_QSTR___del__, QN_LOOKUP_SLOT_NONE, del);
    qn_obj_instance_t *o = (qn_obj_instance_t *)(del[0] != QN_NULL_OBJ ? qn_obj_malloc_with_finaliser_helper(n_bytes, cls)
                                                                       : qn_obj_malloc_helper(n_bytes, cls));
    qn_map_init(&o->members, 0);
    if (n_subobj != 0) {
        // The placeholder must be set before any Python code sees the instance: native_part and
        // the last step of qn_obj_instance_make_new both tell an unmade part by this value.
        o->subobj[0] = QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj);
    }
    return QN_OBJ_FROM_PTR(o);
}

// fun(first, args...) with a temporary array that is freed right after the call.
static qn_obj_t call_with_first(const qn_obj_t *dest, qn_obj_t first, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // With nothing to append, the address of the parameter serves as an array of one element and
    // no allocation is needed.
    if (n_args == 0 && n_kw == 0) {
        return qn_call_function_n_kw(dest[0], 1, 0, &first);
    }
    size_t n_words = n_args + 2 * n_kw;
    // This array comes from the heap and not from the Python stack as in call_found. If the call
    // raises, m_del is passed over and the block is left to the collector.
    qn_obj_t *call_args = m_new(qn_obj_t, 1 + n_words);
    call_args[0] = first;
    memcpy(call_args + 1, args, n_words * sizeof(qn_obj_t));
    qn_obj_t result = qn_call_function_n_kw(dest[0], n_args + 1, n_kw, call_args);
    m_del(qn_obj_t, call_args, 1 + n_words);
    return result;
}

// Construction has a fixed order: get the object from __new__ or a plain allocation, run __init__,
// then make a native part that is still missing. The last step has to follow __init__, because a
// super().__init__() inside it may already have built the part from other arguments.
qn_obj_t qn_obj_instance_make_new(const qn_obj_type_t *cls, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_t dest[2];
    lookup_for(QN_NULL_OBJ, cls, QN_QSTR___new__, QN_LOOKUP_SLOT_make_new, dest);
    const qn_obj_type_t *native_base = nullptr;
    qn_obj_t self_in;
    // QN_MARK_OBJ says that a native constructor answers for __new__. It is not used to make the
    // object itself, which must be an instance with cls as its type; the native object is created
    // separately as its part.
    if (dest[0] == QN_NULL_OBJ || dest[0] == QN_MARK_OBJ) {
        self_in = qn_obj_new_instance(cls, &native_base);
        // An exception must never be seen with the placeholder as its native part (raising it from
        // __init__ would write a traceback into it), so its part is made now from the positional
        // arguments (keywords are for __init__); super().__init__ remakes it.
        if (native_base != nullptr && qn_obj_is_subclass_fast(native_base, &qn_type_BaseException)) {
            as_instance(self_in)->subobj[0] = QN_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, 0, args);
        }
    } else {
        // __new__ receives the class explicitly as first argument, so dest[1] is not consulted on
        // this path.
        self_in = call_with_first(dest, QN_OBJ_FROM_PTR(cls), n_args, n_kw, args);
        // The comparison is exact: only an object whose type is cls itself goes on to __init__,
        // and anything else that __new__ returns is the final result. Past this point self_in is
        // known to be an instance, as as_instance requires.
        if (qn_obj_get_type(self_in) != cls) {
            return self_in;
        }
        // object.__new__ leaves the native part unmade; it is completed below like any other.
        native_base = native_base_of(cls);
    }

    instance_lookup(self_in, QN_QSTR___init__, QN_LOOKUP_SLOT_NONE, dest);
    if (dest[0] != QN_NULL_OBJ) {
        qn_obj_t result;
        // An __init__ found without a bound self is called with the constructor's arguments alone.
        if (dest[1] == QN_NULL_OBJ) {
            result = qn_call_function_n_kw(dest[0], n_args, n_kw, args);
        } else {
            result = call_with_first(dest, dest[1], n_args, n_kw, args);
        }
        if (result != qn_const_none) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("__init__() should return None, not '%s'"),
                              qn_obj_get_type_str(result));
        }
    }

    // The placeholder is still here when no super().__init__() ran. For a list subclass C whose
    // __init__ never calls it, C([1, 2]) runs list's make_new now with the same one argument.
    // Without the test, a part that __init__ had built would be thrown away and made a second
    // time.
    if (native_base != nullptr && as_instance(self_in)->subobj[0] == QN_OBJ_FROM_PTR(&qn_native_base_init_wrapper_obj)) {
        as_instance(self_in)->subobj[0] = QN_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return self_in;
}

// ---------------------------------------------------------------------------------------------------
// Attributes.

// Names never handed to __getattr__: the descriptor protocol and the attribute hooks themselves.
static bool is_hook_name(qstr attr) {
    // Without this filter an object whose __getattr__ answers every name would seem to have
    // __get__ or __set__ and be mistaken for a descriptor, and a missing attribute hook would be
    // asked for through __getattr__ itself.
    return attr == QN_QSTR___getattr__ || attr == QN_QSTR___get__ || attr == QN_QSTR___set__ ||
           attr == QN_QSTR___delete__ || attr == QN_QSTR___set_name__ || attr == QN_QSTR___setattr__ ||
           attr == QN_QSTR___delattr__;
}

static qn_obj_t property_proxy(qn_obj_t property, size_t which) {
    // Index 0 is the getter, 1 the setter and 2 the deleter; None in a place means that the
    // property does not support that access.
    return ((const qn_obj_property_t *)QN_OBJ_TO_PTR(property))->proxy[which];
}

static void instance_load_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    qn_obj_instance_t *self = as_instance(self_in);
    // Members come before the class, so a value stored on the instance wins over a class attribute
    // of the same name, a property included.
    qn_map_elem_t *elem = qn_map_lookup(&self->members, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == QN_QSTR___dict__) {
        // __dict__ is a snapshot: later attribute changes do not show in it, and marking the map
        // as fixed keeps code from writing to the copy in the belief that it changes the instance.
        qn_obj_t dict = qn_obj_new_dict(self->members.used);
        // The table has free slots between filled ones, so the loop runs over alloc and not over
        // used.
        for (size_t i = 0; i < self->members.alloc; i++) {
            if (qn_map_slot_is_filled(&self->members, i)) {
                qn_obj_dict_store(dict, self->members.table[i].key, self->members.table[i].value);
            }
        }
        qn_obj_dict_get_map(dict)->is_fixed = 1;
        dest[0] = dict;
        return;
    }
    const qn_obj_type_t *cls = self->base.type;
    instance_lookup(self_in, attr, QN_LOOKUP_SLOT_NONE, dest);
    qn_obj_t member = dest[0];
    if (member != QN_NULL_OBJ) {
        // Classes without this flag skip the property and descriptor steps, and the lookup result,
        // a plain value or a method with its self in dest[1], is already final.
        if (!(cls->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS)) {
            return;
        }
        if (qn_obj_is_type(member, &qn_type_property)) {
            qn_obj_t getter = property_proxy(member, 0);
            if (getter == qn_const_none) {
                qn_raise_AttributeError(QN_ERROR_TEXT("unreadable attribute"));
            }
            dest[0] = qn_call_function_1(getter, self_in);
            // The getter's result is a plain value; a first argument left in dest[1] would make
            // the caller treat it as a bound method.
            dest[1] = QN_NULL_OBJ;
            return;
        }
        // A set dest[1] means that the lookup has already bound the member as a method, so __get__
        // is tried only on unbound members. Its result goes into dest[0] while dest[1] stays null.
        if (dest[1] == QN_NULL_OBJ && qn_obj_may_be_descriptor(member)) {
            qn_obj_t get[2];
            qn_load_method_maybe(member, QN_QSTR___get__, get);
            if (get[0] != QN_NULL_OBJ) {
                dest[0] = call_found_2(get, self_in, QN_OBJ_FROM_PTR(cls));
            }
        }
        return;
    }
    if (is_hook_name(attr)) {
        return;
    }
    // Reached only when members and class both had no answer. If there is no __getattr__ either,
    // dest[0] stays null, which reports the attribute as missing.
    qn_obj_t getattr[2];
    instance_lookup(self_in, QN_QSTR___getattr__, QN_LOOKUP_SLOT_NONE, getattr);
    if (getattr[0] != QN_NULL_OBJ) {
        dest[0] = call_found_1(getattr, QN_OBJ_NEW_QSTR(attr));
    }
}

// Store (value) or delete (value null); true on success.
static bool instance_store_attr(qn_obj_t self_in, qstr attr, qn_obj_t value) {
    // Class-level handling comes first, in this order: property, descriptor, then the __setattr__
    // or __delattr__ hook. Only when none of them takes the access does the members map change, so
    // a hook is not called for names that a property handles.
    qn_obj_instance_t *self = as_instance(self_in);
    qn_obj_t key = QN_OBJ_NEW_QSTR(attr);
    if (self->base.type->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS) {
        qn_obj_t member[2];
        instance_lookup(self_in, attr, QN_LOOKUP_SLOT_NONE, member);
        if (qn_obj_is_type(member[0], &qn_type_property)) {
            qn_obj_t fun = property_proxy(member[0], value != QN_NULL_OBJ ? 1 : 2);
            if (fun == qn_const_none) {
                // A property without a setter or deleter refuses the access here, and the name
                // does not fall through to the members map.
                return false;
            }
            if (value != QN_NULL_OBJ) {
                qn_call_function_2(fun, self_in, value);
            } else {
                qn_call_function_1(fun, self_in);
            }
            return true;
        }
        // As on loading, a member that the lookup bound as a method is not asked for __set__ or
        // __delete__. A descriptor that lacks the method in question falls through to the hook and
        // then to the members.
        if (member[0] != QN_NULL_OBJ && member[1] == QN_NULL_OBJ && qn_obj_may_be_descriptor(member[0])) {
            qn_obj_t meth[2];
            qn_load_method_maybe(member[0], value != QN_NULL_OBJ ? QN_QSTR___set__ : QN_QSTR___delete__, meth);
            if (meth[0] != QN_NULL_OBJ) {
                if (value != QN_NULL_OBJ) {
                    call_found_2(meth, self_in, value);
                } else {
                    call_found_1(meth, self_in);
                }
                return true;
            }
        }
        qn_obj_t hook[2];
        instance_lookup(self_in, value != QN_NULL_OBJ ? QN_QSTR___setattr__ : QN_QSTR___delattr__, QN_LOOKUP_SLOT_NONE,
                        hook);
        if (hook[0] != QN_NULL_OBJ) {
            if (value != QN_NULL_OBJ) {
                call_found_2(hook, key, value);
            } else {
                call_found_1(hook, key);
            }
            return true;
        }
    }
    if (value != QN_NULL_OBJ) {
        // The lookup returns the entry for the key, new or existing, so creating and overwriting
        // an attribute are the same store.
        qn_map_lookup(&self->members, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
        return true;
    }
    // A null result means that the name was not there, so deleting an unknown attribute reports
    // failure.
    return qn_map_lookup(&self->members, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr;
}

// dest carries both the request and the answer. A null dest[0] asks for a load; otherwise dest[1]
// is the value to store, or null to delete. Success of a store or delete is signalled by setting
// dest[0] to null, and failure leaves it as it was.
void qn_obj_instance_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] == QN_NULL_OBJ) {
        instance_load_attr(self_in, attr, dest);
    } else if (instance_store_attr(self_in, attr, dest[1])) {
        dest[0] = QN_NULL_OBJ;
    }
}

// ---------------------------------------------------------------------------------------------------
// Special methods.

void qn_obj_instance_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_print_kind_t plain_kind = (qn_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    qn_obj_t dest[2];
    qstr method = plain_kind == PRINT_STR ? QN_QSTR___str__ : QN_QSTR___repr__;
    instance_lookup(self_in, method, QN_LOOKUP_SLOT_print, dest);
    if (dest[0] == QN_NULL_OBJ && plain_kind == PRINT_STR) {
        method = QN_QSTR___repr__;
        instance_lookup(self_in, method, QN_LOOKUP_SLOT_NONE, dest);
    }
    if (dest[0] == QN_MARK_OBJ) {
        qn_obj_t native = native_part(self_in);
        if (qn_obj_is_native_exception_instance(native)) {
            if (plain_kind != PRINT_STR) {
                qn_printf(print, "%q", (qstr)qn_obj_get_type(self_in)->name);
            }
            kind = (qn_print_kind_t)(plain_kind | PRINT_EXC_SUBCLASS);
        }
        qn_obj_print_helper(print, native, kind);
        return;
    }
    if (dest[0] != QN_NULL_OBJ) {
        qn_obj_t text = call_found(dest, 0, 0, nullptr);
        if (!qn_obj_is_str(text)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q returned non-string (type %s)"), method,
                              qn_obj_get_type_str(text));
        }
        qn_obj_print_helper(print, text, PRINT_STR);
        return;
    }
    qn_printf(print, "<%q object at %p>", (qstr)qn_obj_get_type(self_in)->name, QN_OBJ_TO_PTR(self_in));
}

qn_obj_t qn_obj_instance_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_obj_t dest[2];
    instance_lookup(self_in, QN_QSTR___call__, QN_LOOKUP_SLOT_call, dest);
    if (dest[0] == QN_NULL_OBJ) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' object isn't callable"),
                          (qstr)qn_obj_get_type(self_in)->name);
    }
    // Here the native part is itself the thing to call, with the arguments unchanged and without
    // self.
    if (dest[0] == QN_MARK_OBJ) {
        return qn_call_function_n_kw(native_part(self_in), n_args, n_kw, args);
    }
    return call_found(dest, n_args, n_kw, args);
}

// Uses the same lookup as qn_obj_instance_call, so both agree on what is callable. Nothing is
// called and the native part is not touched, so this also works before super().__init__().
bool qn_obj_instance_is_callable(qn_obj_t self_in) {
    qn_obj_t dest[2];
    instance_lookup(self_in, QN_QSTR___call__, QN_LOOKUP_SLOT_call, dest);
    return dest[0] != QN_NULL_OBJ;
}

// What a special method gave, checked as the operation needs it: a hash, a truth value and a length must
// be of their types (a length also in range), and __int__ must give an int.
static qn_obj_t checked_unary_result(qn_unary_op_t op, qn_obj_t result) {
    switch (op) {
        case QN_UNARY_OP_HASH:
            if (!qn_obj_is_integer(result)) {
                qn_raise_TypeError(QN_ERROR_TEXT("__hash__ method should return an integer"));
            }
            return QN_OBJ_NEW_SMALL_INT(qn_obj_get_int_truncated(result));
        case QN_UNARY_OP_BOOL:
            if (!qn_obj_is_bool(result)) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("__bool__ should return bool, returned %s"),
                                  qn_obj_get_type_str(result));
            }
            return result;
        case QN_UNARY_OP_LEN:
            if (!qn_obj_is_integer(result)) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object cannot be interpreted as an integer"),
                                  qn_obj_get_type_str(result));
            }
            if (qn_obj_is_bool(result)) {
                return QN_OBJ_NEW_SMALL_INT(result == qn_const_true);
            }
            if (qn_obj_is_true(qn_binary_op(QN_BINARY_OP_LESS, result, QN_OBJ_NEW_SMALL_INT(0)))) {
                qn_raise_ValueError(QN_ERROR_TEXT("__len__() should return >= 0"));
            }
            if (!qn_obj_is_small_int(result)) {
                qn_raise_msg(&qn_type_OverflowError, QN_ERROR_TEXT("cannot fit 'int' into an index-sized integer"));
            }
            return result;
        case QN_UNARY_OP_INT_MAYBE:
            if (!qn_obj_is_int(result)) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("__int__ returned non-int (type %s)"),
                                  qn_obj_get_type_str(result));
            }
            return result;
        default:
            return result;
    }
}

qn_obj_t qn_obj_instance_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qstr name = qn_unary_op_method_name[op];
    if (name == 0) {
        return QN_NULL_OBJ;
    }
    qn_obj_t dest[2];
    instance_lookup(self_in, name, QN_LOOKUP_SLOT_unary_op, dest);
    if (dest[0] == QN_MARK_OBJ) {
        qn_obj_t native = native_part(self_in);
        const qn_obj_type_t *native_type = qn_obj_get_type(native);
        return QN_OBJ_TYPE_HAS_SLOT(native_type, unary_op) ? QN_OBJ_TYPE_GET_SLOT(native_type, unary_op)(op, native)
                                                          : QN_NULL_OBJ;
    }
    if (dest[0] == QN_NULL_OBJ) {
        if (op != QN_UNARY_OP_HASH) {
            return QN_NULL_OBJ;
        }
        // Equality without a hash makes an object unhashable; otherwise it hashes by identity.
        instance_lookup(self_in, QN_QSTR___eq__, QN_LOOKUP_SLOT_NONE, dest);
        return dest[0] != QN_NULL_OBJ ? QN_NULL_OBJ : QN_OBJ_NEW_SMALL_INT((qn_uint_t)self_in);
    }
    return checked_unary_result(op, call_found(dest, 0, 0, nullptr));
}

qn_obj_t qn_obj_instance_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in) {
    qstr name = qn_binary_op_method_name[op];
    if (name == 0) {
        return QN_NULL_OBJ;
    }
    qn_obj_t dest[2];
    instance_lookup(lhs_in, name, QN_LOOKUP_SLOT_binary_op, dest);
    if (dest[0] == QN_NULL_OBJ) {
        return QN_NULL_OBJ;
    }
    if (dest[0] == QN_MARK_OBJ) {
        qn_obj_t native = native_part(lhs_in);
        const qn_obj_type_t *native_type = qn_obj_get_type(native);
        // Only the left operand is replaced by its native part; rhs_in is handed over as it is,
        // even when it is an instance too.
        return QN_OBJ_TYPE_HAS_SLOT(native_type, binary_op) ? QN_OBJ_TYPE_GET_SLOT(native_type, binary_op)(op, native, rhs_in)
                                                           : QN_NULL_OBJ;
    }
    qn_obj_t result = call_found_1(dest, rhs_in);
    // Here the left operand is the container. Whatever __contains__ returns is reduced to True or
    // False: a returned 5 becomes True.
    if (op == QN_BINARY_OP_CONTAINS) {
        return qn_obj_new_bool(qn_obj_is_true(result));
    }
    // NotImplemented is turned into null, the same answer as for a missing method, so callers have
    // one case to handle.
    return result == qn_const_notimplemented ? QN_NULL_OBJ : result;
}

qn_obj_t qn_obj_instance_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    // value selects the operation: QN_MARK_OBJ loads, null deletes, anything else is stored. For
    // obj[3] = 7 the name is __setitem__ and the method is called with 3 and 7.
    qstr name = value == QN_MARK_OBJ ? QN_QSTR___getitem__ : value == QN_NULL_OBJ ? QN_QSTR___delitem__ : QN_QSTR___setitem__;
    qn_obj_t dest[2];
    instance_lookup(self_in, name, QN_LOOKUP_SLOT_subscr, dest);
    if (dest[0] == QN_NULL_OBJ) {
        return QN_NULL_OBJ;
    }
    if (dest[0] == QN_MARK_OBJ) {
        qn_obj_t native = native_part(self_in);
        const qn_obj_type_t *native_type = qn_obj_get_type(native);
        return QN_OBJ_TYPE_HAS_SLOT(native_type, subscr) ? QN_OBJ_TYPE_GET_SLOT(native_type, subscr)(native, index, value)
                                                        : QN_NULL_OBJ;
    }
    if (value == QN_MARK_OBJ) {
        return call_found_1(dest, index);
    }
    if (value == QN_NULL_OBJ) {
        call_found_1(dest, index);
    } else {
        call_found_2(dest, index, value);
    }
    // The results of __setitem__ and __delitem__ are dropped; None is returned because null would
    // mean that the operation is unsupported.
    return qn_const_none;
}

// Iteration by index over __getitem__ until it raises IndexError or StopIteration.
typedef struct _getitem_iter_t {
    // The base must come first, so that a pointer to this struct can be used as an object pointer.
    qn_obj_base_t base;
    qn_obj_t getitem[2];  // the bound lookup result
    // The index to ask for next; it moves only after an item was delivered.
    qn_int_t index;
} getitem_iter_t;
static_assert(sizeof(getitem_iter_t) <= sizeof(qn_obj_iter_buf_t), "fits the caller's iterator buffer");

static qn_obj_t getitem_iter_next(qn_obj_t self_in) {
    getitem_iter_t *self = (getitem_iter_t *)QN_OBJ_TO_PTR(self_in);
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass and nonzero when an exception lands here. The normal
    // path must call nlr_pop before returning, since the buffer lives in this stack frame; after
    // an exception it is already unlinked.
    if (nlr_push(&nlr) == 0) {
        qn_obj_t item = call_found_1(self->getitem, QN_OBJ_NEW_SMALL_INT(self->index));
        nlr_pop();
        self->index++;
        return item;
    }
    qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
    // Both exceptions end the iteration, reported as null. Others are raised again unchanged, so
    // an error inside __getitem__ is not taken for the end of the sequence.
    if (qn_obj_exception_match(exc, &qn_type_IndexError) || qn_obj_exception_match(exc, &qn_type_StopIteration)) {
        return QN_NULL_OBJ;
    }
    nlr_jump(nlr.ret_val);
}

// With QN_TYPE_FLAG_ITER_NEXT the iter slot holds the next function directly, as the iterator
// itself needs no further iterator.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(getitem_iter_type, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, getitem_iter_next);

qn_obj_t qn_obj_instance_getiter(qn_obj_t self_in, qn_obj_iter_buf_t *iter_buf) {
    qn_obj_t dest[2];
    instance_lookup(self_in, QN_QSTR___iter__, QN_LOOKUP_SLOT_iter, dest);
    if (dest[0] == QN_MARK_OBJ) {
        qn_obj_t native = native_part(self_in);
        const qn_obj_type_t *native_type = qn_obj_get_type(native);
        // A native type with this flag is already an iterator, so its object is returned and
        // iter_buf stays unused.
        if (native_type->flags & QN_TYPE_FLAG_ITER_NEXT) {
            return native;
        }
        // A caller may pass no buffer; the iterator then gets one on the heap.
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(qn_obj_iter_buf_t);
        }
        return qn_getiter(native, iter_buf);
    }
    if (dest[0] != QN_NULL_OBJ) {
        return call_found(dest, 0, 0, nullptr);
    }
    // No __iter__: a class with __getitem__ is iterated by index.
    instance_lookup(self_in, QN_QSTR___getitem__, QN_LOOKUP_SLOT_NONE, dest);
    if (dest[0] == QN_NULL_OBJ) {
        return QN_NULL_OBJ;
    }
    // An iterator placed in the caller's buffer is valid only as long as that buffer; without a
    // buffer it is a heap object.
    getitem_iter_t *it = (getitem_iter_t *)(iter_buf != nullptr ? (void *)iter_buf : m_new_obj(qn_obj_iter_buf_t));
    it->base.type = &getitem_iter_type;
    // Both words of the lookup are kept, so __getitem__ is looked up once and then called with 0,
    // 1, 2 and so on. The saved first argument also keeps a reference to the instance.
    it->getitem[0] = dest[0];
    it->getitem[1] = dest[1];
    it->index = 0;
    return QN_OBJ_FROM_PTR(it);
}

qn_int_t qn_obj_instance_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    qn_obj_t dest[2];
    instance_lookup(self_in, QN_QSTRnull, QN_LOOKUP_SLOT_buffer, dest);  // no name: only a native base answers
    // Nonzero is the failure result. An instance without a native base, or with one that has no
    // buffer slot, therefore reports that it has no buffer.
    if (dest[0] != QN_MARK_OBJ) {
        return 1;
    }
    qn_obj_t native = native_part(self_in);
    const qn_obj_type_t *native_type = qn_obj_get_type(native);
    return QN_OBJ_TYPE_HAS_SLOT(native_type, buffer) ? QN_OBJ_TYPE_GET_SLOT(native_type, buffer)(native, info, flags) : 1;
}
