// Runtime operations in their first form: operators with the small-int fast paths, attribute lookup
// through slots and member tables, calls, iteration, argument-count checks and pending events.
// Relies on py/runtime.h, the map of py/map.h, py/stackctrl.h and the host's main-thread wake-up (py/qnhost.h).
#include "py/runtime.h"
#include "py/map.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/stackctrl.h"
#include "py/qnhost.h"

// Indexed by the operator's number, so the order must follow qn_unary_op_t exactly. A 0 marks an
// operator with no method name. The TypeError raised in qn_unary_op takes its method name from
// here.
const byte qn_unary_op_method_name[QN_UNARY_OP_NUM_RUNTIME] = {
    QN_QSTR___pos__, QN_QSTR___neg__, QN_QSTR___invert__, 0, QN_QSTR___bool__, QN_QSTR___len__,
    QN_QSTR___hash__, QN_QSTR___abs__, QN_QSTR___int__, QN_QSTR___float__, QN_QSTR___complex__, 0,
};
// Entries are single bytes, so a name numbered 256 or above would not fit.
static_assert(QN_QSTR___complex__ < 256, "unary method names are in the static pool");

// Indexed by qn_binary_op_t. The in-place, plain and reverse groups list their 13 operators in the
// same order, which lets qn_binary_op move between groups by adding a constant: __iadd__ is at 14,
// __add__ at 27 and __radd__ at 42. Inserting an operator in one group means inserting it in all
// three.
const uint16_t qn_binary_op_method_name[QN_BINARY_OP_IS_NOT + 1] = {
    QN_QSTR___lt__, QN_QSTR___gt__, QN_QSTR___eq__, QN_QSTR___le__, QN_QSTR___ge__, QN_QSTR___ne__,
    0, 0, 0,                                  // IN, IS, EXCEPTION_MATCH
    0, 0, 0, 0, 0, QN_QSTR___iadd__, QN_QSTR___isub__, 0, 0, 0, 0, 0, 0,  // in-place forms
    QN_QSTR___or__, QN_QSTR___xor__, QN_QSTR___and__, QN_QSTR___lshift__, QN_QSTR___rshift__, QN_QSTR___add__,
    QN_QSTR___sub__, QN_QSTR___mul__, QN_QSTR___matmul__, QN_QSTR___floordiv__, QN_QSTR___truediv__,
    QN_QSTR___mod__, QN_QSTR___pow__, QN_QSTR___divmod__, QN_QSTR___contains__,
    QN_QSTR___ror__, QN_QSTR___rxor__, QN_QSTR___rand__, QN_QSTR___rlshift__, QN_QSTR___rrshift__,
    QN_QSTR___radd__, QN_QSTR___rsub__, QN_QSTR___rmul__, QN_QSTR___rmatmul__, QN_QSTR___rfloordiv__,
    QN_QSTR___rtruediv__, QN_QSTR___rmod__, QN_QSTR___rpow__,
    0, 0,  // NOT_IN, IS_NOT
};

// ---------------------------------------------------------------------------------------------------
// Operators.

qn_obj_t qn_unary_op(qn_unary_op_t op, qn_obj_t arg) {
    // Answered from the truth value alone, so no type's unary_op slot is asked about NOT from
    // here.
    if (op == QN_UNARY_OP_NOT) {
        return qn_obj_new_bool(!qn_obj_is_true(arg));
    }
    if (qn_obj_is_small_int(arg)) {
        qn_obj_t result = qn_obj_int_unary_op(op, arg);
        // Null means the integer code declined the operator; the general path below then gets its
        // turn.
        if (result != QN_OBJ_NULL) {
            return result;
        }
    } else if (op == QN_UNARY_OP_HASH && qn_obj_is_qstr(arg)) {
        // Interned text is hashed by its number, without building or walking a string object.
        return QN_OBJ_NEW_SMALL_INT(qstr_hash(QN_OBJ_QSTR_VALUE(arg)));
    }
    qn_cstack_check();  // hashing and truth of nested containers recurse through here
    const qn_obj_type_t *type = qn_obj_get_type(arg);
    // String-like types are recognised by their binary_op handler rather than by the type itself,
    // so every type sharing that handler is hashed here, before its own unary_op slot could be
    // asked.
    if (op == QN_UNARY_OP_HASH && QN_OBJ_TYPE_HAS_SLOT(type, binary_op) &&
        QN_OBJ_TYPE_GET_SLOT(type, binary_op) == qn_obj_str_binary_op) {
        return QN_OBJ_NEW_SMALL_INT(qn_obj_str_get_hash(arg));
    }
    // A type with a unary_op slot that returns null for HASH falls through to the switch and
    // raises TypeError. Only a type with no slot at all gets the identity hash, so adding a slot
    // to a type also takes that default away from it.
    if (QN_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        qn_obj_t result = QN_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != QN_OBJ_NULL) {
            return result;
        }
    } else if (op == QN_UNARY_OP_HASH) {
        return QN_OBJ_NEW_SMALL_INT((qn_uint_t)arg);  // identity
    }
    switch (op) {
        // An object whose type gives no answer about truth counts as true.
        case QN_UNARY_OP_BOOL:
            return qn_const_true;
        // The MAYBE conversions report "no such conversion" as null instead of raising, so their
        // callers must test the result.
        case QN_UNARY_OP_INT_MAYBE:
        case QN_UNARY_OP_FLOAT_MAYBE:
        case QN_UNARY_OP_COMPLEX_MAYBE:
            return QN_OBJ_NULL;
        default:
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unsupported type for %q: '%s'"),
                              (qstr)qn_unary_op_method_name[op], qn_obj_get_type_str(arg));
    }
}

QN_NORETURN static void unsupported_binary(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    // The operands must arrive in source order, because the message names their types left then
    // right; qn_binary_op undoes its swaps before calling.
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
                      (qstr)qn_binary_op_method_name[op], (qstr)qn_obj_get_type(lhs)->name,
                      (qstr)qn_obj_get_type(rhs)->name);
}

// lhs matches the exception class or tuple of classes rhs.
static qn_obj_t exception_match(qn_obj_t lhs, qn_obj_t rhs) {
    if (qn_obj_is_exception_type(rhs)) {
        return qn_obj_new_bool(qn_obj_exception_match(lhs, (const qn_obj_type_t *)QN_OBJ_TO_PTR(rhs)));
    }
    if (qn_obj_is_type(rhs, &qn_type_tuple)) {
        const qn_obj_tuple_t *classes = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(rhs);
        // Entries are checked only as they are reached. With (ValueError, 5), a ValueError matches
        // at the first entry and the 5 goes unnoticed, while a KeyError gets as far as the 5 and
        // raises TypeError. An empty tuple matches nothing and gives false.
        for (size_t i = 0; i < classes->len; i++) {
            if (!qn_obj_is_exception_type(classes->items[i])) {
                unsupported_binary(QN_BINARY_OP_EXCEPTION_MATCH, lhs, rhs);
            }
            if (qn_obj_exception_match(lhs, (const qn_obj_type_t *)QN_OBJ_TO_PTR(classes->items[i]))) {
                return qn_const_true;
            }
        }
        return qn_const_false;
    }
    unsupported_binary(QN_BINARY_OP_EXCEPTION_MATCH, lhs, rhs);
}

qn_obj_t qn_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    // Null here means "not handled", not an error; this runs before the stack check to keep plain
    // integer arithmetic cheap.
    qn_obj_t fast = qn_binary_op_small_int_fast(op, lhs, rhs);
    if (fast != QN_OBJ_NULL) {
        return fast;
    }
    qn_cstack_check();  // comparing and searching nested containers recurse through here
    switch (op) {
        case QN_BINARY_OP_EQUAL:
        case QN_BINARY_OP_NOT_EQUAL:
            return qn_obj_equal_not_equal(op, lhs, rhs);
        case QN_BINARY_OP_IS:
            return qn_obj_new_bool(lhs == rhs);
        case QN_BINARY_OP_IS_NOT:
            return qn_obj_new_bool(lhs != rhs);
        case QN_BINARY_OP_EXCEPTION_MATCH:
            return exception_match(lhs, rhs);
        case QN_BINARY_OP_NOT_IN:
            // Runs the whole containment test again as IN and inverts the answer, so NOT_IN never
            // reaches the dispatch loop below.
            return qn_obj_new_bool(!qn_obj_is_true(qn_binary_op(QN_BINARY_OP_IN, lhs, rhs)));
        case QN_BINARY_OP_IN: {
            // The container answers: it becomes the left operand.
            qn_obj_t t = lhs;
            // For "2 in items", lhs becomes items and rhs becomes 2, and from here on the code
            // treats lhs as the container.
            lhs = rhs;
            rhs = t;
            op = QN_BINARY_OP_CONTAINS;
            break;
        }
        default:
            break;
    }
    // Integer arithmetic gets the first try; a null result goes on to the type slots like any
    // other operand pair.
    if (qn_obj_is_small_int(lhs) && (qn_obj_is_small_int(rhs) || qn_obj_is_float(rhs))) {
        qn_obj_t result = qn_obj_int_binary_op(op, lhs, rhs);
        if (result != QN_OBJ_NULL) {
            return result;
        }
    }
    // Kept after the IN rewrite, so a containment test is remembered as CONTAINS. The loop changes
    // op and the operands, while these copies tell it whether it has already mirrored and give the
    // error message its original form.
    const qn_binary_op_t asked = op;
    const qn_obj_t asked_lhs = lhs, asked_rhs = rhs;
    // Each round asks the type of the current lhs, and a null answer selects the next form to try.
    // For "a += b" the order is in-place add on a, plain add on a, then reverse add on b with a as
    // the right operand; after that the loop ends.
    for (;;) {
        const qn_obj_type_t *type = qn_obj_get_type(lhs);
        if (QN_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
            qn_obj_t result = QN_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
            if (result != QN_OBJ_NULL) {
                return result;
            }
        }
        // For "a < b" the second round asks b whether b > a. By then op differs from asked, so the
        // question is not mirrored back again, which would loop forever.
        if (op == asked && qn_binary_op_mirrored(op) != op) {
            // An ordering the left operand cannot answer is asked of the right one the other way round.
            op = qn_binary_op_mirrored(op);
            lhs = asked_rhs;
            rhs = asked_lhs;
            continue;
        }
        if (op >= QN_BINARY_OP_INPLACE_OR && op <= QN_BINARY_OP_INPLACE_POWER) {
            // The operands stay put: a type without an in-place form computes a new value with the
            // plain operator.
            op = (qn_binary_op_t)(op + (QN_BINARY_OP_OR - QN_BINARY_OP_INPLACE_OR));
        } else if (op >= QN_BINARY_OP_OR && op <= QN_BINARY_OP_POWER) {
            // Reverse forms are asked of the right operand, so the swap has to go with the change
            // of operator. DIVMOD lies outside this range and has no reverse attempt.
            op = (qn_binary_op_t)(op + (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
            qn_obj_t t = lhs;
            lhs = rhs;
            rhs = t;
        } else {
            break;
        }
    }
    // Every reverse attempt failed; turn operator and operands back for the message. A failed "a
    // += b" is therefore reported as __add__ with a's type first.
    if (op >= QN_BINARY_OP_REVERSE_OR && op <= QN_BINARY_OP_REVERSE_POWER) {
        op = (qn_binary_op_t)(op - (QN_BINARY_OP_REVERSE_OR - QN_BINARY_OP_OR));
        qn_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    // Orderings ended the loop in their mirrored form, so the saved question is reported instead.
    if (qn_binary_op_mirrored(asked) != asked) {
        unsupported_binary(asked, asked_lhs, asked_rhs);
    }
    // The container has no containment test of its own, so its items are compared one by one. If
    // it is itself an iterator, the search uses it up as far as the match: finding 2 in an
    // iterator over 1, 2, 3 leaves only 3. A container that cannot be iterated raises TypeError
    // from qn_getiter.
    if (op == QN_BINARY_OP_CONTAINS) {
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(lhs, &iter_buf);
        qn_obj_t item;
        while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
            if (qn_obj_equal(item, rhs)) {
                return qn_const_true;
            }
        }
        return qn_const_false;
    }
    unsupported_binary(op, lhs, rhs);
}

// ---------------------------------------------------------------------------------------------------
// Attributes.

static qn_obj_t next_fun(qn_obj_t iter) {
    // Turns the internal end marker, null, into the StopIteration that a visible __next__ must
    // raise, carrying the value the iterator left in stop_iteration_arg.
    qn_obj_t item = qn_iternext_allow_raise(iter);
    if (item == QN_OBJ_NULL) {
        qn_raise_StopIteration(qn_state_ctx.thread.stop_iteration_arg);
    }
    return item;
}
// Handed out bound to the iterator when __next__ is looked up on a type flagged ITER_NEXT.
static QN_DEFINE_CONST_FUN_OBJ_1(next_obj, next_fun);

void qn_convert_member_lookup(qn_obj_t self, const qn_obj_type_t *type, qn_obj_t member, qn_obj_t *dest) {
    // Writes dest[1] only when something is to be bound, so the caller must have set it to null. A
    // null self means the member was looked up on the type rather than on an instance. Immediate
    // values have no binding behaviour and pass through unchanged.
    if (!qn_obj_is_obj(member)) {
        dest[0] = member;
        return;
    }
    const qn_obj_type_t *member_type = qn_obj_get_type(member);
    if (member_type->flags & QN_TYPE_FLAG_METHOD_BINDING) {
        dest[0] = member;
        bool native = (member_type->flags & QN_TYPE_FLAG_NATIVE_FUN) != 0;
        if (native && self == QN_OBJ_NULL && !(type->flags & QN_TYPE_FLAG_USER_CLASS) && type != &qn_type_object) {
            // Native code assumes its own object: the first argument is checked at the call.
            dest[0] = qn_obj_new_checked_fun(type, member);
        } else if (!native || (!(type->flags & QN_TYPE_FLAG_USER_CLASS) && self != QN_OBJ_NULL)) {
            // Non-native functions take self even when it is null, which leaves them unbound. A
            // native function held in a user class is not bound, even for an instance, so it
            // receives just the arguments written at the call.
            dest[1] = self;
        }
    } else if (member_type == &qn_type_staticmethod) {
        dest[0] = ((const qn_obj_static_class_method_t *)QN_OBJ_TO_PTR(member))->fun;
    } else if (member_type == &qn_type_classmethod) {
        dest[0] = ((const qn_obj_static_class_method_t *)QN_OBJ_TO_PTR(member))->fun;
        // A class method is bound to the class the lookup started from, not the one that holds it:
        // a class method of int reached through True receives bool. The type passed in is used
        // only when there is no self.
        if (self == QN_OBJ_NULL) {
            dest[1] = QN_OBJ_FROM_PTR(type);
        } else if (qn_obj_is_type(self, &qn_type_type)) {
            dest[1] = self;
        } else {
            dest[1] = QN_OBJ_FROM_PTR(qn_obj_get_type(self));
        }
    } else if (member_type == &qn_type_property && self != QN_OBJ_NULL &&
               !(qn_obj_get_type(self)->flags & QN_TYPE_FLAG_USER_CLASS)) {
        // The getter runs during the lookup and dest[0] receives its result, so loading an
        // attribute can execute code and raise. Without an instance, or on an instance of a user
        // class, the property object itself is returned instead.
        qn_obj_t getter = ((const qn_obj_property_t *)QN_OBJ_TO_PTR(member))->proxy[0];
        if (getter == qn_const_none) {
            qn_raise_AttributeError(QN_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = qn_call_function_1(getter, self);
    } else {
        dest[0] = member;
    }
}

// The member of a type's table or, failing that, of the tables of its ancestors through single parents
// (bool finds the methods of int); *owner becomes the type whose table holds it.
static qn_map_elem_t *locals_lookup(const qn_obj_type_t *type, qstr attr, const qn_obj_type_t **owner) {
    // The nearest type wins, so a member in a derived table hides one of the same name further up.
    // The owner is written only on a hit and must not be read after a null result.
    for (;;) {
        if (QN_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            qn_obj_dict_t *locals = QN_OBJ_TYPE_GET_SLOT(type, locals_dict);
            qn_map_elem_t *elem = qn_map_lookup(&locals->map, QN_OBJ_NEW_QSTR(attr), QN_MAP_LOOKUP);
            if (elem != nullptr) {
                *owner = type;
                return elem;
            }
        }
        if (!QN_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return nullptr;
        }
        qn_obj_t parent = QN_OBJ_FROM_PTR(QN_OBJ_TYPE_GET_SLOT(type, parent));
        if (!qn_obj_is_type(parent, &qn_type_type)) {
            return nullptr;  // several bases: only classes have them, and they answer through their own slot
        }
        type = (const qn_obj_type_t *)QN_OBJ_TO_PTR(parent);
    }
}

void qn_load_method_maybe(qn_obj_t obj, qstr attr, qn_obj_t *dest) {
    // Slot wrappers come last, so they never hide an attribute the object provides itself. A
    // missing attribute leaves both entries null instead of raising, though a property getter may
    // still raise.
    qn_load_own_method_maybe(obj, attr, dest);
    if (dest[0] == QN_OBJ_NULL) {
        qn_load_slot_wrapper(obj, attr, dest);
    }
}

void qn_load_own_method_maybe(qn_obj_t obj, qstr attr, qn_obj_t *dest) {
    // The pair is the result: both null when not found, a value alone in dest[0], or a function in
    // dest[0] with its self in dest[1]. A null dest[0] on entry also tells an attr slot that this
    // is a load, not a store.
    dest[0] = QN_OBJ_NULL;
    dest[1] = QN_OBJ_NULL;
    const qn_obj_type_t *type = qn_obj_get_type(obj);
    if (attr == QN_QSTR___class__) {
        dest[0] = QN_OBJ_FROM_PTR(type);
        return;
    }
    if (attr == QN_QSTR___next__ && (type->flags & QN_TYPE_FLAG_ITER_NEXT)) {
        dest[0] = QN_OBJ_FROM_PTR(&next_obj);
        dest[1] = obj;
        return;
    }
    if (QN_OBJ_TYPE_HAS_SLOT(type, attr)) {
        QN_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[1] != QN_OBJ_SENTINEL) {
            return;
        }
        dest[1] = QN_OBJ_NULL;  // the slot asks for the member table to be searched too
    }
    const qn_obj_type_t *owner;
    qn_map_elem_t *elem = locals_lookup(type, attr, &owner);
    if (elem == nullptr) {
        return;
    }
    // A property counts only if the type that holds it is flagged SPECIAL_ACCESSORS; otherwise the
    // attribute is reported as missing.
    if (qn_obj_is_type(elem->value, &qn_type_property) && !(owner->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        return;
    }
    // Passes the owner, not the object's own type, so binding follows the flags of the type whose
    // table held the member.
    qn_convert_member_lookup(obj, owner, elem->value, dest);
}

void qn_load_method(qn_obj_t base, qstr attr, qn_obj_t *dest) {
    qn_load_method_maybe(base, attr, dest);
    if (dest[0] != QN_OBJ_NULL) {
        return;
    }
    // For a type object the message names that type, so int.foo is reported against 'int' and not
    // against 'type'.
    if (qn_obj_is_type(base, &qn_type_type)) {
        qn_raise_msg_varg(&qn_type_AttributeError, QN_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                          (qstr)((const qn_obj_type_t *)QN_OBJ_TO_PTR(base))->name, attr);
    }
    qn_raise_msg_varg(&qn_type_AttributeError, QN_ERROR_TEXT("'%s' object has no attribute '%q'"),
                      qn_obj_get_type_str(base), attr);
}

qn_obj_t qn_load_attr(qn_obj_t base, qstr attr) {
    qn_obj_t dest[2];
    qn_load_method(base, attr, dest);
    if (dest[1] == QN_OBJ_NULL) {
        return dest[0];
    }
    // Only here is a bound method object created; callers that call at once use qn_load_method and
    // keep the pair, avoiding the allocation.
    return qn_obj_new_bound_meth(dest[0], dest[1]);
}

void qn_load_method_protected(qn_obj_t obj, qstr attr, qn_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    // nlr_push returns 0 when first called and nonzero when an exception jumps back to it. The
    // normal path must pop the buffer before this frame is left.
    if (nlr_push(&nlr) == 0) {
        qn_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        if (!catch_all_exc && !qn_obj_exception_match(QN_OBJ_FROM_PTR(nlr.ret_val), &qn_type_AttributeError)) {
            nlr_jump(nlr.ret_val);
        }
        // The lookup may have filled part of the pair before raising, so both entries are cleared
        // to read as "not found".
        dest[0] = QN_OBJ_NULL;
        dest[1] = QN_OBJ_NULL;
    }
}

void qn_store_attr(qn_obj_t base, qstr attr, qn_obj_t value) {
    const qn_obj_type_t *type = qn_obj_get_type(base);
    if (QN_OBJ_TYPE_HAS_SLOT(type, attr)) {
        // The sentinel in dest[0] marks a store, and a null value beside it a delete. The slot
        // confirms success by setting dest[0] to null; if it does not, the error below is raised
        // without searching the member tables.
        qn_obj_t dest[2] = {QN_OBJ_SENTINEL, value};
        QN_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == QN_OBJ_NULL) {
            return;
        }
    } else {
        const qn_obj_type_t *owner;
        qn_map_elem_t *elem = locals_lookup(type, attr, &owner);
        if (elem != nullptr && qn_obj_is_type(elem->value, &qn_type_property)) {
            const qn_obj_property_t *prop = (const qn_obj_property_t *)QN_OBJ_TO_PTR(elem->value);
            // In a property, proxy[1] is the setter and proxy[2] the deleter. A missing one is
            // None and falls through to the AttributeError, so a read-only property refuses both
            // storing and deleting.
            if (value != QN_OBJ_NULL && prop->proxy[1] != qn_const_none) {
                qn_call_function_2(prop->proxy[1], base, value);
                return;
            }
            if (value == QN_OBJ_NULL && prop->proxy[2] != qn_const_none) {
                qn_call_function_1(prop->proxy[2], base);
                return;
            }
        }
    }
    qn_raise_msg_varg(&qn_type_AttributeError, QN_ERROR_TEXT("can't set attribute '%q'"), attr);
}

// ---------------------------------------------------------------------------------------------------
// Calls.

qn_obj_t qn_call_function_n_kw(qn_obj_t fun, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    const qn_obj_type_t *type = qn_obj_get_type(fun);
    if (!QN_OBJ_TYPE_HAS_SLOT(type, call)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' object isn't callable"), (qstr)type->name);
    }
    return QN_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
}

qn_obj_t qn_call_function_0(qn_obj_t fun) {
    return qn_call_function_n_kw(fun, 0, 0, nullptr);
}

qn_obj_t qn_call_function_1(qn_obj_t fun, qn_obj_t arg) {
    return qn_call_function_n_kw(fun, 1, 0, &arg);
}

qn_obj_t qn_call_function_2(qn_obj_t fun, qn_obj_t arg1, qn_obj_t arg2) {
    qn_obj_t args[2] = {arg1, arg2};
    return qn_call_function_n_kw(fun, 2, 0, args);
}

qn_obj_t qn_call_method_n_kw(size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // The layout is function, self or null, then the arguments, with n_args not counting self.
    // With two arguments and a self, the call gets three starting at args + 1, so self goes first
    // without copying; a null self is skipped by starting at args + 2.
    if (args[1] == QN_OBJ_NULL) {
        return qn_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return qn_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}

qn_obj_t qn_call_function_1_protected(qn_obj_t fun, qn_obj_t arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t result = qn_call_function_1(fun, arg);
        nlr_pop();
        return result;
    }
    // The exception stops here: it is printed and the caller sees only null, which is distinct
    // from a function that returned None.
    qn_obj_print_exception(&qn_plat_print, QN_OBJ_FROM_PTR(nlr.ret_val));
    return QN_OBJ_NULL;
}

// ---------------------------------------------------------------------------------------------------
// Iteration.

qn_obj_t qn_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (type->flags & QN_TYPE_FLAG_ITER_NEXT) {
        return o;  // its own iterator
    }
    if (QN_OBJ_TYPE_HAS_SLOT(type, iter)) {
        // The flags say what the iter slot holds: a bare getiter function, or for ITER_PAIR a
        // struct with both functions. They must match the slot's real contents, or the pointer is
        // cast to the wrong kind.
        qn_getiter_fun_t getiter = (type->flags & QN_TYPE_FLAG_ITER_PAIR)
                                       ? ((const qn_getiter_iternext_custom_t *)QN_OBJ_TYPE_GET_SLOT(type, iter))->getiter
                                       : (qn_getiter_fun_t)QN_OBJ_TYPE_GET_SLOT(type, iter);
        // A caller's buffer may hold the iterator itself and so must outlive it; callers that keep
        // the iterator longer pass null and get a heap block.
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(qn_obj_iter_buf_t);
        }
        qn_obj_t iter = getiter(o, iter_buf);
        if (iter != QN_OBJ_NULL) {
            return iter;
        }
    }
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

qn_iternext_fun_t qn_type_iternext(const qn_obj_type_t *type) {
    if (!QN_OBJ_TYPE_HAS_SLOT(type, iter)) {
        return nullptr;
    }
    // A type with only a getiter function is iterable but not an iterator, and gets null like a
    // type with no iter slot.
    switch (type->flags & QN_TYPE_FLAG_ITER_MASK) {
        case QN_TYPE_FLAG_ITER_NEXT:
            return (qn_iternext_fun_t)QN_OBJ_TYPE_GET_SLOT(type, iter);
        case QN_TYPE_FLAG_ITER_PAIR:
            return ((const qn_getiter_iternext_custom_t *)QN_OBJ_TYPE_GET_SLOT(type, iter))->iternext;
        default:
            return nullptr;
    }
}

static qn_obj_t iternext_helper(qn_obj_t o, bool allow_raise) {
    qn_cstack_check();
    const qn_obj_type_t *type = qn_obj_get_type(o);
    qn_iternext_fun_t iternext = qn_type_iternext(type);
    if (iternext != nullptr) {
        // Cleared first, so a value left by an earlier iterator is not taken for this one's return
        // value.
        qn_state_ctx.thread.stop_iteration_arg = QN_OBJ_NULL;
        return iternext(o);
    }
    qn_obj_t dest[2];
    qn_load_method_maybe(o, QN_QSTR___next__, dest);
    if (dest[0] == QN_OBJ_NULL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
    // Here a StopIteration from a __next__ method goes straight to the caller, while native
    // iterators still end with null. Users of the raising form must therefore handle both endings.
    if (allow_raise) {
        return qn_call_method_n_kw(0, 0, dest);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t item = qn_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return item;
    }
    qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
    // Only StopIteration means the end of the items; any other exception continues outward.
    if (!qn_obj_exception_match(exc, &qn_type_StopIteration)) {
        nlr_jump(nlr.ret_val);
    }
    qn_obj_exception_t *native = qn_obj_exception_get_native(exc);
    // StopIteration(7) leaves 7 here and a bare StopIteration leaves null. The field is shared by
    // the whole thread, so it must be read before another iterator is advanced.
    qn_state_ctx.thread.stop_iteration_arg = native->args->len > 0 ? native->args->items[0] : QN_OBJ_NULL;
    return QN_OBJ_NULL;
}

qn_obj_t qn_iternext(qn_obj_t o) {
    return iternext_helper(o, false);
}

qn_obj_t qn_iternext_allow_raise(qn_obj_t o) {
    return iternext_helper(o, true);
}

qn_obj_t qn_make_raise_obj(qn_obj_t o) {
    if (qn_obj_is_exception_type(o)) {
        return qn_call_function_0(o);
    }
    if (qn_obj_is_exception_instance(o)) {
        return o;
    }
    // The TypeError is returned, not raised, so the caller raises whatever comes back in every
    // case.
    return qn_obj_new_exception_msg(&qn_type_TypeError, QN_ERROR_TEXT("exceptions must derive from BaseException"));
}

// ---------------------------------------------------------------------------------------------------
// Pending events.

void qn_handle_pending(qn_handle_pending_behaviour_t behaviour) {
    if (behaviour != QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS &&
        behaviour != QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        return;
    }
    // A plain read keeps the common case cheap; the atomic exchange is done only when something
    // seems to be waiting.
    if (qn_state_ctx.thread.qn_pending_exception == QN_OBJ_NULL) {
        return;
    }
    // Take and clear in one step, so an interrupt arriving in between is not lost.
    qn_obj_t exc = __atomic_exchange_n(&qn_state_ctx.thread.qn_pending_exception, QN_OBJ_NULL, __ATOMIC_SEQ_CST);
    // The clearing behaviour has already taken the exception out by now and simply drops it.
    if (exc != QN_OBJ_NULL && behaviour == QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_jump(QN_OBJ_TO_PTR(exc));
    }
}

void qn_sched_keyboard_interrupt(void) {
    // One preallocated object serves every interrupt, so none needs heap memory. A second
    // interrupt before the first is handled stores the same pointer, and the two are raised as
    // one.
    qn_obj_exception_t *kbd = &qn_state_ctx.vm.qn_kbd_exception;
    kbd->traceback = (qn_obj_traceback_t *)&qn_const_empty_traceback_obj;
    // The object is reused: chaining from an earlier interrupt must not show up on this one.
    kbd->context = nullptr;
    kbd->cause = nullptr;
    kbd->suppress_context = false;
    // Stored after the fields are reset, so the thread that takes the exception finds it ready,
    // and before the wake-up, so a woken thread does not find nothing pending and go back to
    // sleep.
    __atomic_store_n(&qn_state_ctx.thread.qn_pending_exception, QN_OBJ_FROM_PTR(kbd), __ATOMIC_SEQ_CST);
    // A main thread sleeping in a delay or wait must see it now, not at the end of its sleep.
    qn_host_wake_main_thread();
}
