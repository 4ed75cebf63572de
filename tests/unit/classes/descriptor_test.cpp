// Descriptors: property get/set/delete and its copy methods, objects with __get__/__set__/__delete__,
// __set_name__ during class creation, static and class methods.
#include "classes_fixture.h"

namespace {

// Used as a getter it returns the instance, so a read through the property is easy to recognise.
qn_obj_t ret_self(size_t, size_t, const qn_obj_t *args) { return args[0]; }
// The value lives under "_x" on the instance. Using "x" here would find the property again and
// recurse without end.
qn_obj_t get_x(size_t, size_t, const qn_obj_t *args) {
    trace += "get;";
    return getattr(args[0], "_x");
}
qn_obj_t set_x(size_t, size_t, const qn_obj_t *args) {
    trace += "set;";
    setattr(args[0], "_x", args[1]);
    return qn_const_none;
}
qn_obj_t del_x(size_t, size_t, const qn_obj_t *args) {
    trace += "del;";
    delattr(args[0], "_x");
    return qn_const_none;
}

TEST_F(ClassesTest, PropertyGetSetDelete) {
    // The trace is shared with the other tests and may hold their entries.
    trace.clear();
    qn_obj_t prop = call(T(&qn_type_property), {M(get_x), M(set_x), M(del_x)});
    qn_obj_t a = make_class("A", {}, {{"x", prop}});
    qn_obj_t obj = call(a);
    setattr(obj, "x", I(4));
    // This read runs the getter, while the next one goes straight to "_x" and adds nothing to the
    // trace.
    EXPECT_EQ(getattr(obj, "x"), I(4));
    EXPECT_EQ(getattr(obj, "_x"), I(4));
    delattr(obj, "x");
    // The deleter removed the stored value, so the error names "_x" and not "x".
    EXPECT_RAISES("AttributeError: 'A' object has no attribute '_x'", getattr(obj, "_x"));
    EXPECT_EQ(trace, "set;get;del;");
    EXPECT_EQ(getattr(a, "x"), prop);  // through the class: the property itself

    // property(lambda s: 1): read-only; a property without getter is unreadable.
    qn_obj_t ro = call(make_class("D", {}, {{"x", call(T(&qn_type_property), {M(ret_self)})},
                                             {"w", call_kw(T(&qn_type_property), {}, {{"fset", M(set_x)}})}}));
    EXPECT_EQ(getattr(ro, "x"), ro);
    EXPECT_RAISES("AttributeError: can't set attribute 'x'", setattr(ro, "x", I(2)));
    EXPECT_RAISES("AttributeError: can't set attribute 'x'", delattr(ro, "x"));
    EXPECT_RAISES("AttributeError: unreadable attribute", getattr(ro, "w"));
    EXPECT_RAISES("", setattr(ro, "w", I(9)));
    // The store to w went through set_x, which keeps its value under "_x".
    EXPECT_EQ(getattr(ro, "_x"), I(9));
}

TEST_F(ClassesTest, PropertyConstructionAndCopies) {
    qn_obj_t getter = M(get_x), setter = M(set_x), deleter = M(del_x);
    // Mixes one positional function with keywords and leaves out the setter, which must then read
    // as None in the second place.
    qn_obj_t p = call_kw(T(&qn_type_property), {getter}, {{"fdel", deleter}, {"doc", Q("text")}});
    size_t n;
    const qn_obj_t *proxy = qn_obj_property_get(p, &n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(proxy[0], getter);
    EXPECT_EQ(proxy[1], qn_const_none);
    EXPECT_EQ(proxy[2], deleter);
    // getter/setter/deleter copy the property and replace one function.
    qn_obj_t q = call(getattr(p, "setter"), {setter});
    EXPECT_NE(q, p);
    EXPECT_EQ(qn_obj_property_get(q, &n)[1], setter);
    EXPECT_EQ(qn_obj_property_get(q, &n)[0], getter);
    EXPECT_EQ(qn_obj_property_get(p, &n)[1], qn_const_none);
    EXPECT_EQ(qn_obj_property_get(call(getattr(q, "getter"), {setter}), &n)[0], setter);
    // Passing None clears the function in the copy.
    EXPECT_EQ(qn_obj_property_get(call(getattr(q, "deleter"), {qn_const_none}), &n)[2], qn_const_none);
    EXPECT_RAISES("TypeError: unexpected keyword argument 'fx'", call_kw(T(&qn_type_property), {}, {{"fx", I(1)}}));
    // The getter was already given by position, so naming it again is refused as an unexpected
    // keyword.
    EXPECT_RAISES("TypeError: unexpected keyword argument 'fget'",
                  call_kw(T(&qn_type_property), {getter}, {{"fget", getter}}));
    EXPECT_RAISES("TypeError: function expected at most 4 arguments, got 5",
                  call(T(&qn_type_property), {I(1), I(2), I(3), I(4), I(5)}));
}

// A descriptor class: __get__(self, instance, owner), __set__(self, instance, value), __delete__.
qn_obj_t desc_get(size_t n, size_t, const qn_obj_t *args) {
    trace += "get " + std::string(qstr_str(type_of(args[2])->name)) + ";";
    return getattr(args[1], "_v");
}
// The value is kept on the instance and not in the descriptor, so one descriptor can serve many
// instances.
qn_obj_t desc_set(size_t, size_t, const qn_obj_t *args) {
    trace += "set;";
    setattr(args[1], "_v", args[2]);
    return qn_const_none;
}
// Only records the call; "_v" stays on the instance.
qn_obj_t desc_delete(size_t, size_t, const qn_obj_t *args) {
    trace += "delete;";
    return qn_const_none;
}
// Receives the descriptor, the owner class and the attribute name, in that order.
qn_obj_t desc_set_name(size_t, size_t, const qn_obj_t *args) {
    trace += "set_name " + std::string(qstr_str(type_of(args[1])->name)) + "." + qn_obj_str_get_str(args[2]) + ";";
    // The owner exists and already has the attribute.
    EXPECT_EQ(qn_load_attr(args[1], qn_obj_str_get_qstr(args[2])), args[0]);
    return qn_const_none;
}

TEST_F(ClassesTest, DescriptorObjects) {
    trace.clear();
    qn_obj_t desc_cls = make_class("Desc", {}, {{"__get__", M(desc_get)}, {"__set__", M(desc_set)},
                                                 {"__delete__", M(desc_delete)}, {"__set_name__", M(desc_set_name)}});
    qn_obj_t desc = call(desc_cls);
    // The same object stands under two names, so it is told each of them, in dictionary order; the
    // plain value between them has no hook and is passed over.
    qn_obj_t owner = make_class("Owner", {}, {{"a", desc}, {"plain", I(1)}, {"b", desc}});
    EXPECT_EQ(trace, "set_name Owner.a;set_name Owner.b;");
    trace.clear();
    qn_obj_t obj = call(owner);
    setattr(obj, "a", I(6));
    EXPECT_EQ(getattr(obj, "a"), I(6));
    delattr(obj, "a");
    // A plain attribute of a class with descriptors is still found, and leaves no trace entry.
    EXPECT_EQ(getattr(obj, "plain"), I(1));
    EXPECT_EQ(trace, "set;get Owner;delete;");
    // Subclass instances go through the descriptors too (the flag is inherited).
    trace.clear();
    qn_obj_t sub = call(make_class("Sub", {owner}, {}));
    setattr(sub, "b", I(2));
    EXPECT_EQ(getattr(sub, "b"), I(2));
    // There is no set_name entry: the descriptors are in Owner's dictionary and not in Sub's own,
    // so creating Sub doesn't name them again.
    EXPECT_EQ(trace, "set;get Sub;");
    // A descriptor without __set__ lets a store write the member map, which then hides it.
    qn_obj_t get_only = call(make_class("G", {}, {{"__get__", M(desc_get)}}));
    qn_obj_t holder = call(make_class("H", {}, {{"g", get_only}}));
    setattr(holder, "g", I(3));
    // The 3 can come only from the instance's member map: the descriptor's __get__ would look for
    // "_v", which was never set here.
    EXPECT_EQ(getattr(holder, "g"), I(3));
    // The first delete removes the entry from the member map; the second finds none, and the
    // descriptor has no __delete__ to turn to, so it raises.
    EXPECT_RAISES("AttributeError: can't set attribute 'g'", (delattr(holder, "g"), delattr(holder, "g")));
}

qn_obj_t set_name_raises(size_t, size_t, const qn_obj_t *) { qn_raise_ValueError(nullptr); }

TEST_F(ClassesTest, SetNameErrorsPropagate) {
    qn_obj_t bad = call(make_class("Bad", {}, {{"__set_name__", M(set_name_raises)}}));
    // The hook runs inside type(), so its exception must come out of the class creation unchanged.
    EXPECT_RAISES("ValueError: ", make_class("Owner", {}, {{"x", bad}}));
}

}  // namespace
