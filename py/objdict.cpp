// dict, OrderedDict and the dict views. Iterators keep a slot position and check it against the live
// table on every step, so a table replaced or resized meanwhile is never read past its end.
// Relies on py/map.h and py/runtime.h.
#include <string.h>
#include "py/objdict.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/printguard.h"
#include "py/runtime.h"

// Implements the mapping behaviour of dict and OrderedDict on a qn_map_t held inside the object,
// plus the views and iterators that read it. Subscripts, updates and construction funnel into the
// store, get and delete functions, which look the key up and raise KeyError or TypeError where
// needed. Printing, updating and iterating walk the table through dict_next_slot with a position
// the caller keeps. A view holds the dict itself and no entries, so it shows later changes.
// OrderedDict reuses this code; the type pointer and the map's is_ordered flag tell it apart.
static inline qn_obj_dict_t *as_dict(qn_obj_t o) {
    return (qn_obj_dict_t *)QN_OBJ_TO_PTR(o);
}

// A map marked is_fixed ends in a TypeError without a message. Callers run this before touching
// the map, so a refused change leaves the contents as they were.
static void check_mutable(qn_obj_dict_t *self) {
    if (self->map.is_fixed) {
        qn_raise_msg(&qn_type_TypeError, nullptr);
    }
}

// Does not return, which lets callers use a looked-up element after their null check and lets
// dict_pop end without a return value. The missing key becomes the exception's argument.
QN_NORETURN static void raise_key_error(qn_obj_t key) {
    qn_raise_type_arg(&qn_type_KeyError, key);
}

// The next live slot at or after *cur, or null; reads the map afresh so Python code run between
// steps cannot make it read beyond the table.
static qn_map_elem_t *dict_next_slot(qn_map_t *map, size_t *cur) {
    // The saved position is one past the slot returned. With slots 1 and 4 filled in a table of 8,
    // calls starting from 0 give slot 1 (position 2), slot 4 (position 5), then null (position 8).
    for (size_t i = *cur; i < map->alloc; ++i) {
        if (qn_map_slot_is_filled(map, i)) {
            *cur = i + 1;
            return &map->table[i];
        }
    }
    *cur = map->alloc;
    return nullptr;
}

// Sets up a dict in memory that the caller supplies. The type starts as plain dict in every case;
// new_dict_of_type and qn_obj_dict_copy overwrite it afterwards.
void qn_obj_dict_init(qn_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &qn_type_dict;
    qn_map_init(&dict->map, n_args);
}

qn_obj_t qn_obj_new_dict(size_t n_args) {
    qn_obj_dict_t *o = qn_obj_malloc(qn_obj_dict_t, &qn_type_dict);
    // The map is given an empty table before the init call, so nothing that looks at the object
    // while its table is being allocated meets an uninitialised pointer.
    o->map.table = nullptr;
    o->map.alloc = 0;
    qn_obj_dict_init(o, n_args);
    return QN_OBJ_FROM_PTR(o);
}

// The ordered flag is set while the map is still empty, before an entry can be placed by the
// unordered rules. A type other than OrderedDict gives a plain dict, so a Python subclass has to
// be built another way, as dict_fromkeys does.
static qn_obj_t new_dict_of_type(const qn_obj_type_t *type, size_t n) {
    qn_obj_t d = qn_obj_new_dict(n);
    if (type == &qn_type_ordereddict) {
        as_dict(d)->base.type = type;
        as_dict(d)->map.is_ordered = 1;
    }
    return d;
}

size_t qn_obj_dict_len(qn_obj_t self_in) {
    return as_dict(self_in)->map.used;
}

// The lookup finds the key's slot or adds one, and the value is written through the returned
// element at once. Adding can move the table, so element pointers taken before a store must not be
// used after it. Returns the dict, not None.
qn_obj_t qn_obj_dict_store(qn_obj_t self_in, qn_obj_t key, qn_obj_t value) {
    qn_obj_dict_t *self = as_dict(self_in);
    check_mutable(self);
    qn_map_lookup(&self->map, key, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

qn_obj_t qn_obj_dict_get(qn_obj_t self_in, qn_obj_t key) {
    qn_map_elem_t *elem = qn_map_lookup(&as_dict(self_in)->map, key, QN_MAP_LOOKUP);
    if (elem == nullptr) {
        raise_key_error(key);
    }
    return elem->value;
}

// Removal and the test for presence are a single lookup; null means there was nothing to remove.
// The mutability check comes first, so an absent key in a fixed dict gives TypeError, not
// KeyError.
qn_obj_t qn_obj_dict_delete(qn_obj_t self_in, qn_obj_t key) {
    qn_obj_dict_t *self = as_dict(self_in);
    check_mutable(self);
    if (qn_map_lookup(&self->map, key, QN_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        raise_key_error(key);
    }
    return self_in;
}

// Clones the table slot by slot instead of inserting again, so no key is hashed or compared. That
// needs a new table with the same number of slots, and the counters and flags have to come along
// because they describe that layout.
qn_obj_t qn_obj_dict_copy(qn_obj_t self_in) {
    qn_obj_dict_t *self = as_dict(self_in);
    qn_obj_t other_in = qn_obj_new_dict(self->map.alloc);
    qn_obj_dict_t *other = as_dict(other_in);
    other->base.type = self->base.type;
    other->map.used = self->map.used;
    other->map.deleted = self->map.deleted;
    other->map.all_keys_are_qstrs = self->map.all_keys_are_qstrs;
    other->map.is_ordered = self->map.is_ordered;
    // The copy is writable even when the source is fixed. Keys and values themselves are shared,
    // so the copy is shallow.
    other->map.is_fixed = 0;
    if (self->map.alloc != 0) {
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(qn_map_elem_t));
    }
    return other_in;
}

// update with one positional source: another dict copied entry by entry, a mapping (an object with
// keys()) read key by key, or an iterable of pairs.
static void dict_update_from(qn_obj_t self_in, qn_obj_t other) {
    if (qn_obj_is_dict_or_ordereddict(other)) {
        // Updating a dict from itself would change nothing, and returning here avoids storing into
        // the table being walked.
        if (other == self_in) {
            return;
        }
        qn_map_t *src = qn_obj_dict_get_map(other);
        size_t cur = 0;
        qn_map_elem_t *elem;
        while ((elem = dict_next_slot(src, &cur)) != nullptr) {
            // Both are taken out before the store, which may run Python code to hash or compare
            // keys; that code could change the source table that elem points into.
            qn_obj_t key = elem->key;
            qn_obj_t value = elem->value;
            qn_obj_dict_store(self_in, key, value);
        }
        return;
    }
    qn_obj_t keys[2];
    qn_load_method_maybe(other, QN_QSTR_keys, keys);
    // An object with keys() is taken as a mapping even if it can be iterated too, so this test has
    // to come before the loop over pairs.
    if (keys[0] != QN_NULL_OBJ) {
        qn_obj_iter_buf_t keys_buf;
        qn_obj_t keys_it = qn_getiter(qn_call_method_n_kw(0, 0, keys), &keys_buf);
        for (qn_obj_t key; (key = qn_iternext(keys_it)) != QN_NULL_OBJ;) {
            // QN_MARK_OBJ in the value position asks for a load, the same convention that
            // dict_subscr implements.
            qn_obj_dict_store(self_in, key, qn_obj_subscr(other, key, QN_MARK_OBJ));
        }
        return;
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(other, &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(it)) != QN_NULL_OBJ) {
        qn_obj_iter_buf_t pair_buf;
        qn_obj_t pair = qn_getiter(item, &pair_buf);
        qn_obj_t key = qn_iternext(pair);
        // An exhausted iterator is not advanced a second time. A one-element item leaves value
        // null and a three-element item yields a third object; both raise ValueError below, and
        // pairs stored before that stay in the dict.
        qn_obj_t value = key == QN_NULL_OBJ ? QN_NULL_OBJ : qn_iternext(pair);
        if (value == QN_NULL_OBJ || qn_iternext(pair) != QN_NULL_OBJ) {
            qn_raise_ValueError(QN_ERROR_TEXT("dict update sequence has wrong length"));
        }
        qn_obj_dict_store(self_in, key, value);
    }
}

qn_obj_t qn_obj_dict_update(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    qn_obj_t self_in = args[0];
    // Checked up front, so a fixed dict is refused even when there is nothing to add.
    check_mutable(as_dict(self_in));
    qn_arg_check_num(n_args - 1, 0, 0, 1, false);  // the mapping after self; any keywords
    if (n_args == 2) {
        dict_update_from(self_in, args[1]);
    }
    // Keywords go in after the positional source and so win: a source holding a=1 with the keyword
    // a=2 leaves 2 in the dict.
    if (kw_args != nullptr) {
        size_t cur = 0;
        qn_map_elem_t *elem;
        while ((elem = dict_next_slot(kw_args, &cur)) != nullptr) {
            qn_obj_dict_store(self_in, elem->key, elem->value);
        }
    }
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_obj_dict_update_obj, 1, qn_obj_dict_update);

// args holds the positionals, then key and value alternating for the keywords. With n_args 1 and
// n_kw 2, args[1] and args[2] are the first pair and args[3] and args[4] the second. Keywords are
// stored last and override the positional source.
static qn_obj_t dict_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, true);
    qn_obj_t self_in = new_dict_of_type(type, 0);
    if (n_args == 1) {
        dict_update_from(self_in, args[0]);
    }
    for (size_t i = 0; i < n_kw; ++i) {
        qn_obj_dict_store(self_in, args[n_args + 2 * i], args[n_args + 2 * i + 1]);
    }
    return self_in;
}

// The print guard notices an object that is already being printed further up, as when a dict
// contains itself. The inner occurrence becomes a short marker and the recursion ends: an
// OrderedDict holding itself under 'a' prints as OrderedDict({'a': ...}).
static void dict_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_dict_t *self = as_dict(o);
    bool json = kind == PRINT_JSON;
    bool wrapped = !json && self->base.type != &qn_type_dict;
    qn_print_guard_t guard;
    if (!qn_print_guard_enter(&guard, o)) {
        qn_print_str(print, wrapped ? "..." : "{...}");
        return;
    }
    if (wrapped) {
        qn_printf(print, "%q(", (qstr)self->base.type->name);
    }
    qn_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    qn_map_elem_t *elem;
    while ((elem = dict_next_slot(&self->map, &cur)) != nullptr) {
        // Read before printing starts, since printing the key may run Python code that changes the
        // table under elem.
        qn_obj_t key = elem->key;
        qn_obj_t value = elem->value;
        if (!first) {
            qn_print_str(print, ", ");
        }
        first = false;
        // JSON allows nothing but strings as keys, so the key 1 is written as "1" with quotes
        // added here. A str key gets its quotes from the JSON printer.
        bool quote_key = json && !qn_obj_is_str(key);
        if (quote_key) {
            qn_print_str(print, "\"");
        }
        qn_obj_print_helper(print, key, json ? PRINT_JSON : PRINT_REPR);
        if (quote_key) {
            qn_print_str(print, "\"");
        }
        qn_print_str(print, ": ");
        qn_obj_print_helper(print, value, json ? PRINT_JSON : PRINT_REPR);
    }
    qn_print_str(print, "}");
    if (wrapped) {
        qn_print_str(print, ")");
    }
    // Pairs with the successful enter above; the early return skips it because no guard was
    // entered there.
    qn_print_guard_leave();
}

static qn_obj_t dict_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    qn_obj_dict_t *self = as_dict(self_in);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(self->map.used != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(self->map.used);
        // Null tells the runtime that the operator is not supported. Hashing ends up here, so a
        // dict cannot be used as a key.
        default:
            return QN_NULL_OBJ;
    }
}

// Equality walks the left table by slot position, re-reading both maps after each Python __eq__.
static bool dict_equal(qn_obj_t lhs, qn_obj_t rhs) {
    qn_map_t *a = qn_obj_dict_get_map(lhs);
    qn_map_t *b = qn_obj_dict_get_map(rhs);
    if (qn_obj_is_type(lhs, &qn_type_ordereddict) && qn_obj_is_type(rhs, &qn_type_ordereddict)) {
        if (a->used != b->used) {
            return false;
        }
        // Slots are read by index without a filled test, which relies on ordered maps keeping
        // their entries packed from slot 0. Order counts, so the same entries in another order
        // compare unequal. The bound on b is tested again on each pass because a comparison may
        // have shrunk it.
        for (size_t i = 0; i < a->used; ++i) {
            if (i >= b->used) {
                return false;
            }
            // The four objects are read before comparing, since the first comparison can run
            // Python code that moves either table.
            qn_obj_t bk = b->table[i].key;
            qn_obj_t bv = b->table[i].value;
            qn_obj_t ak = a->table[i].key;
            qn_obj_t av = a->table[i].value;
            if (!qn_obj_equal(ak, bk) || !qn_obj_equal(av, bv)) {
                return false;
            }
        }
        // Catches a size change made by a comparison during the loop, after which the entries seen
        // no longer cover both dicts.
        return a->used == b->used;
    }
    if (!qn_obj_is_type(rhs, &qn_type_dict) || a->used != b->used) {
        return false;
    }
    size_t cur = 0;
    qn_map_elem_t *elem;
    while ((elem = dict_next_slot(a, &cur)) != nullptr) {
        // Saved before the lookup, which may run Python code and make elem stale. One direction is
        // enough because the sizes were equal: if the left keys are found on the right, no right
        // key is left over.
        qn_obj_t value = elem->value;
        qn_map_elem_t *other = qn_map_lookup(b, elem->key, QN_MAP_LOOKUP);
        if (other == nullptr || !qn_obj_equal(value, other->value)) {
            return false;
        }
    }
    return true;
}

static qn_obj_t dict_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_dict_t *self = as_dict(lhs);
    switch (op) {
        case QN_BINARY_OP_CONTAINS:
            return qn_obj_new_bool(qn_map_lookup(&self->map, rhs, QN_MAP_LOOKUP) != nullptr);
        case QN_BINARY_OP_EQUAL:
            if (!qn_obj_is_dict_or_ordereddict(rhs)) {
                return qn_const_false;
            }
            return qn_obj_new_bool(dict_equal(lhs, rhs));
        case QN_BINARY_OP_OR: {
            if (!qn_obj_is_dict_or_ordereddict(rhs)) {
                return QN_NULL_OBJ;
            }
            // Copying the left operand gives the result its type, and on shared keys the right
            // value wins: {a: 1} | {a: 2} gives {a: 2}.
            qn_obj_t res = qn_obj_dict_copy(lhs);
            dict_update_from(res, rhs);
            return res;
        }
        case QN_BINARY_OP_INPLACE_OR:
            check_mutable(self);
            // Unlike |, the in-place form passes the right operand on whatever its type, so a
            // mapping with keys() or an iterable of pairs works too. The same object is returned,
            // changed.
            dict_update_from(lhs, rhs);
            return lhs;
        default:
            return QN_NULL_OBJ;
    }
}

// One entry point for three operations, chosen by value: the marker loads, null deletes, and
// another object is stored.
static qn_obj_t dict_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    if (value == QN_MARK_OBJ) {
        return qn_obj_dict_get(self_in, index);
    }
    if (value == QN_NULL_OBJ) {
        qn_obj_dict_delete(self_in, index);
    } else {
        qn_obj_dict_store(self_in, index, value);
    }
    return qn_const_none;
}

// ---- iterator: {type, dict, slot position, size at start << 2 | view kind} in the caller's buffer ----

typedef struct _qn_obj_dict_it_t {
    qn_obj_base_t base;
    qn_obj_dict_t *dict;
    size_t cur;
    // Two values packed in one word: 5 entries with kind 1 are stored as 21, from which 21 >> 2
    // gives 5 and 21 & 3 gives 1. View kinds must therefore stay below 4.
    size_t used_and_kind;
} qn_obj_dict_it_t;
static_assert(sizeof(qn_obj_dict_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");

static qn_obj_t dict_it_iternext(qn_obj_t self_in) {
    qn_obj_dict_it_t *self = (qn_obj_dict_it_t *)QN_OBJ_TO_PTR(self_in);
    qn_map_t *map = &self->dict->map;
    // Adding or removing an entry since the start raises here. Replacing a value does not, nor
    // does one removal matched by one insertion; the walk then goes on from the saved position in
    // the table as it now stands.
    if (map->used != self->used_and_kind >> 2) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("dictionary changed size during iteration"));
    }
    qn_map_elem_t *elem = dict_next_slot(map, &self->cur);
    if (elem == nullptr) {
        return QN_NULL_OBJ;
    }
    switch ((qn_dict_view_kind_t)(self->used_and_kind & 3)) {
        case QN_DICT_VIEW_KEYS:
            return elem->key;
        case QN_DICT_VIEW_VALUES:
            return elem->value;
        default: {
            qn_obj_t pair[2] = {elem->key, elem->value};
            return qn_obj_new_tuple(2, pair);
        }
    }
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_dict_it, QN_QSTR_dict_iterator, QN_TYPE_FLAG_ITER_NEXT, iter,
                                (const void *)dict_it_iternext);

// With a buffer the iterator lives in the caller's storage and must not outlive it; a null
// iter_buf puts it on the heap.
static qn_obj_t dict_new_iter(qn_obj_t dict, qn_dict_view_kind_t kind, qn_obj_iter_buf_t *iter_buf) {
    qn_obj_dict_it_t *it = iter_buf != nullptr ? (qn_obj_dict_it_t *)iter_buf : m_new_obj(qn_obj_dict_it_t);
    it->base.type = &qn_type_dict_it;
    it->dict = as_dict(dict);
    it->cur = 0;
    it->used_and_kind = ((size_t)as_dict(dict)->map.used << 2) | kind;
    return QN_OBJ_FROM_PTR(it);
}

static qn_obj_t dict_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    return dict_new_iter(o, QN_DICT_VIEW_KEYS, iter_buf);
}

// ---- views ----

static qn_obj_t dict_view_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    qn_obj_dict_view_t *view = (qn_obj_dict_view_t *)QN_OBJ_TO_PTR(o);
    // A new iterator records the size the dict has now, so a view stays usable after the dict
    // grows, while an iterator begun earlier does not.
    return dict_new_iter(view->dict, view->kind, iter_buf);
}

static void dict_view_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_dict_view_t *view = (qn_obj_dict_view_t *)QN_OBJ_TO_PTR(o);
    qn_print_guard_t guard;
    if (!qn_print_guard_enter(&guard, o)) {
        qn_print_str(print, "...");
        return;
    }
    qn_printf(print, "%q([", (qstr)view->base.type->name);
    // The iterator sits in this local buffer and needs no heap. An item whose repr changes the
    // size of the dict makes the next step raise RuntimeError.
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = dict_view_getiter(o, &iter_buf);
    qn_obj_t item;
    bool first = true;
    while ((item = dict_it_iternext(it)) != QN_NULL_OBJ) {
        if (!first) {
            qn_print_str(print, ", ");
        }
        first = false;
        qn_obj_print_helper(print, item, PRINT_REPR);
    }
    qn_print_str(print, "])");
    qn_print_guard_leave();
}

static qn_obj_t dict_view_unary_op(qn_unary_op_t op, qn_obj_t o) {
    qn_obj_dict_view_t *view = (qn_obj_dict_view_t *)QN_OBJ_TO_PTR(o);
    if (op == QN_UNARY_OP_HASH) {
        // A values view hashes by its own address; keys and items views return null and so have no
        // hash.
        return view->kind == QN_DICT_VIEW_VALUES ? QN_OBJ_NEW_SMALL_INT((qn_uint_t)o) : QN_NULL_OBJ;
    }
    return dict_unary_op(op, view->dict);
}

// Membership in a keys view is the dict's own key lookup. Other operators and view kinds return
// null, which leaves the outcome to the runtime.
static qn_obj_t dict_view_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    qn_obj_dict_view_t *view = (qn_obj_dict_view_t *)QN_OBJ_TO_PTR(lhs);
    if (op != QN_BINARY_OP_CONTAINS || view->kind != QN_DICT_VIEW_KEYS) {
        return QN_NULL_OBJ;
    }
    return dict_binary_op(op, view->dict, rhs);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_dict_view_items, QN_QSTR_dict_items, QN_TYPE_FLAG_NONE, print, dict_view_print,
                         unary_op, dict_view_unary_op, binary_op, dict_view_binary_op, iter,
                         (const void *)dict_view_getiter);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_dict_view_keys, QN_QSTR_dict_keys, QN_TYPE_FLAG_NONE, print, dict_view_print,
                         unary_op, dict_view_unary_op, binary_op, dict_view_binary_op, iter,
                         (const void *)dict_view_getiter);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_dict_view_values, QN_QSTR_dict_values, QN_TYPE_FLAG_NONE, print, dict_view_print,
                         unary_op, dict_view_unary_op, binary_op, dict_view_binary_op, iter,
                         (const void *)dict_view_getiter);

static qn_obj_t dict_view(qn_obj_t dict, qn_dict_view_kind_t kind) {
    // Indexed by kind, so the order here must match the values of qn_dict_view_kind_t.
    static const qn_obj_type_t *const view_types[] = {&qn_type_dict_view_items, &qn_type_dict_view_keys,
                                                      &qn_type_dict_view_values};
    qn_obj_dict_view_t *view = qn_obj_malloc(qn_obj_dict_view_t, view_types[kind]);
    view->dict = dict;
    view->kind = kind;
    return QN_OBJ_FROM_PTR(view);
}

// ---- methods ----

static qn_obj_t dict_clear(qn_obj_t self_in) {
    qn_obj_dict_t *self = as_dict(self_in);
    check_mutable(self);
    qn_map_clear(&self->map);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

static QN_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, qn_obj_dict_copy);

// args[0] is the class the method was called on. The same value object is stored under each key,
// so a list passed as the value is shared by the entries.
static qn_obj_t dict_fromkeys(size_t n_args, const qn_obj_t *args) {
    const qn_obj_type_t *type = (const qn_obj_type_t *)QN_OBJ_TO_PTR(args[0]);
    qn_obj_t iterable = args[1];
    qn_obj_t value = n_args > 2 ? args[2] : qn_const_none;
    qn_obj_t self_in;
    if (type == &qn_type_dict || type == &qn_type_ordereddict) {
        // The length is a sizing hint. An iterable that has none, such as a generator, starts from
        // size 0 and the table grows as keys arrive.
        qn_obj_t len = qn_obj_len_maybe(iterable);
        self_in = new_dict_of_type(type, len == QN_NULL_OBJ ? 0 : (size_t)QN_OBJ_SMALL_INT_VALUE(len));
    } else {
        self_in = qn_call_function_0(args[0]);  // a Python subclass builds itself
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t it = qn_getiter(iterable, &iter_buf);
    qn_obj_t key;
    while ((key = qn_iternext(it)) != QN_NULL_OBJ) {
        // What the class call returned decides the path: a native dict is stored into directly,
        // another object through its item assignment.
        if (qn_obj_is_dict_or_ordereddict(self_in)) {
            qn_obj_dict_store(self_in, key, value);
        } else {
            qn_obj_subscr(self_in, key, value);
        }
    }
    return self_in;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
static const qn_obj_static_class_method_t dict_fromkeys_obj = {{&qn_type_classmethod},
                                                               QN_ROM_PTR(&dict_fromkeys_fun_obj)};

static qn_obj_t dict_get(size_t n_args, const qn_obj_t *args) {
    // A plain lookup, so a missing key neither raises KeyError nor adds an entry.
    qn_map_elem_t *elem = qn_map_lookup(qn_obj_dict_get_map(args[0]), args[1], QN_MAP_LOOKUP);
    if (elem != nullptr) {
        return elem->value;
    }
    return n_args > 2 ? args[2] : qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

static qn_obj_t dict_items(qn_obj_t self_in) {
    return dict_view(self_in, QN_DICT_VIEW_ITEMS);
}
static QN_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);

static qn_obj_t dict_keys(qn_obj_t self_in) {
    return dict_view(self_in, QN_DICT_VIEW_KEYS);
}
static QN_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);

static qn_obj_t dict_values(qn_obj_t self_in) {
    return dict_view(self_in, QN_DICT_VIEW_VALUES);
}
static QN_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);

static qn_obj_t dict_pop(size_t n_args, const qn_obj_t *args) {
    qn_obj_dict_t *self = as_dict(args[0]);
    check_mutable(self);
    // The value is read from the removed element, which relies on it staying in place until the
    // map changes again. Nothing may touch the map between the removal and that read.
    qn_map_elem_t *elem = qn_map_lookup(&self->map, args[1], QN_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem != nullptr) {
        return elem->value;
    }
    if (n_args > 2) {
        return args[2];
    }
    raise_key_error(args[1]);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

static qn_obj_t dict_popitem(qn_obj_t self_in) {
    qn_obj_dict_t *self = as_dict(self_in);
    check_mutable(self);
    qn_map_t *map = &self->map;
    if (map->used == 0) {
        qn_raise_msg_varg(&qn_type_KeyError, QN_ERROR_TEXT("pop from empty %q"), (qstr)QN_QSTR_dict);
    }
    size_t pos = 0;
    // An ordered map is packed, so its last entry is at used - 1. A plain map may have gaps and
    // gives up its first filled slot instead; that search ends because used is not 0.
    if (map->is_ordered) {
        pos = map->used - 1;
    } else {
        while (!qn_map_slot_is_filled(map, pos)) {
            ++pos;
        }
    }
    qn_obj_t pair[2] = {map->table[pos].key, map->table[pos].value};
    qn_map_remove_slot(map, pos);
    return qn_obj_new_tuple(2, pair);
}
static QN_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);

static qn_obj_t dict_setdefault(size_t n_args, const qn_obj_t *args) {
    qn_obj_dict_t *self = as_dict(args[0]);
    check_mutable(self);
    qn_map_elem_t *elem = qn_map_lookup(&self->map, args[1], QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A slot just added has a null value, which tells a missing key from one that maps to None.
    // The default has to be written before returning, or the dict would keep an entry without a
    // value.
    if (elem->value == QN_NULL_OBJ) {
        elem->value = n_args > 2 ? args[2] : qn_const_none;
    }
    return elem->value;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

static qn_obj_t dict_getitem(qn_obj_t self_in, qn_obj_t key) {
    return qn_obj_dict_get(self_in, key);
}
static QN_DEFINE_CONST_FUN_OBJ_2(dict_getitem_obj, dict_getitem);

static qn_obj_t dict_setitem(qn_obj_t self_in, qn_obj_t key, qn_obj_t value) {
    qn_obj_dict_store(self_in, key, value);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(dict_setitem_obj, dict_setitem);

static qn_obj_t dict_delitem(qn_obj_t self_in, qn_obj_t key) {
    qn_obj_dict_delete(self_in, key);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(dict_delitem_obj, dict_delitem);

static qn_obj_t ordereddict_move_to_end(size_t n_args, const qn_obj_t *args) {
    qn_obj_dict_t *self = as_dict(args[0]);
    check_mutable(self);
    qn_map_t *map = &self->map;
    qn_map_elem_t *elem = qn_map_lookup(map, args[1], QN_MAP_LOOKUP);
    if (elem == nullptr) {
        raise_key_error(args[1]);
    }
    bool last = n_args < 3 || qn_obj_is_true(args[2]);
    size_t pos = (size_t)(elem - map->table);  // the lookup may have run Python code: re-read the map
    if (pos >= map->used) {
        raise_key_error(args[1]);
    }
    // Saved first because the shift overwrites it. With 4 entries and pos 1, moving to the end
    // shifts entries 2 and 3 down to 1 and 2 and writes this one at 3; moving to the front shifts
    // entry 0 to 1 and writes it at 0. The ranges overlap, hence memmove.
    qn_map_elem_t moved = map->table[pos];
    if (last) {
        memmove(&map->table[pos], &map->table[pos + 1], (map->used - 1 - pos) * sizeof(qn_map_elem_t));
        map->table[map->used - 1] = moved;
    } else {
        memmove(&map->table[1], &map->table[0], pos * sizeof(qn_map_elem_t));
        map->table[0] = moved;
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ordereddict_move_to_end_obj, 2, 3, ordereddict_move_to_end);

// One list for both types, so a method added here appears in dict and OrderedDict alike.
#define DICT_METHODS                                                              \
    {QN_ROM_QSTR(QN_QSTR___getitem__), QN_ROM_PTR(&dict_getitem_obj)},            \
    {QN_ROM_QSTR(QN_QSTR___setitem__), QN_ROM_PTR(&dict_setitem_obj)},            \
    {QN_ROM_QSTR(QN_QSTR___delitem__), QN_ROM_PTR(&dict_delitem_obj)},            \
    {QN_ROM_QSTR(QN_QSTR_clear), QN_ROM_PTR(&dict_clear_obj)},                    \
    {QN_ROM_QSTR(QN_QSTR_copy), QN_ROM_PTR(&dict_copy_obj)},                      \
    {QN_ROM_QSTR(QN_QSTR_fromkeys), QN_ROM_PTR(&dict_fromkeys_obj)},              \
    {QN_ROM_QSTR(QN_QSTR_get), QN_ROM_PTR(&dict_get_obj)},                        \
    {QN_ROM_QSTR(QN_QSTR_items), QN_ROM_PTR(&dict_items_obj)},                    \
    {QN_ROM_QSTR(QN_QSTR_keys), QN_ROM_PTR(&dict_keys_obj)},                      \
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&dict_pop_obj)},                        \
    {QN_ROM_QSTR(QN_QSTR_popitem), QN_ROM_PTR(&dict_popitem_obj)},                \
    {QN_ROM_QSTR(QN_QSTR_setdefault), QN_ROM_PTR(&dict_setdefault_obj)},          \
    {QN_ROM_QSTR(QN_QSTR_update), QN_ROM_PTR(&qn_obj_dict_update_obj)},           \
    {QN_ROM_QSTR(QN_QSTR_values), QN_ROM_PTR(&dict_values_obj)}

static const qn_rom_map_elem_t dict_locals_dict_table[] = {DICT_METHODS};
static QN_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

static const qn_rom_map_elem_t ordereddict_locals_dict_table[] = {
    DICT_METHODS,
    {QN_ROM_QSTR(QN_QSTR_move_to_end), QN_ROM_PTR(&ordereddict_move_to_end_obj)},
};
static QN_DEFINE_CONST_DICT(ordereddict_locals_dict, ordereddict_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_dict, QN_QSTR_dict, QN_TYPE_FLAG_JSON, make_new, dict_make_new, print, dict_print,
                         unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter,
                         (const void *)dict_getiter, locals_dict, &dict_locals_dict);
// Uses the same handlers as dict and names it as parent, so OrderedDict counts as a subclass.
// dict_make_new tells the two apart by its type argument.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_ordereddict, QN_QSTR_OrderedDict, QN_TYPE_FLAG_JSON, make_new, dict_make_new,
                         print, dict_print, unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr,
                         iter, (const void *)dict_getiter, parent, &qn_type_dict, locals_dict,
                         &ordereddict_locals_dict);
