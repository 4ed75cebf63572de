// Runtime operations the whole firmware calls: operators, attribute access, calls, iteration and
// pending-event handling; argument checks come with py/argcheck.h. Relies on py/obj.h, py/qnstate.h.
#pragma once
#include "py/argcheck.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/qnstate.h"

typedef enum {
    QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 0,
    QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    QN_HANDLE_PENDING_CALLBACKS_ONLY = 2,
} qn_handle_pending_behaviour_t;

// Special-method names by operator (0 where there is none).
extern const byte qn_unary_op_method_name[QN_UNARY_OP_NUM_RUNTIME];
extern const uint16_t qn_binary_op_method_name[QN_BINARY_OP_IS_NOT + 1];

// Operators.
qn_obj_t qn_unary_op(qn_unary_op_t op, qn_obj_t arg);
qn_obj_t qn_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs);

// The commonest operators on two small ints, answered inline: comparisons, bitwise operators, and
// addition and subtraction whose result stays small. Null for anything else (qn_binary_op decides).
// The ordering that reads the other way round (a < b is b > a); other operators are their own.
static inline qn_binary_op_t qn_binary_op_mirrored(qn_binary_op_t op) {
    switch (op) {
        case QN_BINARY_OP_LESS:
            return QN_BINARY_OP_MORE;
        case QN_BINARY_OP_MORE:
            return QN_BINARY_OP_LESS;
        case QN_BINARY_OP_LESS_EQUAL:
            return QN_BINARY_OP_MORE_EQUAL;
        case QN_BINARY_OP_MORE_EQUAL:
            return QN_BINARY_OP_LESS_EQUAL;
        default:
            return op;
    }
}

static inline qn_obj_t qn_binary_op_small_int_fast(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    if (!qn_obj_is_small_int(lhs) || !qn_obj_is_small_int(rhs)) {
        return QN_OBJ_NULL;
    }
    qn_int_t a = QN_OBJ_SMALL_INT_VALUE(lhs), b = QN_OBJ_SMALL_INT_VALUE(rhs);
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(a < b);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(a > b);
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(a == b);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(a <= b);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(a >= b);
        case QN_BINARY_OP_NOT_EQUAL:
            return qn_obj_new_bool(a != b);
        case QN_BINARY_OP_OR:
        case QN_BINARY_OP_INPLACE_OR:
            return lhs | rhs;  // the tag bit survives the bitwise operators unchanged
        case QN_BINARY_OP_AND:
        case QN_BINARY_OP_INPLACE_AND:
            return lhs & rhs;
        case QN_BINARY_OP_XOR:
        case QN_BINARY_OP_INPLACE_XOR:
            return (lhs ^ rhs) | 1;
        case QN_BINARY_OP_ADD:
        case QN_BINARY_OP_INPLACE_ADD: {
            qn_int_t r = a + b;  // two 31-bit values cannot overflow 32 bits
            return QN_SMALL_INT_FITS(r) ? QN_OBJ_NEW_SMALL_INT(r) : QN_OBJ_NULL;
        }
        case QN_BINARY_OP_SUBTRACT:
        case QN_BINARY_OP_INPLACE_SUBTRACT: {
            qn_int_t r = a - b;
            return QN_SMALL_INT_FITS(r) ? QN_OBJ_NEW_SMALL_INT(r) : QN_OBJ_NULL;
        }
        case QN_BINARY_OP_MULTIPLY:
        case QN_BINARY_OP_INPLACE_MULTIPLY: {
            long long r = (long long)a * b;
            return QN_SMALL_INT_FITS(r) ? QN_OBJ_NEW_SMALL_INT((qn_int_t)r) : QN_OBJ_NULL;
        }
        case QN_BINARY_OP_FLOOR_DIVIDE:
        case QN_BINARY_OP_INPLACE_FLOOR_DIVIDE:
        case QN_BINARY_OP_MODULO:
        case QN_BINARY_OP_INPLACE_MODULO: {
            if (b == 0) {
                return QN_OBJ_NULL;  // the full operator raises
            }
            // Rounding towards minus infinity: the remainder takes the divisor's sign. Only
            // -2**30 // -1 leaves the small-int range.
            qn_int_t q = a / b, r = a % b;
            if (r != 0 && ((r < 0) != (b < 0))) {
                q -= 1;
                r += b;
            }
            bool floor = op == QN_BINARY_OP_FLOOR_DIVIDE || op == QN_BINARY_OP_INPLACE_FLOOR_DIVIDE;
            if (!floor) {
                return QN_OBJ_NEW_SMALL_INT(r);
            }
            return QN_SMALL_INT_FITS(q) ? QN_OBJ_NEW_SMALL_INT(q) : QN_OBJ_NULL;
        }
        default:
            return QN_OBJ_NULL;
    }
}

// Truth of an object, with the immediate words answered inline.
static inline bool qn_obj_is_true_fast(qn_obj_t o) {
    if (o == qn_const_true) {
        return true;
    }
    if (o == qn_const_false || o == qn_const_none) {
        return false;
    }
    if (qn_obj_is_small_int(o)) {
        return o != QN_OBJ_NEW_SMALL_INT(0);
    }
    return qn_obj_is_true(o);
}

// Attributes. dest is two words: value, and self when the value is a method to be bound.
qn_obj_t qn_load_attr(qn_obj_t base, qstr attr);
void qn_load_method(qn_obj_t base, qstr attr, qn_obj_t *dest);
void qn_load_method_maybe(qn_obj_t base, qstr attr, qn_obj_t *dest);
// Without the special methods of built-in types made from their slots (py/objslotwrapper.cpp).
void qn_load_own_method_maybe(qn_obj_t base, qstr attr, qn_obj_t *dest);
// A special method of a built-in type served by its slot (`int.__add__`, `object.__eq__`), into dest
// when the name is one and obj's type (or class) has the slot; dest is left null otherwise.
void qn_load_slot_wrapper(qn_obj_t obj, qstr attr, qn_obj_t *dest);
extern const qn_obj_type_t qn_type_slot_wrapper;
// A special method of type bound to the class cls (super() in a metaclass's methods).
void qn_load_type_slot_wrapper(qn_obj_t cls, qstr attr, qn_obj_t *dest);
void qn_load_method_protected(qn_obj_t obj, qstr attr, qn_obj_t *dest, bool catch_all_exc);
void qn_convert_member_lookup(qn_obj_t self, const qn_obj_type_t *type, qn_obj_t member, qn_obj_t *dest);
void qn_store_attr(qn_obj_t base, qstr attr, qn_obj_t value);  // value null: delete
qn_obj_t qn_obj_new_bound_meth(qn_obj_t meth, qn_obj_t self);

// Calls. args holds n_args positional values, then n_kw (key, value) pairs with interned-string keys.
qn_obj_t qn_call_function_0(qn_obj_t fun);
qn_obj_t qn_call_function_1(qn_obj_t fun, qn_obj_t arg);
qn_obj_t qn_call_function_2(qn_obj_t fun, qn_obj_t arg1, qn_obj_t arg2);
qn_obj_t qn_call_function_n_kw(qn_obj_t fun, size_t n_args, size_t n_kw, const qn_obj_t *args);
// args = fun, self-or-null, then the arguments.
qn_obj_t qn_call_method_n_kw(size_t n_args, size_t n_kw, const qn_obj_t *args);
// Calls fun(arg); an exception is printed to the platform output and the null word returned.
qn_obj_t qn_call_function_1_protected(qn_obj_t fun, qn_obj_t arg);

// Iteration. iter_buf may be null; qn_iternext returns the null word at the end.
qn_obj_t qn_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf);
qn_obj_t qn_iternext(qn_obj_t o);
// The next function of a native iterator type, or null when it has none.
qn_iternext_fun_t qn_type_iternext(const qn_obj_type_t *type);
qn_obj_t qn_iternext_allow_raise(qn_obj_t o);

// The object to raise for `raise o`.
qn_obj_t qn_make_raise_obj(qn_obj_t o);

// Pending events: background callbacks and the pending exception (keyboard interrupt, reload).
void qn_handle_pending(qn_handle_pending_behaviour_t behaviour);
void qn_sched_keyboard_interrupt(void);

// ---------------------------------------------------------------------------------------------------
// Names, the call and unpacking forms of the interpreter, and the operations other parts supply.

// The current namespaces (switched by calls, exec/eval and imports).
static inline qn_obj_dict_t *qn_locals_get(void) { return qn_state_ctx.thread.dict_locals; }
static inline void qn_locals_set(qn_obj_dict_t *d) { qn_state_ctx.thread.dict_locals = d; }
static inline qn_obj_dict_t *qn_globals_get(void) { return qn_state_ctx.thread.dict_globals; }
static inline void qn_globals_set(qn_obj_dict_t *d) { qn_state_ctx.thread.dict_globals = d; }

qn_obj_t qn_load_name(qstr qst);
qn_obj_t qn_load_global(qstr qst);
qn_obj_t qn_load_build_class(void);
void qn_store_name(qstr qst, qn_obj_t obj);
void qn_store_global(qstr qst, qn_obj_t obj);
void qn_delete_name(qstr qst);
void qn_delete_global(qstr qst);


// args: fun, self (when have_self), n positional values (low byte of n_args_n_kw), k key/value pairs
// (next byte), then a small int whose bit i marks positional value i as *iterable; a null key marks its
// value as a **mapping.
qn_obj_t qn_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qn_obj_t *args);

// items[n - 1 - i] = item i, so that item 0 ends on top of a value stack.
void qn_unpack_sequence(qn_obj_t seq, size_t num, qn_obj_t *items);
// counts: items before the star (low byte) and after it (next byte); n_before + n_after + 1 are written,
// in source order when read from the top.
void qn_unpack_ex(qn_obj_t seq, size_t counts, qn_obj_t *items);

// Import (module system) and super() method lookup (classes).
qn_obj_t qn_import_name(qstr name, qn_obj_t fromlist, qn_obj_t level);
qn_obj_t qn_import_from(qn_obj_t module, qstr name);
void qn_import_all(qn_obj_t module);
// dest: (unused, class, self) in; (method, self) out.
void qn_load_super_method(qstr attr, qn_obj_t *dest);

// Restores the current globals and locals when an exception unwinds past the code that switched them.
typedef struct _nlr_jump_callback_node_globals_locals_t {
    nlr_jump_callback_node_t callback;
    qn_obj_dict_t *globals;
    qn_obj_dict_t *locals;
} nlr_jump_callback_node_globals_locals_t;
// Saves the current namespaces in node, installs the given ones and registers the restoring callback;
// nlr_pop_jump_callback(true) restores them on the normal path.
void qn_globals_locals_push(nlr_jump_callback_node_globals_locals_t *node, qn_obj_dict_t *globals, qn_obj_dict_t *locals);

typedef struct _qn_lexer_t qn_lexer_t;
// Parses and compiles the lexer's source (REPL mode for the single-input kind), then, with globals and
// locals installed, runs it and returns its value; with null globals returns the module function
// without running it. The previous namespaces are restored, also when this raises.
qn_obj_t qn_parse_compile_execute(qn_lexer_t *lex, int input_kind, qn_obj_dict_t *globals, qn_obj_dict_t *locals);
