// set and frozenset: construction, the set algebra as operators and methods, printing, hashing of
// frozensets. Every walk over a table re-reads it after Python code may have run. Relies on py/map.h
// and py/runtime.h.
#include <string.h>
#include "py/objset.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// Implements set and frozenset over one table structure; both types share the same handlers and
// are told apart by base.type. Operators and named methods meet in a few update functions that
// change a destination set in place: the plain forms first copy the left operand, the in-place
// forms on a set pass the set itself. Lookups and iteration can run Python code that alters a
// table, so walks keep a slot position and reach the table through its object again at each step.
static inline qn_obj_set_t *as_set(qn_obj_t o) {
    return (qn_obj_set_t *)QN_OBJ_TO_PTR(o);
}

// The next live item at or after *cur, or null.
static qn_obj_t set_next_item(const qn_set_t *set, size_t *cur) {
    // The cursor counts table slots, not items. With slots 1 and 3 filled out of 4, successive
    // calls leave it at 2, then at 4, and then return null.
    for (size_t i = *cur; i < set->alloc; ++i) {
        if (qn_set_slot_is_filled(set, i)) {
            *cur = i + 1;
            return set->table[i];
        }
    }
    *cur = set->alloc;
    return QN_NULL_OBJ;
}

static qn_obj_set_t *new_set_of_type(const qn_obj_type_t *type, size_t n) {
    qn_obj_set_t *o = qn_obj_malloc(qn_obj_set_t, type);
    o->set.table = nullptr;
    o->set.alloc = 0;
    qn_set_init(&o->set, n);
    return o;
}

qn_obj_t qn_obj_new_set(size_t n_args, const qn_obj_t *items) {
    qn_obj_set_t *o = new_set_of_type(&qn_type_set, n_args);
    for (size_t i = 0; i < n_args; ++i) {
        qn_set_lookup(&o->set, items[i], QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return QN_OBJ_FROM_PTR(o);
}

void qn_obj_set_store(qn_obj_t self_in, qn_obj_t item) {
    qn_set_lookup(&as_set(self_in)->set, item, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

static qn_obj_t set_copy_as(const qn_obj_type_t *type, qn_obj_t src_in) {
    const qn_set_t *src = &as_set(src_in)->set;
    qn_obj_set_t *o = new_set_of_type(type, src->alloc);
    o->set.used = src->used;
    o->set.deleted = src->deleted;
    if (src->alloc != 0) {
        memcpy(o->set.table, src->table, src->alloc * sizeof(qn_obj_t));
    }
    return QN_OBJ_FROM_PTR(o);
}

static void set_add_all(qn_obj_t self_in, qn_obj_t iterable) {
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(iterable, &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        qn_obj_set_store(self_in, item);
    }
}

// A set view of any iterable: sets are used as they are, anything else is collected.
static qn_obj_t as_set_operand(qn_obj_t other) {
    if (qn_obj_is_set_or_frozenset(other)) {
        return other;
    }
    qn_obj_t tmp = qn_obj_new_set(0, nullptr);
    set_add_all(tmp, other);
    return tmp;
}

static bool set_contains(qn_obj_t self_in, qn_obj_t item) {
    return qn_set_lookup(&as_set(self_in)->set, item, QN_MAP_LOOKUP) != QN_NULL_OBJ;
}

// Whether every item of a is in b.
static bool set_is_subset(qn_obj_t a, qn_obj_t b) {
    // Costs one lookup in b per item of a and stops at the first miss; an empty a gives true.
    size_t cur = 0;
    qn_obj_t item;
    while ((item = set_next_item(&as_set(a)->set, &cur)) != QN_NULL_OBJ) {
        if (!set_contains(b, item)) {
            return false;
        }
    }
    return true;
}

static qn_obj_t set_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 1 && type == &qn_type_frozenset && qn_obj_is_type(args[0], &qn_type_frozenset)) {
        return args[0];
    }
    qn_obj_t self_in = QN_OBJ_FROM_PTR(new_set_of_type(type, 0));
    if (n_args == 1) {
        set_add_all(self_in, args[0]);
    }
    return self_in;
}

static void set_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_set_t *self = as_set(o);
    bool frozen = self->base.type == &qn_type_frozenset;
    // An empty set needs the constructor form, since {} is a dict in Python.
    if (self->set.used == 0) {
        qn_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    qn_print_str(print, frozen ? "frozenset({" : "{");
    size_t cur = 0;
    bool first = true;
    qn_obj_t item;
    while ((item = set_next_item(&self->set, &cur)) != QN_NULL_OBJ) {
        if (!first) {
            qn_print_str(print, ", ");
        }
        first = false;
        qn_obj_print_helper(print, item, PRINT_REPR);
    }
    qn_print_str(print, frozen ? "})" : "}");
}

static qn_obj_t set_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_set_t *self = as_set(self_in);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(self->set.used != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(self->set.used);
        case QN_UNARY_OP_HASH: {
            if (self->base.type != &qn_type_frozenset) {
                return QN_NULL_OBJ;  // a mutable set is unhashable
            }
            // Summing makes the hash independent of slot order, which equal frozensets need,
            // because the same items can sit in different slots when their tables differ in size
            // or history. The type's address is only the starting value, and all that an empty
            // frozenset contributes.
            qn_uint_t hash = (qn_uint_t)QN_OBJ_FROM_PTR(&qn_type_frozenset);
            size_t cur = 0;
            qn_obj_t item;
            while ((item = set_next_item(&self->set, &cur)) != QN_NULL_OBJ) {
                hash += (qn_uint_t)qn_obj_get_int_truncated(qn_unary_op(QN_UNARY_OP_HASH, item));
            }
            return QN_OBJ_NEW_SMALL_INT(hash);
        }
        default:
            return QN_NULL_OBJ;
    }
}

// ---- the algebra; `dest` is updated in place ----

static void set_diff_update(qn_obj_t dest, qn_obj_t other) {
    // Removing items from the set being walked would change its size and make its iterator raise,
    // so subtracting a set from itself is a plain clear.
    if (dest == other) {
        qn_set_clear(&as_set(dest)->set);
        return;
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(other, &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        qn_set_lookup(&as_set(dest)->set, item, QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    }
}

static void set_intersect_update(qn_obj_t dest, qn_obj_t other) {
    if (dest == other) {
        return;
    }
    // Matches are gathered in a separate set, so dest stays whole while other is iterated, even if
    // other is an iterator over dest or raises halfway. The stored objects come from other: 1 in
    // dest matched by an equal 1.0 becomes 1.0.
    qn_obj_t result = qn_obj_new_set(0, nullptr);
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(other, &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        if (set_contains(dest, item)) {
            qn_obj_set_store(result, item);
        }
    }
    // dest must remain the same object for its other holders, so the table structs are exchanged
    // rather than the objects. The old table ends up in the temporary set and is cleared there,
    // leaving each table with one owner.
    qn_set_t old = as_set(dest)->set;
    as_set(dest)->set = as_set(result)->set;
    as_set(result)->set = old;
    qn_set_clear(&as_set(result)->set);
}

static void set_symdiff_update(qn_obj_t dest, qn_obj_t other) {
    if (dest == other) {
        qn_set_clear(&as_set(dest)->set);
        return;
    }
    // Collecting first matters for duplicates, because each lookup below toggles membership. With
    // dest {1} and other [1, 1], a direct walk would remove 1 and add it back; the collected {1}
    // toggles it once and leaves dest empty.
    qn_obj_t operand = as_set_operand(other);
    size_t cur = 0;
    qn_obj_t item;
    while ((item = set_next_item(&as_set(operand)->set, &cur)) != QN_NULL_OBJ) {
        qn_set_lookup(&as_set(dest)->set, item, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    }
}

typedef void (*set_update_fun_t)(qn_obj_t dest, qn_obj_t other);

static qn_obj_t set_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    // Handled before the type check below because rhs is here the item sought, which need not be a
    // set.
    if (op == QN_BINARY_OP_CONTAINS) {
        return qn_obj_new_bool(set_contains(lhs, rhs));
    }
    // Operators take only sets on the right, unlike the named methods: {1} | [2] gets a null
    // result here, while {1}.union([2]) works. Equality with a non-set is a definite False.
    if (!qn_obj_is_set_or_frozenset(rhs)) {
        return op == QN_BINARY_OP_EQUAL ? qn_const_false : QN_NULL_OBJ;
    }
    // The sizes settle many comparisons without a lookup: {1, 2} < {1, 2} fails at 2 < 2. For
    // equality, equal sizes plus a subset test are enough, as neither side then has room for an
    // extra item.
    size_t n_lhs = as_set(lhs)->set.used;
    size_t n_rhs = as_set(rhs)->set.used;
    switch (op) {
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(n_lhs < n_rhs && set_is_subset(lhs, rhs));
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(n_lhs > n_rhs && set_is_subset(rhs, lhs));
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(n_lhs <= n_rhs && set_is_subset(lhs, rhs));
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(n_lhs >= n_rhs && set_is_subset(rhs, lhs));
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(n_lhs == n_rhs && set_is_subset(lhs, rhs));
        default:
            break;
    }
    set_update_fun_t update;
    bool in_place = false;
    switch (op) {
        case QN_BINARY_OP_INPLACE_OR:
            in_place = true;
            [[fallthrough]];
        case QN_BINARY_OP_OR:
            update = set_add_all;
            break;
        case QN_BINARY_OP_INPLACE_XOR:
            in_place = true;
            [[fallthrough]];
        case QN_BINARY_OP_XOR:
            update = set_symdiff_update;
            break;
        case QN_BINARY_OP_INPLACE_AND:
            in_place = true;
            [[fallthrough]];
        case QN_BINARY_OP_AND:
            update = set_intersect_update;
            break;
        case QN_BINARY_OP_INPLACE_SUBTRACT:
            in_place = true;
            [[fallthrough]];
        case QN_BINARY_OP_SUBTRACT:
            update = set_diff_update;
            break;
        default:
            return QN_NULL_OBJ;
    }
    // A frozenset's in-place forms make a new object, like the plain forms.
    qn_obj_t dest = in_place && qn_obj_is_type(lhs, &qn_type_set) ? lhs : set_copy_as(as_set(lhs)->base.type, lhs);
    // A copied dest has the left operand's type, so frozenset | set gives a frozenset. For s -= s,
    // dest and rhs are the same object, the case set_diff_update tests for first; s - s works on a
    // copy and never meets it.
    update(dest, rhs);
    return dest;
}

// ---- iterator: {type, set, slot position, size at start} in the caller's buffer ----

typedef struct _qn_obj_set_it_t {
    qn_obj_base_t base;
    qn_obj_set_t *set;
    size_t cur;
    size_t used;
} qn_obj_set_it_t;
static_assert(sizeof(qn_obj_set_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");

static qn_obj_t set_it_iternext(qn_obj_t self_in) {
    qn_obj_set_it_t *self = (qn_obj_set_it_t *)QN_OBJ_TO_PTR(self_in);
    // Only the count is compared: a lone add or removal raises on the next step, while a removal
    // followed by an add of a new item restores the count and passes.
    if (self->set->set.used != self->used) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Set changed size during iteration"));
    }
    return set_next_item(&self->set->set, &self->cur);
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_set_it, QN_QSTR_set_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)set_it_iternext);

static qn_obj_t set_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    // With a caller's buffer the iterator is usable only as long as that buffer; without one it
    // goes on the heap. Neither path is given a type at allocation, so the header is filled in by
    // hand.
    qn_obj_set_it_t *it = iter_buf != nullptr ? (qn_obj_set_it_t *)iter_buf : m_new_obj(qn_obj_set_it_t);
    it->base.type = &qn_type_set_it;
    it->set = as_set(o);
    it->cur = 0;
    it->used = as_set(o)->set.used;
    return QN_OBJ_FROM_PTR(it);
}

// ---- methods ----

static qn_obj_t set_add(qn_obj_t self_in, qn_obj_t item) {
    qn_obj_set_store(self_in, item);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

static qn_obj_t set_clear(qn_obj_t self_in) {
    qn_set_clear(&as_set(self_in)->set);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);

static qn_obj_t set_copy(qn_obj_t self_in) {
    return set_copy_as(as_set(self_in)->base.type, self_in);
}
static QN_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);

static qn_obj_t set_discard(qn_obj_t self_in, qn_obj_t item) {
    // A missing item is ignored: the lookup's result is dropped, which is the whole difference
    // from set_remove.
    qn_set_lookup(&as_set(self_in)->set, item, QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

static qn_obj_t set_remove(qn_obj_t self_in, qn_obj_t item) {
    if (qn_set_lookup(&as_set(self_in)->set, item, QN_MAP_LOOKUP_REMOVE_IF_FOUND) == QN_NULL_OBJ) {
        qn_raise_type_arg(&qn_type_KeyError, item);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

static qn_obj_t set_pop(qn_obj_t self_in) {
    qn_obj_t item = qn_set_remove_first(&as_set(self_in)->set);
    if (item == QN_NULL_OBJ) {
        qn_raise_msg_varg(&qn_type_KeyError, QN_ERROR_TEXT("pop from empty %q"), (qstr)QN_QSTR_set);
    }
    return item;
}
static QN_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);

// Methods taking any number of iterables: the result (a copy, or self for the _update forms).
static qn_obj_t set_apply(size_t n_args, const qn_obj_t *args, set_update_fun_t update, bool in_place) {
    // args[0] is the set itself, so n_args is at least 1 and operands start at index 1. s.union()
    // with no operands just returns a copy. Operands are applied left to right, so in the in-place
    // forms one that raises leaves the effect of the earlier ones.
    qn_obj_t self_in = args[0];
    qn_obj_t dest = in_place ? self_in : set_copy_as(as_set(self_in)->base.type, self_in);
    for (size_t i = 1; i < n_args; ++i) {
        update(dest, args[i]);
    }
    return in_place ? qn_const_none : dest;
}

static qn_obj_t set_union(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_add_all, false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_union_obj, 1, set_union);

static qn_obj_t set_update(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_add_all, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

static qn_obj_t set_difference(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_diff_update, false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);

static qn_obj_t set_difference_update(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_diff_update, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);

static qn_obj_t set_intersection(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_intersect_update, false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_intersection_obj, 1, set_intersection);

static qn_obj_t set_intersection_update(size_t n_args, const qn_obj_t *args) {
    return set_apply(n_args, args, set_intersect_update, true);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR(set_intersection_update_obj, 1, set_intersection_update);

static qn_obj_t set_symmetric_difference(qn_obj_t self_in, qn_obj_t other) {
    qn_obj_t args[2] = {self_in, other};
    return set_apply(2, args, set_symdiff_update, false);
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);

static qn_obj_t set_symmetric_difference_update(qn_obj_t self_in, qn_obj_t other) {
    qn_obj_t args[2] = {self_in, other};
    return set_apply(2, args, set_symdiff_update, true);
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);

static qn_obj_t set_isdisjoint(qn_obj_t self_in, qn_obj_t other) {
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(other, &iter_buf);
    qn_obj_t item;
    // Works on any iterable without collecting it and stops at the first shared item, so an
    // iterator argument may be left partly consumed.
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        if (set_contains(self_in, item)) {
            return qn_const_false;
        }
    }
    return qn_const_true;
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);

static qn_obj_t set_issubset(qn_obj_t self_in, qn_obj_t other) {
    // The lookups go into other, so a list or generator has to become a set first.
    return qn_obj_new_bool(set_is_subset(self_in, as_set_operand(other)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);

static qn_obj_t set_issuperset(qn_obj_t self_in, qn_obj_t other) {
    // The roles are swapped: other is now the side walked slot by slot, which also needs a real
    // set.
    return qn_obj_new_bool(set_is_subset(as_set_operand(other), self_in));
}
static QN_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);

// Holds the methods that leave self unchanged, for use in both tables. set_apply writes to self
// for the in-place forms without checking its type, so a mutating method added here would alter
// frozensets and with them their hash. There is no trailing comma because the set table puts one
// after the macro.
#define FROZENSET_METHODS                                                                      \
    {QN_ROM_QSTR(QN_QSTR_copy), QN_ROM_PTR(&set_copy_obj)},                                    \
    {QN_ROM_QSTR(QN_QSTR_difference), QN_ROM_PTR(&set_difference_obj)},                       \
    {QN_ROM_QSTR(QN_QSTR_intersection), QN_ROM_PTR(&set_intersection_obj)},                   \
    {QN_ROM_QSTR(QN_QSTR_isdisjoint), QN_ROM_PTR(&set_isdisjoint_obj)},                       \
    {QN_ROM_QSTR(QN_QSTR_issubset), QN_ROM_PTR(&set_issubset_obj)},                           \
    {QN_ROM_QSTR(QN_QSTR_issuperset), QN_ROM_PTR(&set_issuperset_obj)},                       \
    {QN_ROM_QSTR(QN_QSTR_symmetric_difference), QN_ROM_PTR(&set_symmetric_difference_obj)},   \
    {QN_ROM_QSTR(QN_QSTR_union), QN_ROM_PTR(&set_union_obj)}

static const qn_rom_map_elem_t set_locals_dict_table[] = {
    FROZENSET_METHODS,
    {QN_ROM_QSTR(QN_QSTR_add), QN_ROM_PTR(&set_add_obj)},
    {QN_ROM_QSTR(QN_QSTR_clear), QN_ROM_PTR(&set_clear_obj)},
    {QN_ROM_QSTR(QN_QSTR_discard), QN_ROM_PTR(&set_discard_obj)},
    {QN_ROM_QSTR(QN_QSTR_difference_update), QN_ROM_PTR(&set_difference_update_obj)},
    {QN_ROM_QSTR(QN_QSTR_intersection_update), QN_ROM_PTR(&set_intersection_update_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&set_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&set_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_symmetric_difference_update), QN_ROM_PTR(&set_symmetric_difference_update_obj)},
    {QN_ROM_QSTR(QN_QSTR_update), QN_ROM_PTR(&set_update_obj)},
};
static QN_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

static const qn_rom_map_elem_t frozenset_locals_dict_table[] = {FROZENSET_METHODS};
static QN_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

// Both types register the same handlers. Their behaviour differs through the type flag, the method
// table and the type tests inside construction, printing, hashing and the in-place operators.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_set, QN_QSTR_set, QN_TYPE_FLAG_NONE, make_new, set_make_new, print, set_print,
                         unary_op, set_unary_op, binary_op, set_binary_op, iter, (const void *)set_getiter,
                         locals_dict, &set_locals_dict);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_frozenset, QN_QSTR_frozenset, QN_TYPE_FLAG_EQ_ANY_TYPE, make_new, set_make_new,
                         print, set_print, unary_op, set_unary_op, binary_op, set_binary_op, iter,
                         (const void *)set_getiter, locals_dict, &frozenset_locals_dict);
