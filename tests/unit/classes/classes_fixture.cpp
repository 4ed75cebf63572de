// Definitions of the class-building helpers of the class tests. Relies on classes_fixture.h.
#include "classes_fixture.h"

// Turns C++ values into interpreter objects and passes calls and attribute accesses on to the
// runtime; classes are made by calling type() itself, so they go through the creation code under
// test. The trace string is shared by all tests, so a test that compares it must clear it first.
std::string trace;

// Passes the arguments on untouched; for a bound call the instance or class is already args[0].
static qn_obj_t test_fun_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    return ((const test_fun_t *)QN_OBJ_TO_PTR(self_in))->fun(n_args, n_kw, args);
}
QN_DEFINE_CONST_OBJ_TYPE(test_fun_type, QN_QSTR_function, QN_TYPE_FLAG_METHOD_BINDING, call, test_fun_call);

qn_obj_t M(test_fun_ptr fun) {
    test_fun_t *o = qn_obj_malloc(test_fun_t, &test_fun_type);
    o->fun = fun;
    return QN_OBJ_FROM_PTR(o);
}

qn_obj_t tuple_of(std::initializer_list<qn_obj_t> items) {
    return qn_obj_new_tuple(items.size(), items.begin());
}

qn_obj_t list_of(std::initializer_list<qn_obj_t> items) {
    return qn_obj_new_list(items.size(), items.begin());
}

qn_obj_t make_class(const char *name, std::initializer_list<qn_obj_t> bases,
                    std::initializer_list<std::pair<const char *, qn_obj_t>> members) {
    // The new class keeps this very dictionary, so each call needs a fresh one.
    qn_obj_t dict = qn_obj_new_dict(0);
    for (auto &m : members) {
        qn_obj_dict_store(dict, Q(m.first), m.second);
    }
    return call(T(&qn_type_type), {Q(name), tuple_of(bases), dict});
}

qn_obj_t call(qn_obj_t fun, std::initializer_list<qn_obj_t> args) {
    return qn_call_function_n_kw(fun, args.size(), 0, args.begin());
}

qn_obj_t call_kw(qn_obj_t fun, std::initializer_list<qn_obj_t> args, std::initializer_list<std::pair<const char *, qn_obj_t>> kw) {
    // A positional argument takes one word and a keyword argument two, its name and its value, so
    // a call must fit into 16.
    qn_obj_t words[16];
    lay_out_call(words, args, kw);
    return qn_call_function_n_kw(fun, args.size(), kw.size(), words);
}

qn_obj_t getattr(qn_obj_t o, const char *name) {
    return qn_load_attr(o, N(name));
}

void setattr(qn_obj_t o, const char *name, qn_obj_t value) {
    qn_store_attr(o, N(name), value);
}

void delattr(qn_obj_t o, const char *name) {
    // A store of the null object is the runtime's form of a delete.
    qn_store_attr(o, N(name), QN_NULL_OBJ);
}
