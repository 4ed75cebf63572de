// Instances: construction through __new__ and __init__, attribute load/store/delete with __getattr__
// and the hook methods, and every slot family mapped onto its special method.
#include "classes_fixture.h"

namespace {

// Builds small classes from native functions and checks how the runtime creates their instances
// and routes attribute access, printing, calls, operators, subscripts, iteration and finalisation
// to them. A function stored under a special name gets the positional count, the keyword count and
// one array, with the instance (or the class, for __new__) at args[0]. Results come back either as
// return values that identify the method that ran, or through the shared trace string, which hooks
// append to in call order. Because trace outlives a single test, a test that compares it has to
// clear it first.
qn_obj_t ret_self(size_t, size_t, const qn_obj_t *args) { return args[0]; }
qn_obj_t ret_one(size_t, size_t, const qn_obj_t *) { return I(1); }

// __init__(self, *args, **kw): records the counts and stores the first value as self.v.
qn_obj_t init_record(size_t n, size_t k, const qn_obj_t *args) {
    // The instance counts as a positional, so a class call with 7 and w=8 arrives as n=2, k=1 and
    // appends "init2/1;".
    trace += "init" + std::to_string(n) + "/" + std::to_string(k) + ";";
    if (n > 1) {
        setattr(args[0], "v", args[1]);
    }
    if (k > 0) {
        // Keyword names and values alternate after the positionals, so args[n] is the first name
        // and args[n + 1] its value. Further pairs would show up only in the recorded count.
        setattr(args[0], qstr_str(QN_OBJ_QSTR_VALUE(args[n])), args[n + 1]);
    }
    return qn_const_none;
}

TEST_F(ClassesTest, InitGetsTheClassCallArguments) {
    trace.clear();
    qn_obj_t a = make_class("A", {}, {{"__init__", M(init_record)}});
    qn_obj_t obj = call_kw(a, {I(7)}, {{"w", I(8)}});
    EXPECT_EQ(qn_obj_get_type(obj), type_of(a));
    EXPECT_EQ(getattr(obj, "v"), I(7));
    EXPECT_EQ(getattr(obj, "w"), I(8));
    call(a);
    EXPECT_EQ(trace, "init2/1;init1/0;");
    qn_obj_t bad = make_class("Bad", {}, {{"__init__", M(ret_one)}});
    EXPECT_RAISES("TypeError: __init__() should return None, not 'int'", call(bad));
    // Without __init__ the class takes no check of its arguments.
    EXPECT_RAISES("", call(make_class("Plain", {}, {}), {I(1), I(2)}));
}

qn_obj_t new_returns_int(size_t n, size_t, const qn_obj_t *args) {
    trace += "new" + std::to_string(n) + ";";
    return I(42);
}
// Passes on only the class. The other constructor arguments are not lost, because the class call
// itself hands them to __init__ once an instance of the class comes back.
qn_obj_t new_via_object(size_t n, size_t, const qn_obj_t *args) {
    trace += "new;";
    qn_obj_t object_new = getattr(T(&qn_type_object), "__new__");
    return call(object_new, {args[0]});
}

TEST_F(ClassesTest, NewDecidesTheObject) {
    trace.clear();
    // A function under __new__ is made a static method; a result of another class skips __init__.
    qn_obj_t a = make_class("A", {}, {{"__new__", M(new_returns_int)}, {"__init__", M(init_record)}});
    // Reads the raw entry from the class's own dictionary, since an attribute load would unwrap
    // the static method and hide the wrapper. The lookup result is dereferenced at once, so the
    // name must be present.
    EXPECT_TRUE(qn_obj_is_type(qn_map_lookup(&QN_OBJ_TYPE_GET_SLOT(type_of(a), locals_dict)->map, Q("__new__"),
                                             QN_MAP_LOOKUP)->value, &qn_type_staticmethod));
    EXPECT_EQ(call(a, {I(1), I(2)}), I(42));
    EXPECT_EQ(call(a), I(42));
    // The class is the first positional, so two arguments count as 3 and none as 1. No "init"
    // entry appears, because 42 is not an instance of A.
    EXPECT_EQ(trace, "new3;new1;");
    trace.clear();
    qn_obj_t b = make_class("B", {}, {{"__new__", M(new_via_object)}, {"__init__", M(init_record)}});
    qn_obj_t obj = call(b, {I(5)});
    EXPECT_EQ(getattr(obj, "v"), I(5));
    EXPECT_EQ(trace, "new;init2/0;");
    EXPECT_RAISES("TypeError: __new__ arg must be a user-type", call(getattr(T(&qn_type_object), "__new__"), {T(&qn_type_int)}));
    // object.__new__ on a class with a native base: the class call still builds the native part.
    qn_obj_t l = make_class("L", {T(&qn_type_list)}, {{"__new__", M(new_via_object)}});
    EXPECT_EQ(text_of(call(l, {list_of({I(1)})})), "[1]");
}

// Answers with the requested name itself, so a result from the hook can be told from a stored
// value, and trace shows how often it ran.
qn_obj_t getattr_hook(size_t, size_t, const qn_obj_t *args) {
    trace += std::string(qn_obj_str_get_str(args[1])) + ";";
    return args[1];
}

TEST_F(ClassesTest, AttributeLoadStoreDelete) {
    trace.clear();
    qn_obj_t a = make_class("A", {}, {{"k", I(1)}, {"__getattr__", M(getattr_hook)}});
    qn_obj_t obj = call(a);
    setattr(obj, "k", I(2));  // the instance's own member hides the class attribute
    EXPECT_EQ(getattr(obj, "k"), I(2));
    EXPECT_EQ(getattr(a, "k"), I(1));
    EXPECT_EQ(text_of(getattr(obj, "__dict__")), "{'k': 2}");
    // The mapping handed out as __dict__ refuses stores, so "z" cannot be added to the instance
    // through it.
    EXPECT_RAISES("TypeError: ", qn_obj_dict_store(getattr(obj, "__dict__"), Q("z"), I(0)));
    delattr(obj, "k");
    EXPECT_EQ(getattr(obj, "k"), I(1));
    // Deletion looks at the instance's own members, not at the class. After the first delete k is
    // found only on the class, so this one fails and the class attribute stays.
    EXPECT_RAISES("AttributeError: can't set attribute 'k'", delattr(obj, "k"));
    // __getattr__ answers only what the normal lookup misses, and never the hook names.
    EXPECT_EQ(getattr(obj, "missing"), Q("missing"));
    const char *hooks[] = {"__getattr__", "__get__", "__set__", "__delete__", "__set_name__", "__setattr__", "__delattr__"};
    for (const char *name : hooks) {
        qn_obj_t dest[2];
        // This form of lookup reports a miss by leaving dest[0] null instead of raising. Only
        // __getattr__ may be found here, because the class really defines it.
        qn_load_method_maybe(obj, N(name), dest);
        EXPECT_TRUE(dest[0] == QN_NULL_OBJ || std::string(name) == "__getattr__") << name;
    }
    // One entry means that neither the loads of k nor the seven hook names reached __getattr__.
    EXPECT_EQ(trace, "missing;");
    // Had the hook answered, the result would be the string "__class__" and not the class.
    EXPECT_EQ(getattr(obj, "__class__"), a);
    qn_obj_t plain = call(make_class("P", {}, {}));
    EXPECT_RAISES("AttributeError: 'P' object has no attribute 'nope'", getattr(plain, "nope"));
}

// A plain attribute store on the instance in here would run this hook again without end, so the
// write has to go past it. The method taken from super is already bound, so just the name and
// value are passed.
qn_obj_t setattr_hook(size_t, size_t, const qn_obj_t *args) {
    trace += "set " + std::string(qn_obj_str_get_str(args[1])) + ";";
    // Through super, object's __setattr__ writes the member map.
    qn_obj_t s = call(T(&qn_type_super), {T(qn_obj_get_type(args[0])), args[0]});
    return call(getattr(s, "__setattr__"), {args[1], args[2]});
}
// Taken from the object type instead of super, __delattr__ is not bound, so the instance must be
// passed explicitly as the first argument.
qn_obj_t delattr_hook(size_t, size_t, const qn_obj_t *args) {
    trace += "del " + std::string(qn_obj_str_get_str(args[1])) + ";";
    return call(getattr(T(&qn_type_object), "__delattr__"), {args[0], args[1]});
}

TEST_F(ClassesTest, SetattrAndDelattrHooks) {
    trace.clear();
    qn_obj_t a = make_class("A", {}, {{"__setattr__", M(setattr_hook)}, {"__delattr__", M(delattr_hook)}});
    qn_obj_t obj = call(a);
    setattr(obj, "x", I(3));
    EXPECT_EQ(getattr(obj, "x"), I(3));
    delattr(obj, "x");
    EXPECT_RAISES("AttributeError: no such attribute", delattr(obj, "x"));
    // The second "del x;" is there because the hook records the name before object's __delattr__
    // finds nothing to delete and raises.
    EXPECT_EQ(trace, "set x;del x;del x;");
    EXPECT_RAISES("TypeError: arg must be user-type", call(getattr(T(&qn_type_object), "__setattr__"), {I(1), Q("x"), I(2)}));
    // Here the instance is acceptable but the attribute name is an int, which is refused as well.
    EXPECT_RAISES("TypeError: ", call(getattr(T(&qn_type_object), "__setattr__"), {obj, I(1), I(2)}));
}

qn_obj_t str_method(size_t, size_t, const qn_obj_t *) { return Q("as str"); }
qn_obj_t repr_method(size_t, size_t, const qn_obj_t *) { return Q("as repr"); }

TEST_F(ClassesTest, PrintUsesStrThenRepr) {
    qn_obj_t both = call(make_class("Both", {}, {{"__str__", M(str_method)}, {"__repr__", M(repr_method)}}));
    qn_obj_t repr_only = call(make_class("R", {}, {{"__repr__", M(repr_method)}}));
    qn_obj_t neither = call(make_class("N", {}, {}));
    EXPECT_EQ(str_of(both), "as str");
    EXPECT_EQ(text_of(both), "as repr");
    EXPECT_EQ(str_of(repr_only), "as repr");
    char expected[64];
    // The default text contains the object's address, so the expected string can only be built at
    // run time.
    snprintf(expected, sizeof(expected), "<N object at %p>", QN_OBJ_TO_PTR(neither));
    EXPECT_EQ(str_of(neither), expected);
    EXPECT_EQ(text_of(neither), expected);
}

// Packs both counts into one number: the instance plus two positionals and one keyword give 3 * 10
// + 1 = 31.
qn_obj_t call_method(size_t n, size_t k, const qn_obj_t *args) { return I((qn_int_t)(n * 10 + k)); }

TEST_F(ClassesTest, CallSlot) {
    qn_obj_t callable = call(make_class("C", {}, {{"__call__", M(call_method)}}));
    qn_obj_t plain = call(make_class("P", {}, {}));
    EXPECT_EQ(call_kw(callable, {I(1), I(2)}, {{"k", I(3)}}), I(31));
    EXPECT_TRUE(qn_obj_is_callable(callable));
    EXPECT_FALSE(qn_obj_is_callable(plain));
    EXPECT_RAISES("TypeError: 'P' object isn't callable", call(plain));
}

qn_obj_t neg_method(size_t, size_t, const qn_obj_t *) { return Q("neg"); }
qn_obj_t len_method(size_t, size_t, const qn_obj_t *) { return I(0); }
qn_obj_t false_method(size_t, size_t, const qn_obj_t *) { return qn_const_false; }
qn_obj_t hash_method(size_t, size_t, const qn_obj_t *) { return I(-12345); }
qn_obj_t int_method(size_t, size_t, const qn_obj_t *) { return I(12); }
// Returns a string that looks like a number, to show that the result's type is checked and not
// converted.
qn_obj_t bad_int_method(size_t, size_t, const qn_obj_t *) { return Q("12"); }
qn_obj_t eq_method(size_t, size_t, const qn_obj_t *args) { return qn_const_true; }

TEST_F(ClassesTest, UnaryOperators) {
    qn_obj_t obj = call(make_class("U", {}, {{"__neg__", M(neg_method)}, {"__len__", M(len_method)},
                                              {"__int__", M(int_method)}}));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_NEGATIVE, obj), Q("neg"));
    EXPECT_EQ(qn_obj_len(obj), I(0));
    EXPECT_FALSE(qn_obj_is_true(obj));  // no __bool__: the length decides
    EXPECT_EQ(qn_obj_get_int(obj), 12);
    EXPECT_RAISES("TypeError: unsupported type for __pos__: 'U'", qn_unary_op(QN_UNARY_OP_POSITIVE, obj));
    // No method stands behind this operator. It negates the truth value, which is false here
    // because __len__ gives 0.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_NOT, obj), qn_const_true);

    // __len__ gives 12 here, which alone would make the object true, so a false result shows that
    // __bool__ is asked first.
    qn_obj_t falsy = call(make_class("F", {}, {{"__bool__", M(false_method)}, {"__len__", M(int_method)}}));
    EXPECT_FALSE(qn_obj_is_true(falsy));
    EXPECT_TRUE(qn_obj_is_true(call(make_class("T", {}, {}))));
    EXPECT_RAISES("TypeError: __int__ returned non-int (type str)",
                  qn_obj_get_int(call(make_class("B", {}, {{"__int__", M(bad_int_method)}}))));

    // Hash: __hash__ as a small int; __eq__ alone makes the object unhashable; else identity.
    qn_obj_t hashed = call(make_class("H", {}, {{"__hash__", M(hash_method)}, {"__eq__", M(eq_method)}}));
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, hashed), I(-12345));
    qn_obj_t eq_only = call(make_class("E", {}, {{"__eq__", M(eq_method)}}));
    EXPECT_RAISES("TypeError: unsupported type for __hash__: 'E'", qn_unary_op(QN_UNARY_OP_HASH, eq_only));
    qn_obj_t plain = call(make_class("P", {}, {}));
    // The expected hash is the object's own word turned into a small int, so it holds for just
    // this object.
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, plain), QN_OBJ_NEW_SMALL_INT((qn_uint_t)plain));
    // An unhashable object cannot be a dict key; a plain one can.
    EXPECT_RAISES("TypeError: unsupported type for __hash__: 'E'", qn_obj_dict_store(qn_obj_new_dict(0), eq_only, I(1)));
}

// The tag and the other operand in the result show which method ran and what it received. The
// reflected and in-place variants below do the same.
qn_obj_t add_method(size_t, size_t, const qn_obj_t *args) { return tuple_of({Q("add"), args[1]}); }
qn_obj_t radd_method(size_t, size_t, const qn_obj_t *args) { return tuple_of({Q("radd"), args[1]}); }
qn_obj_t iadd_method(size_t, size_t, const qn_obj_t *args) { return tuple_of({Q("iadd"), args[1]}); }
qn_obj_t not_implemented(size_t, size_t, const qn_obj_t *) { return qn_const_notimplemented; }
// Returns ints on purpose: 5 and 0 let the test see that the membership operator turns the answer
// into a real bool.
qn_obj_t contains_method(size_t, size_t, const qn_obj_t *args) { return args[1] == I(1) ? I(5) : I(0); }
qn_obj_t lt_method(size_t, size_t, const qn_obj_t *args) { return Q("lt"); }

TEST_F(ClassesTest, BinaryOperators) {
    qn_obj_t both = call(make_class("A", {}, {{"__add__", M(add_method)}, {"__radd__", M(radd_method)},
                                               {"__iadd__", M(iadd_method)}, {"__contains__", M(contains_method)},
                                               {"__lt__", M(lt_method)}, {"__sub__", M(not_implemented)}}));
    qn_obj_t add_only = call(make_class("B", {}, {{"__add__", M(add_method)}}));
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_ADD, both, I(1))), "('add', 1)");
    // The int on the left cannot add an A, so the right operand's __radd__ runs with the left
    // operand as its argument.
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_ADD, I(1), both)), "('radd', 1)");
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_INPLACE_ADD, both, I(1))), "('iadd', 1)");
    // Without __iadd__ the in-place operator falls back to __add__.
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_INPLACE_ADD, add_only, I(1))), "('add', 1)");
    // Unlike membership, a comparison hands back the method's result unconverted.
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_LESS, both, I(1))), "'lt'");
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, I(1), both), qn_const_true);
    // __contains__ answers 0 for 2, and the operator negates that to True.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_NOT_IN, I(2), both), qn_const_true);
    // NotImplemented, and operators without a method, are unsupported.
    EXPECT_RAISES("TypeError: unsupported types for __sub__: 'A', 'int'", qn_binary_op(QN_BINARY_OP_SUBTRACT, both, I(1)));
    // B defines __add__ but not __radd__, so it cannot help as the right operand.
    EXPECT_RAISES("TypeError: unsupported types for __add__: 'int', 'B'", qn_binary_op(QN_BINARY_OP_ADD, I(1), add_only));
    // The in-place form is reported under the plain operator's name, __or__.
    EXPECT_RAISES("TypeError: unsupported types for __or__: 'B', 'int'", qn_binary_op(QN_BINARY_OP_INPLACE_OR, add_only, I(1)));
    // Equality: identity without __eq__, __eq__'s answer with it, != as its negation.
    qn_obj_t eq = call(make_class("E", {}, {{"__eq__", M(eq_method)}}));
    EXPECT_TRUE(qn_obj_equal(add_only, add_only));
    EXPECT_FALSE(qn_obj_equal(add_only, both));
    EXPECT_TRUE(qn_obj_equal(eq, I(3)));
    // With the int on the left, equality still reaches the right operand's __eq__.
    EXPECT_TRUE(qn_obj_equal(I(3), eq));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_NOT_EQUAL, eq, I(3)), qn_const_false);
}

// Acts as a sequence of three items, 0, 10 and 20. The IndexError from index 3 on is what ends
// iteration by index, so without it the loop in the test would not stop.
qn_obj_t getitem_method(size_t, size_t, const qn_obj_t *args) {
    if (QN_OBJ_SMALL_INT_VALUE(args[1]) >= 3) {
        qn_raise_IndexError(nullptr);
    }
    return qn_binary_op(QN_BINARY_OP_MULTIPLY, args[1], I(10));
}
qn_obj_t setitem_method(size_t, size_t, const qn_obj_t *args) {
    trace += "set " + text_of(args[1]) + "=" + text_of(args[2]) + ";";
    return I(99);  // ignored: a store returns None
}
qn_obj_t delitem_method(size_t, size_t, const qn_obj_t *args) {
    trace += "del " + text_of(args[1]) + ";";
    return I(99);
}

TEST_F(ClassesTest, Subscription) {
    trace.clear();
    qn_obj_t obj = call(make_class("S", {}, {{"__getitem__", M(getitem_method)}, {"__setitem__", M(setitem_method)},
                                              {"__delitem__", M(delitem_method)}}));
    // The third argument selects the operation: the mark object loads, null deletes, and another
    // value is stored.
    EXPECT_EQ(qn_obj_subscr(obj, I(2), QN_MARK_OBJ), I(20));
    EXPECT_EQ(qn_obj_subscr(obj, I(1), I(5)), qn_const_none);
    EXPECT_EQ(qn_obj_subscr(obj, I(1), QN_NULL_OBJ), qn_const_none);
    EXPECT_EQ(trace, "set 1=5;del 1;");
    qn_obj_t plain = call(make_class("P", {}, {}));
    EXPECT_RAISES("TypeError: 'P' object isn't subscriptable", qn_obj_subscr(plain, I(0), QN_MARK_OBJ));
    EXPECT_RAISES("TypeError: 'P' object doesn't support item assignment", qn_obj_subscr(plain, I(0), I(1)));
    // Without __iter__, __getitem__ is iterated by index until IndexError.
    qn_obj_t it = qn_getiter(obj, nullptr);
    std::string items;
    for (qn_obj_t x; (x = qn_iternext(it)) != QN_NULL_OBJ;) {
        items += text_of(x) + ",";
    }
    EXPECT_EQ(items, "0,10,20,");
    EXPECT_RAISES("TypeError: 'P' object isn't iterable", qn_getiter(plain, nullptr));
    // The class has no __contains__, so membership walks the items from index 0 and finds 10 at
    // index 1.
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, I(10), obj), qn_const_true);
}

// Counts down in the instance's attribute n, which must be set before the first call. It returns
// the value from before the decrement, so n=3 yields 3, 2, 1 and then StopIteration carrying 7.
qn_obj_t next_method(size_t, size_t, const qn_obj_t *args) {
    qn_obj_t n = getattr(args[0], "n");
    if (n == I(0)) {
        qn_raise_StopIteration(I(7));
    }
    setattr(args[0], "n", qn_binary_op(QN_BINARY_OP_SUBTRACT, n, I(1)));
    return n;
}

TEST_F(ClassesTest, IteratorProtocol) {
    qn_obj_t cls = make_class("Count", {}, {{"__iter__", M(ret_self)}, {"__next__", M(next_method)}});
    qn_obj_t counter = call(cls);
    setattr(counter, "n", I(3));
    qn_obj_iter_buf_t buf;
    qn_obj_t it = qn_getiter(counter, &buf);
    // The iterator is what __iter__ returned, here the counter itself, so looping over it uses up
    // its n.
    EXPECT_EQ(it, counter);
    std::string items;
    for (qn_obj_t x; (x = qn_iternext(it)) != QN_NULL_OBJ;) {
        items += text_of(x) + ",";
    }
    EXPECT_EQ(items, "3,2,1,");
    // qn_iternext turns StopIteration into a null result and leaves the exception's value in the
    // thread state.
    EXPECT_EQ(qn_state_ctx.thread.stop_iteration_arg, I(7));
    // The loop left n at 0, so it is set again. The raising variant then gives 1 and, on the next
    // call, lets StopIteration itself through.
    setattr(counter, "n", I(1));
    EXPECT_EQ(qn_iternext_allow_raise(counter), I(1));
    EXPECT_RAISES("StopIteration: 7", qn_iternext_allow_raise(counter));
    // A buffer is refused without a native base that has one.
    qn_buffer_info_t info;
    EXPECT_FALSE(qn_get_buffer(counter, &info, QN_BUF_READ));
}

// The name comes from the instance's own type, so an inherited __del__ still reports the subclass.
qn_obj_t del_method(size_t, size_t, const qn_obj_t *args) {
    trace += "__del__ " + std::string(qstr_str(qn_obj_get_type(args[0])->name)) + ";";
    return qn_const_none;
}

TEST_F(ClassesTest, FinaliserRunsDel) {
    trace.clear();
    qn_obj_t with_del = make_class("D", {}, {{"__del__", M(del_method)}});
    // The instances are dropped at once, as only their finalisers matter here.
    call(with_del);
    call(make_class("Sub", {with_del}, {}));
    call(make_class("NoDel", {}, {}));
    gc_deinit();  // the end-of-run sweep finalises everything left
    // Each entry is searched for separately, so the test does not depend on the order of
    // finalisation. The size check then rules out a repeated run or an entry from NoDel.
    EXPECT_NE(trace.find("__del__ D;"), std::string::npos);
    EXPECT_NE(trace.find("__del__ Sub;"), std::string::npos);
    EXPECT_EQ(trace.size(), std::string("__del__ D;__del__ Sub;").size());
}

}  // namespace
