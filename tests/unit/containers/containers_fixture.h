// A fresh interpreter over a large first heap area, helpers to build keys and catch exceptions, and
// a native "probe" type whose hash and equality a test controls (to run code in the middle of a probe).
#pragma once
#include <string.h>
#include <string>
#include <vector>
#include "py/map.h"
#include "py/misc.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "support/interp_fixture.h"

inline qn_obj_t I(qn_int_t v) { return QN_OBJ_NEW_SMALL_INT(v); }
inline qn_int_t V(qn_obj_t o) { return QN_OBJ_SMALL_INT_VALUE(o); }
inline qn_obj_t Q(const char *s) { return QN_OBJ_NEW_QSTR(qstr_from_str(s)); }
// A heap string, never interned, equal to the interned string of the same text.
inline qn_obj_t S(const char *s) { return qn_obj_new_str_copy(&qn_type_str, (const byte *)s, strlen(s)); }

inline qn_obj_t make_list(std::initializer_list<qn_int_t> v) {
    qn_obj_t l = qn_obj_new_list(0, nullptr);
    for (qn_int_t x : v) {
        qn_obj_list_append(l, I(x));
    }
    return l;
}

inline std::vector<qn_int_t> ints_of(qn_obj_t seq) {
    size_t len;
    qn_obj_t *items;
    qn_obj_get_array(seq, &len, &items);
    std::vector<qn_int_t> out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(V(items[i]));
    }
    return out;
}

// Probe objects: hash and equality chosen per object; `on_eq` runs inside every equality test.
struct probe_obj_t {
    qn_obj_base_t base;
    qn_int_t hash;
    qn_int_t id;  // probes are equal when their ids are
    void (*on_eq)(probe_obj_t *self);
    qn_obj_t target;  // what on_eq works on
};
extern const qn_obj_type_t probe_type;

inline probe_obj_t *new_probe(qn_int_t hash, qn_int_t id) {
    probe_obj_t *p = qn_obj_malloc(probe_obj_t, &probe_type);
    p->hash = hash;
    p->id = id;
    p->on_eq = nullptr;
    p->target = QN_NULL_OBJ;
    return p;
}

constexpr size_t TEST_HEAP_BYTES = 1 << 20;

using ContainersTest = InterpreterTest<TEST_HEAP_BYTES>;

// Calls the method `name` of self's type (found in its member table) with positional args and keyword
// pairs (interned-string key, value).
inline qn_obj_t call_method(qn_obj_t self, const char *name, std::initializer_list<qn_obj_t> args = {},
                            std::initializer_list<qn_obj_t> kw_pairs = {}) {
    const qn_obj_type_t *type = qn_obj_get_type(self);
    qn_obj_dict_t *locals = (qn_obj_dict_t *)QN_OBJ_TYPE_GET_SLOT(type, locals_dict);
    qn_map_elem_t *e = qn_map_lookup(&locals->map, Q(name), QN_MAP_LOOKUP);
    EXPECT_NE(e, nullptr) << name;
    qn_obj_t argv[16];
    size_t n = 0;
    argv[n++] = self;
    for (qn_obj_t a : args) {
        argv[n++] = a;
    }
    for (qn_obj_t a : kw_pairs) {
        argv[n++] = a;
    }
    return qn_call_function_n_kw(e->value, 1 + args.size(), kw_pairs.size() / 2, argv);
}

inline qn_obj_t make_slice(qn_obj_t start, qn_obj_t stop, qn_obj_t step) {
    qn_obj_slice_t *s = qn_obj_malloc(qn_obj_slice_t, &qn_type_slice);
    s->start = start;
    s->stop = stop;
    s->step = step;
    return QN_OBJ_FROM_PTR(s);
}
constexpr qn_obj_t N = qn_const_none;

inline qn_obj_t *as_items(qn_obj_t list) {
    return ((qn_obj_list_t *)QN_OBJ_TO_PTR(list))->items;
}
inline qn_obj_t tup(std::initializer_list<qn_obj_t> items) {
    return qn_obj_new_tuple(items.size(), items.begin());
}
inline qn_obj_t setof(std::initializer_list<qn_int_t> v) {
    qn_obj_t s = qn_obj_new_set(0, nullptr);
    for (qn_int_t x : v) {
        qn_obj_set_store(s, I(x));
    }
    return s;
}
