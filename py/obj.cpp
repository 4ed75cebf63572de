// Generic object operations: type of a word, printing, truth, equality, identity, conversions,
// length, subscription, index iteration, buffers and protocols.
// Relies on py/runtime.h (operators), py/objexcept.h (raising), py/gc.h via py/misc.h (allocation).
#include "py/obj.h"
#include "py/qnhost.h"
#include "py/misc.h"
#include "py/objcomplex.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Interned strings and immediates, indexed by bits 4..3 of the word.
static const qn_obj_type_t *const immediate_types[4] = {&qn_type_str, &qn_type_NoneType, &qn_type_str, &qn_type_bool};

// The null word passes the pointer test and would be dereferenced here, so callers must rule it
// out first. QN_OBJ_SENTINEL has the same form and must not arrive either.
const qn_obj_type_t *qn_obj_get_type(qn_obj_t o) {
    if (qn_obj_is_small_int(o)) {
        return &qn_type_int;
    }
    if (qn_obj_is_obj(o)) {
        return ((const qn_obj_base_t *)QN_OBJ_TO_PTR(o))->type;
    }
    // One mask covers both interned strings and immediates because it ignores bit 3. Bits 4..3
    // then pick the entry: None 0x0e gives 1, False 0x1e and True 0x3e both give 3, and a qstr
    // word gives 0 or 2 depending on whether its number is even or odd, which is why str is listed
    // twice.
    if ((o & 0xff800007) == 0x6) {
        return immediate_types[(o >> 3) & 3];
    }
    // Only float words are left once the three tests above have failed, so their order matters.
    return &qn_type_float;
}

const char *qn_obj_get_type_str(qn_obj_t o) {
    return qstr_str(qn_obj_get_type(o)->name);
}

// Prints through the type's print slot, or as the bare type name in angle brackets when it has
// none. Container print slots can come back through here for their items.
void qn_obj_print_helper(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    // Self-containing structures recurse here; fail cleanly instead of overrunning the stack.
    qn_cstack_check();
    qn_host_background_work();
    // With an exception already pending, printing stops silently, so a long nested print ends
    // early and leaves partial output.
    if (qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL) {
        return;
    }
    // Must come before the type lookup, which would dereference the null word.
    if (o == QN_OBJ_NULL) {
        qn_print_str(print, "(nil)");
        return;
    }
    const qn_obj_type_t *type = qn_obj_get_type(o);
    // Types without the JSON flag are refused before anything of theirs is written, but the text
    // of an enclosing container may already be out.
    if (kind == PRINT_JSON && !(type->flags & QN_TYPE_FLAG_JSON)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %q to %q"), (qstr)type->name, (qstr)QN_QSTR_json);
    }
    if (QN_OBJ_TYPE_HAS_SLOT(type, print)) {
        QN_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        qn_printf(print, "<%q>", (qstr)type->name);
    }
}

void qn_obj_print(qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_print_helper(&qn_plat_print, o, kind);
}

// Tries the cheapest answers first: the constants, small ints, the type's own BOOL operation, then
// the length. An object with neither a truth value nor a length is true.
bool qn_obj_is_true(qn_obj_t o) {
    if (o == qn_const_false || o == qn_const_none) {
        return false;
    }
    if (o == qn_const_true) {
        return true;
    }
    if (qn_obj_is_small_int(o)) {
        return QN_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (QN_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        qn_obj_t result = QN_OBJ_TYPE_GET_SLOT(type, unary_op)(QN_UNARY_OP_BOOL, o);
        if (result != QN_OBJ_NULL) {
            // The slot has to answer with the True constant itself; any other non-null word counts
            // as false.
            return result == qn_const_true;
        }
    }
    qn_obj_t len = qn_obj_len_maybe(o);
    if (len == QN_OBJ_NULL) {
        return true;
    }
    // A length that is not a small int is taken as non-zero without being read.
    return !qn_obj_is_small_int(len) || QN_OBJ_SMALL_INT_VALUE(len) != 0;
}

bool qn_obj_is_callable(qn_obj_t o) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (!QN_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // For a user class the call slot says nothing about the particular instance, so the instance
    // itself is asked.
    if (type->flags & QN_TYPE_FLAG_USER_CLASS) {
        return qn_obj_instance_is_callable(o);
    }
    return true;
}

// One equality question to type `type` with `a` as left operand; null when it has no answer.
static qn_obj_t equality_try(const qn_obj_type_t *type, qn_binary_op_t op, qn_obj_t a, qn_obj_t b) {
    if (!QN_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return QN_OBJ_NULL;
    }
    // Without the ANY_TYPE flag the slot sees only operands of exactly its own type, so such a
    // slot may cast b without checking it.
    if (!(type->flags & QN_TYPE_FLAG_EQ_ANY_TYPE) && qn_obj_get_type(b) != type) {
        return QN_OBJ_NULL;
    }
    qn_binary_op_fun_t slot = QN_OBJ_TYPE_GET_SLOT(type, binary_op);
    // A type flagged EQ_OWN_NE gets the != question first; if it returns null, the negated ==
    // below still answers.
    if (op == QN_BINARY_OP_NOT_EQUAL && (type->flags & QN_TYPE_FLAG_EQ_OWN_NE)) {
        qn_obj_t result = slot(QN_BINARY_OP_NOT_EQUAL, a, b);
        if (result != QN_OBJ_NULL) {
            return result;
        }
    }
    qn_obj_t result = slot(QN_BINARY_OP_EQUAL, a, b);
    if (result == QN_OBJ_NULL || op == QN_BINARY_OP_EQUAL) {
        return result;
    }
    // The == result can be any object, so it is reduced to a truth value before being inverted.
    return qn_obj_new_bool(!qn_obj_is_true(result));
}

// Answers == or != without ever returning null. The result may be whatever object a type's slot
// returned, so callers that need a bool must convert it, as qn_obj_equal does.
qn_obj_t qn_obj_equal_not_equal(qn_binary_op_t op, qn_obj_t o1, qn_obj_t o2) {
    // Naming both outcomes up front lets one path serve both operators: for != the words swap, so
    // "equal" is False.
    qn_obj_t equal = op == QN_BINARY_OP_EQUAL ? qn_const_true : qn_const_false;
    qn_obj_t unequal = op == QN_BINARY_OP_EQUAL ? qn_const_false : qn_const_true;
    qn_obj_t result;
    if (o1 == o2) {
        // Identity settles equality unless the type is flagged irreflexive, meaning that a value
        // may differ from itself as NaN does. Those types fall through to their own slot.
        if (qn_obj_is_small_int(o1) || !(qn_obj_get_type(o1)->flags & QN_TYPE_FLAG_EQ_IRREFLEXIVE)) {
            return equal;
        }
    } else if (qn_obj_is_str(o1) || qn_obj_is_small_int(o1)) {
        if (qn_obj_is_str(o1) && qn_obj_is_str(o2)) {
            return qn_obj_str_equal(o1, o2) ? equal : unequal;
        }
        // The words are known to differ here, and a small int has just one encoding, so the values
        // differ too.
        if (qn_obj_is_small_int(o1) && qn_obj_is_small_int(o2)) {
            return unequal;
        }
        // A str or small int on the left never has its own slot asked; the right operand's type
        // decides, with the operands swapped. If it has no answer, the two are unequal.
        result = equality_try(qn_obj_get_type(o2), op, o2, o1);
        return result != QN_OBJ_NULL ? result : unequal;
    }
    qn_cstack_check();  // nested containers compare their items through here
    result = equality_try(qn_obj_get_type(o1), op, o1, o2);
    if (result != QN_OBJ_NULL) {
        return result;
    }
    // The left type had no answer, so the right one is asked with the operands swapped, which is
    // valid because equality is symmetric.
    result = equality_try(qn_obj_get_type(o2), op, o2, o1);
    if (result != QN_OBJ_NULL) {
        return result;
    }
    // With no answer from either side, identity decides. The equal case is reached only by an
    // irreflexive type whose slot returned null.
    return o1 == o2 ? equal : unequal;
}

bool qn_obj_equal(qn_obj_t o1, qn_obj_t o2) {
    qn_obj_t result = qn_obj_equal_not_equal(QN_BINARY_OP_EQUAL, o1, o2);
    // Comparing with the two constants first avoids a full truth test for the usual results.
    return result == qn_const_true || (result != qn_const_false && qn_obj_is_true(result));
}

// Pointer words are multiples of 4 and all other words are not, so an id made from an immediate,
// small int or float word cannot match one made from an address.
qn_obj_t qn_obj_id(qn_obj_t o) {
    if (!qn_obj_is_obj(o)) {
        return qn_obj_new_int((qn_int_t)o);
    }
    // For example, 0x40000000 becomes -0x40000000. Addresses with the top bit set take the
    // unsigned path below instead.
    if ((o & 0x80000000u) == 0) {
        // Addresses of 2^30 and above wrap to negative small ints; ids stay unique.
        return QN_OBJ_NEW_SMALL_INT(o);
    }
    return qn_obj_new_int_from_uint(o);
}

// Returns false when the object has no integer value and leaves *value unwritten. It can still
// raise, for instance from a user's __index__ or from the range check on a big int.
bool qn_obj_get_int_maybe(qn_obj_t o, qn_int_t *value) {
    if (o == qn_const_false) {
        *value = 0;
    } else if (o == qn_const_true) {
        *value = 1;
    } else if (qn_obj_is_small_int(o)) {
        *value = QN_OBJ_SMALL_INT_VALUE(o);
    } else if (qn_obj_is_type(o, &qn_type_int)) {
        *value = qn_obj_int_get_checked(o);
    } else {
        qn_obj_t as_int = qn_unary_op(QN_UNARY_OP_INT_MAYBE, o);
        if (as_int == QN_OBJ_NULL) {
            as_int = qn_obj_index_maybe(o);
        }
        if (as_int == QN_OBJ_NULL || !qn_obj_is_int(as_int)) {
            return false;
        }
        // as_int is already a small int or an int object, so this recursion goes one level deep at
        // most.
        return qn_obj_get_int_maybe(as_int, value);
    }
    return true;
}

// Unlike qn_obj_get_int_maybe this keeps a big int as an object, so no range limit applies.
qn_obj_t qn_obj_index_maybe(qn_obj_t o) {
    if (qn_obj_is_int(o)) {
        return o;
    }
    if (qn_obj_is_bool(o)) {
        return QN_OBJ_NEW_SMALL_INT(o == qn_const_true);
    }
    // The pointer and null tests must precede qn_obj_get_type. Native types other than int and
    // bool stop here, so a float is not accepted as an index.
    if (!qn_obj_is_obj(o) || o == QN_OBJ_NULL || !(qn_obj_get_type(o)->flags & QN_TYPE_FLAG_USER_CLASS)) {
        return QN_OBJ_NULL;
    }
    qn_obj_t dest[2];
    qn_load_method_maybe(o, QN_QSTR___index__, dest);
    if (dest[0] == QN_OBJ_NULL) {
        return QN_OBJ_NULL;
    }
    qn_obj_t result = qn_call_method_n_kw(0, 0, dest);
    // A bool fails this test too, so an __index__ that returns True raises TypeError.
    if (!qn_obj_is_int(result)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("__index__ returned non-int (type %s)"),
                          qn_obj_get_type_str(result));
    }
    return result;
}

qn_int_t qn_obj_get_int(qn_obj_t o) {
    qn_int_t value;
    if (!qn_obj_get_int_maybe(o, &value)) {
        qn_raise_TypeError_int_conversion(o);
    }
    return value;
}

// Only a direct int object is truncated. A big int that comes out of __index__ goes through
// qn_obj_get_int and is range-checked.
qn_int_t qn_obj_get_int_truncated(qn_obj_t o) {
    if (qn_obj_is_type(o, &qn_type_int)) {
        return qn_obj_int_get_truncated(o);
    }
    return qn_obj_get_int(o);
}

// Mirrors qn_obj_get_int_maybe, but without the __index__ fallback.
bool qn_obj_get_float_maybe(qn_obj_t o, qn_float_t *value) {
    if (o == qn_const_false) {
        *value = 0;
    } else if (o == qn_const_true) {
        *value = 1;
    } else if (qn_obj_is_small_int(o)) {
        *value = (qn_float_t)QN_OBJ_SMALL_INT_VALUE(o);
    } else if (qn_obj_is_float(o)) {
        *value = qn_obj_float_get(o);
    } else if (qn_obj_is_type(o, &qn_type_int)) {
        *value = qn_obj_int_as_float(o);
    } else {
        qn_obj_t as_float = qn_unary_op(QN_UNARY_OP_FLOAT_MAYBE, o);
        if (as_float == QN_OBJ_NULL || !qn_obj_is_float(as_float)) {
            return false;
        }
        *value = qn_obj_float_get(as_float);
    }
    return true;
}

qn_float_t qn_obj_get_float(qn_obj_t o) {
    qn_float_t value;
    if (!qn_obj_get_float_maybe(o, &value)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to float"), qn_obj_get_type_str(o));
    }
    return value;
}

// Anything with a float value becomes a complex with a zero imaginary part. The outputs are
// meaningful only when this returns true.
bool qn_obj_get_complex_maybe(qn_obj_t o, qn_float_t *real, qn_float_t *imag) {
    if (qn_obj_get_float_maybe(o, real)) {
        *imag = 0;
        return true;
    }
    if (!qn_obj_is_type(o, &qn_type_complex)) {
        // Words that are not pointers become null here; the type test below rejects null, so both
        // failures share one exit.
        o = qn_obj_is_obj(o) && o != QN_NULL_OBJ ? qn_unary_op(QN_UNARY_OP_COMPLEX_MAYBE, o) : QN_NULL_OBJ;
    }
    if (qn_obj_is_type(o, &qn_type_complex)) {
        qn_obj_complex_get(o, real, imag);
        return true;
    }
    return false;
}

// The helper changes only its own copy of o, so the message names the type of the caller's object.
void qn_obj_get_complex(qn_obj_t o, qn_float_t *real, qn_float_t *imag) {
    if (!qn_obj_get_complex_maybe(o, real, imag)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to complex"), qn_obj_get_type_str(o));
    }
}

// Hands out the object's own item storage, not a copy. For a list, the pointer and length describe
// it only until the list is next changed.
void qn_obj_get_array(qn_obj_t o, size_t *len, qn_obj_t **items) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    // Tuple-like types are recognised by sharing the tuple iterator, so any type that uses it must
    // also have the tuple layout. The flag test comes first because the iter slot holds a getiter
    // function only when no ITER flag is set.
    if (QN_OBJ_TYPE_HAS_SLOT(type, iter) && !(type->flags & QN_TYPE_FLAG_ITER_MASK) &&
        QN_OBJ_TYPE_GET_SLOT(type, iter) == (const void *)qn_obj_tuple_getiter) {
        qn_obj_tuple_t *tuple = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
        *len = tuple->len;
        *items = tuple->items;
    } else if (type == &qn_type_list) {
        qn_obj_list_t *list = (qn_obj_list_t *)QN_OBJ_TO_PTR(o);
        *len = list->len;
        *items = list->items;
    } else {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("object '%s' isn't a tuple or list"), qn_obj_get_type_str(o));
    }
}

void qn_obj_get_array_fixed_n(qn_obj_t o, size_t len, qn_obj_t **items) {
    size_t actual;
    qn_obj_get_array(o, &actual, items);
    if (actual != len) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("requested length %d but object has length %d"), (int)len,
                          (int)actual);
    }
}

// Turns a Python index into an offset. With len 5, index -1 gives 4, while 5 or -6 raises
// IndexError; as slice bounds, 9 is clamped to 5 and -9 to 0.
size_t qn_get_index(const qn_obj_type_t *type, size_t len, qn_obj_t index, bool is_slice) {
    qn_int_t i;
    if (qn_obj_is_small_int(index)) {
        i = QN_OBJ_SMALL_INT_VALUE(index);
    } else if (!qn_obj_get_int_maybe(index, &i)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q indices must be integers, not %s"), (qstr)type->name,
                          qn_obj_get_type_str(index));
    }
    if (i < 0) {
        i += (qn_int_t)len;
    }
    // A slice bound may equal len, since it marks an end position; an element index may not.
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if ((size_t)i > len) {
            i = (qn_int_t)len;
        }
    } else if (i < 0 || (size_t)i >= len) {
        qn_raise_msg_varg(&qn_type_IndexError, QN_ERROR_TEXT("%q out of range"), (qstr)QN_QSTR_index);
    }
    return (size_t)i;
}

qn_obj_t qn_obj_len_maybe(qn_obj_t o) {
    // bytes skips the slot call and reads its length directly.
    if (qn_obj_is_type(o, &qn_type_bytes)) {
        return QN_OBJ_NEW_SMALL_INT(((qn_obj_str_t *)QN_OBJ_TO_PTR(o))->len);
    }
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (!QN_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return QN_OBJ_NULL;
    }
    return QN_OBJ_TYPE_GET_SLOT(type, unary_op)(QN_UNARY_OP_LEN, o);
}

qn_obj_t qn_obj_len(qn_obj_t o) {
    qn_obj_t len = qn_obj_len_maybe(o);
    if (len == QN_OBJ_NULL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("object of type '%s' has no len()"), qn_obj_get_type_str(o));
    }
    return len;
}

// One entry point for three operations, chosen by value: QN_OBJ_SENTINEL loads, QN_OBJ_NULL
// deletes and any other word stores. A slot returns null to say it does not support the request,
// which leads to the matching error below.
qn_obj_t qn_obj_subscr(qn_obj_t base, qn_obj_t index, qn_obj_t value) {
    const qn_obj_type_t *type = qn_obj_get_type(base);
    if (QN_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        qn_obj_t result = QN_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (result != QN_OBJ_NULL) {
            return result;
        }
    }
    if (value == QN_OBJ_SENTINEL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object isn't subscriptable"), qn_obj_get_type_str(base));
    } else if (value == QN_OBJ_NULL) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object doesn't support item deletion"),
                          qn_obj_get_type_str(base));
    } else {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%s' object doesn't support item assignment"),
                          qn_obj_get_type_str(base));
    }
}

// Iteration by index over a type that has only a length and subscription: {next, object, position}.
typedef struct _qn_obj_polymorph_iter_t {
    // The header must stay first, because the buffer is used as an object through this pointer.
    // The four words exactly fill qn_obj_iter_buf_t, so another field would break the assertion
    // below.
    qn_obj_base_t base;
    qn_iternext_fun_t iternext;
    qn_obj_t obj;
    size_t cur;
} qn_obj_polymorph_iter_t;
static_assert(sizeof(qn_obj_polymorph_iter_t) <= sizeof(qn_obj_iter_buf_t), "fits the caller's iterator buffer");

// Forwards to the function stored in the iterator, so one type object can serve different stepping
// functions.
static qn_obj_t polymorph_iternext(qn_obj_t self_in) {
    qn_obj_polymorph_iter_t *self = (qn_obj_polymorph_iter_t *)QN_OBJ_TO_PTR(self_in);
    return self->iternext(self_in);
}

static qn_obj_t subscript_iternext(qn_obj_t self_in) {
    qn_obj_polymorph_iter_t *self = (qn_obj_polymorph_iter_t *)QN_OBJ_TO_PTR(self_in);
    // The length is re-read every step: the sequence may change size while iterated.
    const qn_obj_type_t *type = qn_obj_get_type(self->obj);
    // Both slots are called without a presence check, so this iterator may only be made for types
    // that have unary_op and subscr.
    qn_obj_t len = QN_OBJ_TYPE_GET_SLOT(type, unary_op)(QN_UNARY_OP_LEN, self->obj);
    if (len == QN_OBJ_NULL || self->cur >= (size_t)QN_OBJ_SMALL_INT_VALUE(len)) {
        return QN_OBJ_NULL;
    }
    qn_obj_t item = QN_OBJ_TYPE_GET_SLOT(type, subscr)(self->obj, QN_OBJ_NEW_SMALL_INT(self->cur), QN_OBJ_SENTINEL);
    // The position advances only after the load returns, so a load that raises leaves it on the
    // same item.
    self->cur++;
    return item;
}

// With ITER_NEXT set, the iter slot holds the next function itself rather than a getiter.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_polymorph_iter, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, polymorph_iternext);

qn_obj_t qn_obj_generic_subscript_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    // An iterator built in the caller's buffer lives only as long as that buffer; pass null when
    // it must outlive the calling frame.
    qn_obj_polymorph_iter_t *it = iter_buf != nullptr ? (qn_obj_polymorph_iter_t *)iter_buf
                                                      : (qn_obj_polymorph_iter_t *)m_malloc(sizeof(qn_obj_iter_buf_t));
    it->base.type = &qn_type_polymorph_iter;
    it->iternext = subscript_iternext;
    it->obj = o;
    it->cur = 0;
    return QN_OBJ_FROM_PTR(it);
}

qn_obj_t qn_identity(qn_obj_t self) {
    return self;
}
QN_DEFINE_CONST_FUN_OBJ_1(qn_identity_obj, qn_identity);

bool qn_get_buffer(qn_obj_t o, qn_buffer_info_t *bufinfo, qn_uint_t flags) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    // The slot sees only the read and write bits, since raising is handled here, and reports
    // success with 0.
    if (QN_OBJ_TYPE_HAS_SLOT(type, buffer) && QN_OBJ_TYPE_GET_SLOT(type, buffer)(o, bufinfo, flags & QN_BUF_RW) == 0) {
        return true;
    }
    if (flags & QN_BUF_RAISE) {
        qn_raise_TypeError(QN_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

// The added flag makes failure raise, so the boolean result can be ignored.
void qn_get_buffer_raise(qn_obj_t o, qn_buffer_info_t *bufinfo, qn_uint_t flags) {
    qn_get_buffer(o, bufinfo, flags | QN_BUF_RAISE);
}

const void *qn_proto_get(uint16_t name, qn_obj_t o) {
    const qn_obj_type_t *type = qn_obj_get_type(o);
    if (!QN_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    // A protocol structure must begin with its 16-bit name, which is compared before the caller
    // casts the result to the full structure.
    const uint16_t *proto = (const uint16_t *)QN_OBJ_TYPE_GET_SLOT(type, protocol);
    if (proto == nullptr || *proto != name) {
        return nullptr;
    }
    return proto;
}

const void *qn_proto_get_or_throw(uint16_t name, qn_obj_t o) {
    const void *proto = qn_proto_get(name, o);
    if (proto == nullptr) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("'%q' object does not support '%q'"),
                          (qstr)qn_obj_get_type(o)->name, (qstr)name);
    }
    return proto;
}

bool qn_obj_is_subclass_fast(const qn_obj_type_t *type, const qn_obj_type_t *object_type) {
    for (;;) {
        if (type == object_type) {
            return true;
        }
        if (!QN_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return false;
        }
        const qn_obj_base_t *parent = (const qn_obj_base_t *)QN_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent == nullptr) {
            return false;
        }
        // The parent slot holds either one type object or a tuple of bases; the object header
        // tells them apart.
        if (parent->type == &qn_type_tuple) {
            // Several bases: search each one.
            const qn_obj_tuple_t *bases = (const qn_obj_tuple_t *)parent;
            // All bases but the last are searched by recursion and the last continues the loop, so
            // a single-inheritance chain uses no extra stack. For bases (A, B, C), A and B recurse
            // and C becomes the next type. Writing i + 1 < len also keeps an empty tuple from
            // underflowing.
            for (size_t i = 0; i + 1 < bases->len; i++) {
                if (qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(bases->items[i]), object_type)) {
                    return true;
                }
            }
            if (bases->len == 0) {
                return false;
            }
            type = (const qn_obj_type_t *)QN_OBJ_TO_PTR(bases->items[bases->len - 1]);
        } else {
            type = (const qn_obj_type_t *)parent;
        }
    }
}

// Sets only the type word; the caller must fill in the remaining fields. The result is used
// without a null check because the allocation is asked to raise on failure.
void *qn_obj_malloc_helper(size_t num_bytes, const qn_obj_type_t *type) {
    qn_obj_base_t *base = (qn_obj_base_t *)m_malloc_helper(num_bytes, M_FLAG_RAISE | M_FLAG_SCAN);
    base->type = type;
    return base;
}

void *qn_obj_malloc_with_finaliser_helper(size_t num_bytes, const qn_obj_type_t *type) {
    // Differs from the plain helper only in the finaliser flag passed to the allocator.
    qn_obj_base_t *base = (qn_obj_base_t *)m_malloc_helper(num_bytes, M_FLAG_RAISE | M_FLAG_SCAN | M_FLAG_FINALISER);
    base->type = type;
    return base;
}
