// The type `type`: type(x), class creation type(name, bases, dict), attributes of type objects, calling
// a type, the name lookup through a class and its bases, and the subclass tests.
// Relies on py/objtype.h, py/runtime.h, the dict and tuple types.
#include "py/objtype.h"
#include "py/methodcache.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Builds, calls, inspects and changes type objects, and holds the attribute search that classes
// and instances share. Three arguments to type_make_new lead to type_new, which fills the slots,
// scans the class dictionary, runs the __set_name__ hooks and finally marks the bases. A parent
// slot holds either one type or a tuple of bases, and the code that climbs a hierarchy must branch
// on which it finds. Loads through type_attr try the class chain before the metaclass. Stores
// clear the method cache and keep the special-accessor flag right, which subclasses copy at
// creation.
static inline const qn_obj_type_t *as_type(qn_obj_t o) {
    return (const qn_obj_type_t *)QN_OBJ_TO_PTR(o);
}

// ---------------------------------------------------------------------------------------------------
// Lookup through a class and its bases: depth first, left to right, `object` left out.

static bool native_has_slot(const qn_obj_type_t *type, uint8_t slot_offset) {
    // The slot index bytes are read as an array that begins at make_new, so those fields must stay
    // adjacent and in order. slot_offset counts from 1: offset 1 reads slot_index_make_new itself.
    // An index of zero means the slot is absent.
    const uint8_t *index = &type->slot_index_make_new;
    if (index[slot_offset - 1] != 0) {
        return true;
    }
    // A type may also declare iteration through its flags, so an empty iter index alone does not
    // settle the question.
    return slot_offset == QN_LOOKUP_SLOT_iter && (type->flags & QN_TYPE_FLAG_ITER_MASK);
}

// The receiver a member found in `found` binds to. Native code of a native base works on its own
// object, so methods and properties of a native type get the instance's native part.
static qn_obj_t binding_self(const struct class_lookup_data *lookup, const qn_obj_type_t *found, qn_obj_t member) {
    qn_obj_t obj = lookup->obj;
    // These cases keep the original receiver. The instance test must come before the cast below,
    // since a class reached through super has no subobj, and a member that is no heap object has
    // no type flags to read.
    if (found == &qn_type_object || !qn_obj_is_native_type(found) || !qn_obj_is_instance(obj) ||
        !qn_obj_is_obj(member)) {
        return obj;
    }
    const qn_obj_type_t *member_type = qn_obj_get_type(member);
    if (!(member_type->flags & QN_TYPE_FLAG_METHOD_BINDING)) {
        return obj;
    }
    qn_obj_t native = ((qn_obj_instance_t *)QN_OBJ_TO_PTR(obj))->subobj[0];
    qn_obj_assert_native_inited(native);
    return native;
}

// dest[0] must be null on entry and is still null on return when nothing was found. QN_MARK_OBJ
// there reports a native slot; otherwise dest holds the member, with its receiver in dest[1] if it
// was bound. The loop follows the last base of each class and recurses for the others.
void qn_obj_class_lookup(struct class_lookup_data *lookup, const qn_obj_type_t *type) {
    qn_obj_t *dest = lookup->dest;
    for (;;) {
        // At a native type the slot wins over the dictionary. Python classes nearer the start have
        // already been searched by then, so their overrides still come first.
        if (lookup->slot_offset != QN_LOOKUP_SLOT_NONE && qn_obj_is_native_type(type) &&
            native_has_slot(type, lookup->slot_offset)) {
            dest[0] = QN_MARK_OBJ;
            return;
        }
        if (QN_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            qn_obj_dict_t *locals = QN_OBJ_TYPE_GET_SLOT(type, locals_dict);
            qn_map_elem_t *elem = qn_map_lookup(&locals->map, QN_OBJ_NEW_QSTR(lookup->attr), QN_MAP_LOOKUP);
            if (elem != nullptr) {
                if (lookup->is_type && qn_obj_is_native_type(type) && type != &qn_type_object &&
                    qn_obj_is_obj(elem->value) && (qn_obj_get_type(elem->value)->flags & QN_TYPE_FLAG_NATIVE_FUN)) {
                    // Sub.append from a list subclass: checked (and unwrapped) like list.append.
                    dest[0] = qn_obj_new_checked_fun(type, elem->value);
                } else if (lookup->is_type) {
                    // A lookup on a class supplies no receiver. It passes the class the lookup was
                    // made for, which may be a subclass of the type where the member was found.
                    qn_convert_member_lookup(QN_NULL_OBJ, as_type(lookup->obj), elem->value, dest);
                } else if (qn_obj_is_type(elem->value, &qn_type_property)) {
                    dest[0] = elem->value;  // the caller runs it
                } else {
                    // Here the member is reached through an instance, so it gets a receiver: the
                    // instance or, for a method of a native base, its native part.
                    qn_convert_member_lookup(binding_self(lookup, type, elem->value), type, elem->value, dest);
                }
                return;
            }
        }
        // Native types with an attribute slot (exceptions) answer through their native object. Only a
        // real instance has one: through super the object may be a class.
        if (!lookup->is_type && qn_obj_is_instance(lookup->obj) && qn_obj_is_native_type(type) &&
            type != &qn_type_object) {
            qn_obj_t native = ((qn_obj_instance_t *)QN_OBJ_TO_PTR(lookup->obj))->subobj[0];
            qn_load_own_method_maybe(native, lookup->attr, dest);
            // When the native object has no such attribute, the search goes on to the parent.
            if (dest[0] != QN_NULL_OBJ) {
                return;
            }
        }
        if (!QN_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return;
        }
        const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent == nullptr) {
            return;
        }
        // Types and tuples both begin with qn_obj_base_t, so the first word of the parent tells a
        // single base from a tuple of bases.
        if (parent->type == &qn_type_tuple) {
            const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
            if (bases->len == 0) {
                return;
            }
            // Stops short of the last base, which the outer loop takes over, so a chain of single
            // bases needs no extra stack. Writing i + 1 < len avoids a subtraction that could
            // wrap.
            for (size_t i = 0; i + 1 < bases->len; i++) {
                if (bases->items[i] == QN_OBJ_FROM_PTR(&qn_type_object)) {
                    continue;
                }
                qn_obj_class_lookup(lookup, as_type(bases->items[i]));
                // This test for a hit works only because a failed search leaves dest[0] null.
                if (dest[0] != QN_NULL_OBJ) {
                    return;
                }
            }
            type = as_type(bases->items[bases->len - 1]);
        } else {
            type = (const qn_obj_type_t *)parent;
        }
        // The test follows the body, so object is left out when reached as a parent but is
        // searched when the lookup starts there.
        if (type == &qn_type_object) {
            return;
        }
    }
}

// Adds up the native types first met on each path upwards, without climbing past them or counting
// object. For class A(list) and class B(A, dict), B counts 2, list and dict. last receives the
// most recent one found and is left untouched when the result is 0.
size_t qn_obj_type_count_native_bases(const qn_obj_type_t *type, const qn_obj_type_t **last) {
    size_t count = 0;
    for (;;) {
        if (type == &qn_type_object) {
            return count;
        }
        if (qn_obj_is_native_type(type)) {
            *last = type;
            return count + 1;
        }
        if (!QN_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return count;
        }
        const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type != &qn_type_tuple) {
            type = (const qn_obj_type_t *)parent;
            continue;
        }
        const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
        for (size_t i = 0; i < bases->len; i++) {
            count += qn_obj_type_count_native_bases(as_type(bases->items[i]), last);
        }
        return count;
    }
}

// ---------------------------------------------------------------------------------------------------
// Creating a class.

// A property, a descriptor, __setattr__ or __delattr__: instance attribute access must run the slow path.
static bool check_for_special_accessors(qn_obj_t key, qn_obj_t value) {
    // Keys are compared as words, which works because attribute names are stored as interned
    // strings.
    if (key == QN_OBJ_NEW_QSTR(QN_QSTR___setattr__) || key == QN_OBJ_NEW_QSTR(QN_QSTR___delattr__) ||
        qn_obj_is_type(value, &qn_type_property)) {
        return true;
    }
    // A quick filter that spares plain values the three method lookups below.
    if (!qn_obj_may_be_descriptor(value)) {
        return false;
    }
    static const uint16_t descriptor_methods[] = {QN_QSTR___get__, QN_QSTR___set__, QN_QSTR___delete__};
    // One of the three methods is enough to make the value a descriptor.
    for (uint16_t name : descriptor_methods) {
        qn_obj_t dest[2];
        qn_load_method_protected(value, name, dest, true);
        if (dest[0] != QN_NULL_OBJ) {
            return true;
        }
    }
    return false;
}

// A pending __set_name__ call; the four words are also the argument block (method, self, owner, name)
// of the call, with the link to the next node in the owner's word until the call is made.
typedef struct _setname_list_t {
    // The order of the four fields is the calling convention of qn_call_method_n_kw and must not
    // change.
    qn_obj_t meth;
    qn_obj_t self;
    qn_obj_t next_or_owner;
    qn_obj_t name;
} setname_list_t;

// Works in stages: check the bases, allocate and fill the type, scan its dictionary, check the
// native layout, run the hooks, then mark the bases. The checks that can refuse the class come
// before the hooks, so a refused class has run no __set_name__.
static qn_obj_t type_new(qstr name, qn_obj_t bases_in, qn_obj_t locals_in) {
    const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(bases_in);
    uint16_t base_flags = 0;
    for (size_t i = 0; i < bases->len; i++) {
        qn_obj_t base = bases->items[i];
        if (!qn_obj_is_type(base, &qn_type_type)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("bases must be types, not %s"),
                              qn_obj_get_type_str(base));
        }
        // An instance of the subclass needs its base to be constructible, so a type without
        // make_new can't be a base.
        if (!QN_OBJ_TYPE_HAS_SLOT(as_type(base), make_new)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("type '%q' isn't an acceptable base type"),
                              (qstr)as_type(base)->name);
        }
        // Special accessors are inherited: if one base needs the slow attribute path, so do
        // instances of the new class.
        base_flags |= as_type(base)->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS;
    }

    // Blocks come zero-filled: absent slots have index 0.
    qn_obj_full_type_t *cls = (qn_obj_full_type_t *)qn_obj_malloc_helper(sizeof(qn_obj_full_type_t), &qn_type_type);
    qn_obj_type_t *t = (qn_obj_type_t *)cls;
    t->flags = QN_TYPE_FLAG_USER_CLASS | QN_TYPE_FLAG_EQ_IRREFLEXIVE | QN_TYPE_FLAG_EQ_ANY_TYPE |
               QN_TYPE_FLAG_EQ_OWN_NE | base_flags;
    t->name = name;
    // The last argument is the slot's position in the table. Positions start at 1, since 0 means
    // absent, and each slot needs one of its own.
    QN_OBJ_TYPE_SET_SLOT(t, make_new, qn_obj_instance_make_new, 1);
    QN_OBJ_TYPE_SET_SLOT(t, print, qn_obj_instance_print, 2);
    QN_OBJ_TYPE_SET_SLOT(t, call, qn_obj_instance_call, 3);
    QN_OBJ_TYPE_SET_SLOT(t, unary_op, qn_obj_instance_unary_op, 4);
    QN_OBJ_TYPE_SET_SLOT(t, binary_op, qn_obj_instance_binary_op, 5);
    QN_OBJ_TYPE_SET_SLOT(t, attr, qn_obj_instance_attr, 6);
    QN_OBJ_TYPE_SET_SLOT(t, subscr, qn_obj_instance_subscr, 7);
    QN_OBJ_TYPE_SET_SLOT(t, iter, qn_obj_instance_getiter, 8);
    QN_OBJ_TYPE_SET_SLOT(t, buffer, qn_obj_instance_get_buffer, 9);
    // The class keeps the very dictionary it was given, so the change to __new__ below is seen
    // through the class.
    QN_OBJ_TYPE_SET_SLOT(t, locals_dict, QN_OBJ_TO_PTR(locals_in), 10);
    if (bases->len > 0) {
        // One base is stored directly and several as the tuple, the two forms that readers of the
        // parent slot tell apart. A class without bases has no parent slot.
        if (bases->len == 1) {
            QN_OBJ_TYPE_SET_SLOT(t, parent, QN_OBJ_TO_PTR(bases->items[0]), 11);
        } else {
            QN_OBJ_TYPE_SET_SLOT(t, parent, QN_OBJ_TO_PTR(bases_in), 11);
        }
        const qn_obj_type_t *first = as_type(bases->items[0]);
        // The protocol comes from the first base alone, and its slot stays absent when that base
        // has none.
        if (QN_OBJ_TYPE_HAS_SLOT(first, protocol)) {
            QN_OBJ_TYPE_SET_SLOT(t, protocol, QN_OBJ_TYPE_GET_SLOT(first, protocol), 12);
        }
    }

    qn_map_t *locals = qn_obj_dict_get_map(locals_in);
    setname_list_t *setname_head = nullptr;
    setname_list_t **setname_tail = &setname_head;
    for (size_t i = 0; i < locals->alloc; i++) {
        if (!qn_map_slot_is_filled(locals, i)) {
            continue;
        }
        qn_obj_t key = locals->table[i].key;
        qn_obj_t value = locals->table[i].value;
        // Once the flag is set, by a base or an earlier entry, the costlier check is skipped for
        // the remaining entries.
        if (!(t->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(key, value)) {
            t->flags |= QN_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        qn_obj_t dest[2] = {QN_NULL_OBJ, QN_NULL_OBJ};
        if (qn_obj_may_be_descriptor(value)) {
            qn_load_method_maybe(value, QN_QSTR___set_name__, dest);
        }
        // Hooks are queued and not called here because they run Python code that could change the
        // dictionary while its table is being walked.
        if (dest[0] != QN_NULL_OBJ) {
            setname_list_t *node = m_new_obj(setname_list_t);
            node->meth = dest[0];
            node->self = dest[1];
            node->next_or_owner = QN_NULL_OBJ;
            node->name = key;
            *setname_tail = node;
            // The tail points at the link word of the newest node, so appending needs no walk and
            // the hooks run in table order.
            setname_tail = (setname_list_t **)&node->next_or_owner;
        }
    }

    const qn_obj_type_t *native_base = nullptr;
    // The parent slot must be set before this call, which climbs from the new class itself. An
    // instance has room for one native part, so class X(list, dict) counts 2 and is refused.
    if (qn_obj_type_count_native_bases(t, &native_base) > 1) {
        qn_raise_TypeError(QN_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }

    qn_map_elem_t *new_elem = qn_map_lookup(locals, QN_OBJ_NEW_QSTR(QN_QSTR___new__), QN_MAP_LOOKUP);
    // Python calls __new__ with the class as an explicit argument, so a plain function is wrapped
    // as a static method to keep it from being bound. This precedes the hooks, which could change
    // the dictionary and leave new_elem stale.
    if (new_elem != nullptr && qn_obj_is_obj(new_elem->value) && qn_obj_get_type(new_elem->value)->name == QN_QSTR_function) {
        new_elem->value = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_staticmethod), new_elem->value);
    }

    for (setname_list_t *node = setname_head; node != nullptr;) {
        // The link must be read before the next line overwrites it with the owner.
        setname_list_t *next = (setname_list_t *)QN_OBJ_TO_PTR(node->next_or_owner);
        node->next_or_owner = QN_OBJ_FROM_PTR(cls);
        // The node itself is the argument block: two arguments, owner and name, follow the method
        // and its self. It can be freed once the call returns.
        qn_call_method_n_kw(2, 0, (const qn_obj_t *)node);
        m_del_obj(setname_list_t, node);
        node = next;
    }

    // Only a class that came into being marks its bases: a failed creation leaves them as they were.
    // A base may have gained a special accessor while __set_name__ ran, so its bit is taken again.
    for (size_t i = 0; i < bases->len; i++) {
        qn_obj_type_t *base = (qn_obj_type_t *)QN_OBJ_TO_PTR(bases->items[i]);
        t->flags |= base->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS;
        // The mark makes type_attr refuse to add a special accessor to the base later. It is
        // written to Python classes alone; native types are skipped.
        if (base->flags & QN_TYPE_FLAG_USER_CLASS) {
            base->flags |= QN_TYPE_FLAG_SUBCLASSED;
        }
    }
    qn_method_cache_clear();  // the new class may sit where a dead one did
    return QN_OBJ_FROM_PTR(cls);
}

// ---------------------------------------------------------------------------------------------------
// The type object `type`.

static void type_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_printf(print, "<class '%q'>", (qstr)as_type(self_in)->name);
}

// The header of a Python class names `type` even if a metaclass made it, because type_new
// allocates it so. The metaclass is therefore asked for separately: for class C(metaclass=M),
// type(C) is M.
qn_obj_t qn_obj_type_of(qn_obj_t o) {
    if (qn_obj_is_user_class(o)) {
        qn_obj_t meta = qn_obj_get_metaclass(o);
        if (meta != QN_NULL_OBJ) {
            return meta;
        }
    }
    return QN_OBJ_FROM_PTR(qn_obj_get_type(o));
}

static qn_obj_t type_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 3, false);
    if (n_args == 1) {
        return qn_obj_type_of(args[0]);
    }
    // The range check above lets two arguments through, so they are refused here.
    if (n_args != 3) {
        qn_raise_TypeError(QN_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
    static const char *const wanted[3] = {"str", "tuple", "dict"};
    // The three tests are made up front, and the loop then reports the first wrong argument by its
    // position, counted from 1.
    bool right[3] = {qn_obj_is_str(args[0]), qn_obj_is_type(args[1], &qn_type_tuple),
                     qn_obj_is_dict_or_ordereddict(args[2])};
    for (int i = 0; i < 3; i++) {
        if (!right[i]) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("type.__new__() argument %d must be %s, not %s"), i + 1,
                              wanted[i], qn_obj_get_type_str(args[i]));
        }
    }
    return type_new(qn_obj_str_get_qstr(args[0]), args[1], args[2]);
}

qn_obj_t qn_obj_type_make_instance(const qn_obj_type_t *self, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    if (!QN_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    return QN_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// A member defined by a Python class in a metaclass's hierarchy (type's own members are left out), into
// dest bound to the class cls; false when there is none.
static bool metaclass_member(qn_obj_t cls, qn_obj_t meta, qstr attr, qn_obj_t *dest);

static qn_obj_t type_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_type_t *self = as_type(self_in);
    // Native types skip the metaclass query.
    qn_obj_t meta = (self->flags & QN_TYPE_FLAG_USER_CLASS) ? qn_obj_get_metaclass(self_in) : QN_NULL_OBJ;
    qn_obj_t call[2];
    if (meta != QN_NULL_OBJ && metaclass_member(self_in, meta, QN_QSTR___call__, call)) {
        // The metaclass's __call__ decides what calling the class makes (a singleton, a registry...).
        if (call[1] == QN_NULL_OBJ) {
            return qn_call_function_n_kw(call[0], n_args, n_kw, args);
        }
        // A keyword argument takes two words, its name and its value. C(1, 2, k=3) needs 1 + 2 + 2
        // = 5 words: the receiver, 1, 2, k and 3.
        size_t n_words = 1 + n_args + 2 * n_kw;
        qn_obj_t *with_self = m_new(qn_obj_t, n_words);
        with_self[0] = call[1];
        for (size_t i = 1; i < n_words; i++) {
            with_self[i] = args[i - 1];
        }
        // The receiver counts as one more positional argument; the keyword count is unchanged.
        qn_obj_t result = qn_call_function_n_kw(call[0], n_args + 1, n_kw, with_self);
        m_del(qn_obj_t, with_self, n_words);
        return result;
    }
    // Without a metaclass __call__, calling a class goes straight to its make_new slot.
    return qn_obj_type_make_instance(self, n_args, n_kw, args);
}

// Serves as __dict__ for a type that has no dictionary of its own.
static const qn_obj_dict_t type_empty_locals_dict = {{&qn_type_dict}, {1, 1, 1, 0, 0, 0, nullptr}};

// The classes in the order attribute lookup searches them: the class, then its bases depth first and left
// to right, each once, and object last.
static void mro_add(qn_obj_t list, const qn_obj_type_t *type) {
    // object is held back here and appended by type_mro, so that it comes last and once.
    if (type == &qn_type_object) {
        return;
    }
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(list, &len, &items);
    // Stopping at a class already listed also skips its bases, which its first visit takes care
    // of. For D(B, C) where B and C both derive from A, the list is D, B, A, C, and then object.
    for (size_t i = 0; i < len; i++) {
        if (items[i] == QN_OBJ_FROM_PTR(type)) {
            return;
        }
    }
    qn_obj_list_append(list, QN_OBJ_FROM_PTR(type));
    if (!QN_OBJ_TYPE_HAS_SLOT(type, parent) || QN_OBJ_TYPE_GET_SLOT(type, parent) == nullptr) {
        return;
    }
    const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
    if (parent->type == &qn_type_tuple) {
        const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
        for (size_t i = 0; i < bases->len; i++) {
            mro_add(list, as_type(bases->items[i]));
        }
    } else {
        mro_add(list, (const qn_obj_type_t *)parent);
    }
}

static qn_obj_t type_mro(qn_obj_t self_in) {
    if (!qn_obj_is_type(self_in, &qn_type_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("mro() needs a type"));
    }
    // For object itself mro_add adds nothing, so the result is a list holding just object.
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    mro_add(list, (const qn_obj_type_t *)QN_OBJ_TO_PTR(self_in));
    qn_obj_list_append(list, QN_OBJ_FROM_PTR(&qn_type_object));
    return list;
}
static QN_DEFINE_CONST_FUN_OBJ_1(type_mro_obj, type_mro);

static bool metaclass_member(qn_obj_t cls, qn_obj_t meta, qstr attr, qn_obj_t *dest) {
    size_t len;
    qn_obj_t *classes;
    qn_obj_get_array(type_mro(meta), &len, &classes);
    for (size_t i = 0; i < len; i++) {
        const qn_obj_type_t *type = as_type(classes[i]);
        // Skipping native types is what leaves out type's own members. Without it a search for
        // __call__ or __init__ could stop at something that no Python metaclass defined.
        if (!(type->flags & QN_TYPE_FLAG_USER_CLASS) || !QN_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            continue;
        }
        qn_map_t *map = &QN_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        qn_map_elem_t *elem = qn_map_lookup(map, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
        if (elem == nullptr) {
            continue;
        }
        // A property is run here with the class as its receiver, so dest[0] gets the finished
        // value and dest[1] stays null.
        if (qn_obj_is_type(elem->value, &qn_type_property)) {
            qn_obj_t getter = ((const qn_obj_property_t *)QN_OBJ_TO_PTR(elem->value))->proxy[0];
            // A property without a getter raises here, so the search does not go on to other
            // classes.
            if (getter == qn_const_none) {
                qn_raise_AttributeError(QN_ERROR_TEXT("unreadable attribute"));
            }
            dest[0] = qn_call_function_1(getter, cls);
            dest[1] = QN_NULL_OBJ;
        } else {
            // Binds to cls, because a class is the instance of its metaclass.
            qn_convert_member_lookup(cls, type, elem->value, dest);
        }
        return true;
    }
    return false;
}

static void type_attr_load(const qn_obj_type_t *self, qstr attr, qn_obj_t *dest) {
    if (attr == QN_QSTR___name__) {
        dest[0] = QN_OBJ_NEW_QSTR(self->name);
    } else if (attr == QN_QSTR___dict__) {
        const qn_obj_dict_t *locals = QN_OBJ_TYPE_HAS_SLOT(self, locals_dict) ? QN_OBJ_TYPE_GET_SLOT(self, locals_dict)
                                                                              : &type_empty_locals_dict;
        // A fixed dictionary can't be changed and is handed out directly. Otherwise the caller
        // gets a copy that is then fixed: a read-only snapshot that does not follow later changes
        // to the class.
        if (locals->map.is_fixed) {
            dest[0] = QN_OBJ_FROM_PTR(locals);
        } else {
            dest[0] = qn_obj_dict_copy(QN_OBJ_FROM_PTR(locals));
            qn_obj_dict_get_map(dest[0])->is_fixed = 1;
        }
    } else if (attr == QN_QSTR___bases__) {
        if (self == &qn_type_object) {
            dest[0] = qn_const_empty_tuple;
            return;
        }
        // A class with no parent slot, or a null one, still reports (object,) as its bases.
        qn_obj_t parent = QN_OBJ_FROM_PTR(&qn_type_object);
        if (QN_OBJ_TYPE_HAS_SLOT(self, parent) && QN_OBJ_TYPE_GET_SLOT(self, parent) != nullptr) {
            parent = QN_OBJ_FROM_PTR(QN_OBJ_TYPE_GET_SLOT(self, parent));
        }
        // Several bases are already stored as a tuple. A single base is wrapped, so the result is
        // a tuple in both cases.
        dest[0] = qn_obj_is_type(parent, &qn_type_tuple) ? parent : qn_obj_new_tuple(1, &parent);
    } else if (attr == QN_QSTR___mro__) {
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(type_mro(QN_OBJ_FROM_PTR(self)), &len, &items);
        dest[0] = qn_obj_new_tuple(len, items);
    } else {
        struct class_lookup_data lookup = {QN_OBJ_FROM_PTR(self), attr, QN_LOOKUP_SLOT_NONE, dest, true};
        qn_obj_class_lookup(&lookup, self);
        // The metaclass is asked after the class chain, so a member of the class or its bases
        // hides one of the same name in the metaclass.
        if (dest[0] == QN_NULL_OBJ && (self->flags & QN_TYPE_FLAG_USER_CLASS)) {
            // Methods and properties of the metaclass are attributes of the classes it made.
            qn_obj_t meta = qn_obj_get_metaclass(QN_OBJ_FROM_PTR(self));
            if (meta != QN_NULL_OBJ) {
                metaclass_member(QN_OBJ_FROM_PTR(self), meta, attr, dest);
            }
        }
        // Comes last so that a class or metaclass may define its own mro. Putting the type in
        // dest[1] binds the method to it.
        if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR_mro) {
            dest[0] = QN_OBJ_FROM_PTR(&type_mro_obj);
            dest[1] = QN_OBJ_FROM_PTR(self);
        }
    }
}

static void type_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    qn_obj_type_t *self = (qn_obj_type_t *)QN_OBJ_TO_PTR(self_in);
    // dest carries both request and answer. On entry a null dest[0] asks for a load; otherwise
    // dest[1] holds the value to store, or null for a delete. After a store or delete, a null
    // dest[0] reports success.
    if (dest[0] == QN_NULL_OBJ) {
        type_attr_load(self, attr, dest);
        return;
    }
    // Store or delete: only a Python class's own dictionary is writable; leaving dest[0] refuses.
    if (!QN_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    qn_obj_dict_t *locals = QN_OBJ_TYPE_GET_SLOT(self, locals_dict);
    // A fixed dictionary is refused, which keeps the constant tables of native types from being
    // written.
    if (locals == nullptr || locals->map.is_fixed) {
        return;
    }
    qn_obj_t key = QN_OBJ_NEW_QSTR(attr);
    // Cached lookups may refer to the entry that is about to change, in this class or in one
    // derived from it.
    qn_method_cache_clear();
    if (dest[1] == QN_NULL_OBJ) {
        // If the name is missing, dest[0] keeps its value and the caller sees the delete as
        // refused. A successful delete leaves the accessor flag set.
        if (qn_map_lookup(&locals->map, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = QN_NULL_OBJ;
        }
        return;
    }
    // This runs before the dictionary is touched, so a refused accessor leaves the class's entries
    // as they were. A class that already has the flag skips the test, since its subclasses took
    // the flag as well.
    if (!(self->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(key, dest[1])) {
        if (self->flags & QN_TYPE_FLAG_SUBCLASSED) {
            // Subclasses took their flags when they were made; they would miss this accessor.
            qn_raise_AttributeError(QN_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= QN_TYPE_FLAG_SPECIAL_ACCESSORS;
    }
    qn_map_lookup(&locals->map, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = QN_NULL_OBJ;
}

// type.__init__(...), for a metaclass's __init__ reaching it through super() (where object's would
// refuse the arguments); type.__new__ is the slot wrapper of type's constructor (py/objslotwrapper.cpp).
static qn_obj_t type___init__(size_t n_args, const qn_obj_t *args) {
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(type___init___fun_obj, 0, 4, type___init__);
// Wrapped as a static method so that no receiver is added: the function accepts up to four
// arguments and ignores them.
static const qn_obj_static_class_method_t type___init___obj = {{&qn_type_staticmethod}, QN_OBJ_FROM_PTR(&type___init___fun_obj)};

static const qn_rom_map_elem_t type_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___init__), QN_ROM_PTR(&type___init___obj)},
};
static QN_DEFINE_CONST_DICT(type_locals_dict, type_locals_dict_table);

// Classes made by type_new carry this type in their header, so calling one runs type_call and
// reading or setting its attributes runs type_attr.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_type, QN_QSTR_type, QN_TYPE_FLAG_NONE, make_new, type_make_new, print, type_print,
                         call, type_call, attr, type_attr, locals_dict, &type_locals_dict);

// ---------------------------------------------------------------------------------------------------
// Subclass tests.

qn_obj_t qn_obj_is_subclass(qn_obj_t object, qn_obj_t classinfo) {
    size_t len;
    const qn_obj_t *items;
    if (qn_obj_is_type(classinfo, &qn_type_type)) {
        // A single class is treated as a tuple of one, read from the parameter itself.
        len = 1;
        items = &classinfo;
    } else if (qn_obj_is_type(classinfo, &qn_type_tuple)) {
        const qn_obj_tuple_t *tuple = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(classinfo);
        len = tuple->len;
        items = tuple->items;
    } else {
        qn_raise_TypeError(QN_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    // The whole tuple is checked before a class is tested, so issubclass(int, (int, 3)) raises
    // TypeError even though the first entry matches. Nested tuples are refused too.
    for (size_t i = 0; i < len; i++) {
        if (!qn_obj_is_type(items[i], &qn_type_type)) {
            qn_raise_TypeError(QN_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
        }
    }
    for (size_t i = 0; i < len; i++) {
        // object matches at once, without a walk through the hierarchy. The cast requires object
        // to be a type, which both callers below see to.
        if (items[i] == QN_OBJ_FROM_PTR(&qn_type_object) || qn_obj_is_subclass_fast(as_type(object), as_type(items[i]))) {
            return qn_const_true;
        }
    }
    // An empty tuple ends here as well, so it matches nothing.
    return qn_const_false;
}

static qn_obj_t builtin_isinstance(qn_obj_t obj, qn_obj_t classinfo) {
    // Going through qn_obj_type_of makes isinstance(C, M) true for a class C made by metaclass M.
    return qn_obj_is_subclass(qn_obj_type_of(obj), classinfo);
}
QN_DEFINE_CONST_FUN_OBJ_2(qn_builtin_isinstance_obj, builtin_isinstance);

static qn_obj_t builtin_issubclass(qn_obj_t cls, qn_obj_t classinfo) {
    if (!qn_obj_is_type(cls, &qn_type_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return qn_obj_is_subclass(cls, classinfo);
}
QN_DEFINE_CONST_FUN_OBJ_2(qn_builtin_issubclass_obj, builtin_issubclass);
