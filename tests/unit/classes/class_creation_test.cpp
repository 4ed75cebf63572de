// Class creation: type(...) forms and their errors, the class record, the lookup order through
// diamonds, attributes of type objects, and bases left unmarked by a class creation that fails.
#include "classes_fixture.h"
#include "py/gc.h"

namespace {

// Hands back its first argument, which reveals what a call was bound to: the instance for a
// method, the class for a class method, the caller's own argument for a static method.
qn_obj_t ret_self(size_t n, size_t, const qn_obj_t *args) { return args[0]; }

TEST_F(ClassesTest, TypeForms) {
    // With one argument type() only reports the type of the object; no class is created.
    EXPECT_EQ(call(T(&qn_type_type), {I(5)}), T(&qn_type_int));
    // Kept in a variable because its identity is checked below.
    qn_obj_t dict = qn_obj_new_dict(0);
    qn_obj_t a = call(T(&qn_type_type), {Q("A"), tuple_of({}), dict});
    const qn_obj_type_t *t = type_of(a);
    EXPECT_EQ(t->base.type, &qn_type_type);
    // The whole flag word is compared, so an extra flag fails the test as well as a missing one.
    EXPECT_EQ(t->flags, 0x021c);
    EXPECT_EQ(text_of(a), "<class 'A'>");
    // Fixed slot positions; the dictionary the body filled is the class's, not a copy; no parent.
    const uint8_t expected_index[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 10};
    // Compares twelve index bytes in one go, starting at make_new, so it depends on the index
    // fields lying next to each other in this order. A 0 means that the slot is absent.
    EXPECT_EQ(memcmp(&t->slot_index_make_new, expected_index, 12), 0);
    EXPECT_EQ((const void *)QN_OBJ_TYPE_GET_SLOT(t, locals_dict), QN_OBJ_TO_PTR(dict));

    qn_obj_t b = make_class("B", {a}, {});
    EXPECT_EQ(type_of(b)->slot_index_parent, 11);
    // With a single base the parent slot holds the base itself; with several, as for C below, it
    // holds the very tuple that was passed in.
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(type_of(b), parent), QN_OBJ_TO_PTR(a));
    qn_obj_t bases = tuple_of({a, b});
    qn_obj_t c = call(T(&qn_type_type), {Q("C"), bases, qn_obj_new_dict(0)});
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(type_of(c), parent), QN_OBJ_TO_PTR(bases));
    // Being used as a base marks a class. A is a base of both B and C, while nothing derives from
    // C.
    EXPECT_TRUE(type_of(a)->flags & QN_TYPE_FLAG_SUBCLASSED);
    EXPECT_FALSE(type_of(c)->flags & QN_TYPE_FLAG_SUBCLASSED);
}

TEST_F(ClassesTest, TypeErrors) {
    // Built on int, so it brings a native instance layout that clashes with list in the conflict
    // row below.
    qn_obj_t a = make_class("A", {T(&qn_type_int)}, {});
    // The rows cover the argument types, the argument count, the entries of the bases tuple, and
    // two native layouts in one class, once through a Python subclass and once with both given
    // directly.
    struct {
        std::initializer_list<qn_obj_t> args;
        const char *error;
    } cases[] = {
        {{Q("A"), list_of({}), qn_obj_new_dict(0)}, "TypeError: type.__new__() argument 2 must be tuple, not list"},
        {{Q("A"), tuple_of({}), list_of({})}, "TypeError: type.__new__() argument 3 must be dict, not list"},
        {{I(1), tuple_of({}), qn_obj_new_dict(0)}, "TypeError: type.__new__() argument 1 must be str, not int"},
        {{Q("A"), tuple_of({})}, "TypeError: type takes 1 or 3 arguments"},
        {{Q("A"), tuple_of({I(1)}), qn_obj_new_dict(0)}, "TypeError: bases must be types, not int"},
        {{Q("A"), tuple_of({T(&qn_type_fun_builtin_1)}), qn_obj_new_dict(0)},
         "TypeError: type 'function' isn't an acceptable base type"},
        {{Q("B"), tuple_of({a, T(&qn_type_list)}), qn_obj_new_dict(0)},
         "TypeError: multiple bases have instance lay-out conflict"},
        {{Q("B"), tuple_of({T(&qn_type_dict), T(&qn_type_list)}), qn_obj_new_dict(0)},
         "TypeError: multiple bases have instance lay-out conflict"},
    };
    for (auto &c : cases) {
        EXPECT_RAISES(c.error, call(T(&qn_type_type), c.args));
    }
    EXPECT_RAISES("TypeError: function doesn't take keyword arguments", call_kw(T(&qn_type_type), {I(1)}, {{"x", I(1)}}));
    // A native base together with pure Python classes and object is one native base.
    qn_obj_t p = make_class("P", {}, {});
    // The only native layout comes from A, which derives from int; P and object add none, so there
    // is nothing to conflict.
    EXPECT_RAISES("", make_class("Q", {p, T(&qn_type_object), a}, {}));
    EXPECT_RAISES("TypeError: can't create 'function' instances", call(T(&qn_type_fun_builtin_1)));
}

// A diamond: D(B, C), B(A), C(A). Names are searched depth first, left to right, object left out.
TEST_F(ClassesTest, LookupOrderThroughDiamond) {
    // The values tell which class answered a lookup: 1 for A, 2 for B, 3 for C and 4 for D.
    qn_obj_t a = make_class("A", {}, {{"a", I(1)}, {"ab", I(1)}, {"ac", I(1)}, {"abcd", I(1)}});
    qn_obj_t b = make_class("B", {a}, {{"ab", I(2)}, {"abcd", I(2)}, {"bc", I(2)}});
    qn_obj_t c = make_class("C", {a}, {{"ac", I(3)}, {"abcd", I(3)}, {"bc", I(3)}, {"c", I(3)}});
    qn_obj_t d = make_class("D", {b, c}, {{"abcd", I(4)}});
    qn_obj_t obj = call(d);
    // "ac" shows the order best: D and B lack it, and B's base A is searched before C, so the
    // answer is A's 1 and not C's 3. "c" is found only after D, B and A have been passed.
    struct {
        const char *name;
        qn_int_t from;
    } cases[] = {{"abcd", 4}, {"ab", 2}, {"bc", 2}, {"ac", 1}, {"a", 1}, {"c", 3}};
    for (auto &c : cases) {
        // The instance has no attributes of its own, so it must get the same answer as the class.
        EXPECT_EQ(getattr(obj, c.name), I(c.from)) << c.name;
        EXPECT_EQ(getattr(d, c.name), I(c.from)) << c.name;
    }
    // object is never searched through a class.
    EXPECT_RAISES("AttributeError: 'D' object has no attribute '__setattr__'", getattr(obj, "__setattr__"));
    EXPECT_RAISES("AttributeError: type object 'D' has no attribute 'zz'", getattr(d, "zz"));
}

TEST_F(ClassesTest, TypeAttributes) {
    qn_obj_t a = make_class("A", {}, {{"x", I(1)}});
    qn_obj_t b = make_class("B", {T(&qn_type_object)}, {});
    qn_obj_t ab = tuple_of({a, b});
    // Two bases, passed as a tuple whose identity is checked below.
    qn_obj_t c = call(T(&qn_type_type), {Q("C"), ab, qn_obj_new_dict(0)});
    EXPECT_EQ(getattr(a, "__name__"), Q("A"));
    // A was created with an empty bases tuple and B with object named explicitly; both report
    // object as their base.
    EXPECT_EQ(text_of(getattr(a, "__bases__")), "(<class 'object'>,)");
    EXPECT_EQ(text_of(getattr(b, "__bases__")), "(<class 'object'>,)");
    EXPECT_EQ(getattr(c, "__bases__"), ab);
    // The root of the hierarchy is the exception: it has no base to report.
    EXPECT_EQ(getattr(T(&qn_type_object), "__bases__"), qn_const_empty_tuple);
    EXPECT_EQ(text_of(getattr(T(&qn_type_dict), "__bases__")), "(<class 'object'>,)");

    // __dict__ is a read-only copy; a built-in type's fixed table comes back as it is.
    qn_obj_t d = getattr(a, "__dict__");
    EXPECT_EQ(text_of(d), "{'x': 1}");
    // Different addresses prove that it is a copy, and the refused store below that it can't be
    // used to change the class.
    EXPECT_NE((const void *)QN_OBJ_TO_PTR(d), (const void *)QN_OBJ_TYPE_GET_SLOT(type_of(a), locals_dict));
    EXPECT_RAISES("TypeError: ", qn_obj_dict_store(d, Q("y"), I(2)));
    EXPECT_EQ((const void *)QN_OBJ_TO_PTR(getattr(T(&qn_type_object), "__dict__")),
              (const void *)QN_OBJ_TYPE_GET_SLOT(&qn_type_object, locals_dict));
    // Only the opening brace is compared, which leaves the contents of int's table open.
    EXPECT_EQ(text_of(getattr(T(&qn_type_int), "__dict__")).substr(0, 1), "{");

    // Stores and deletes act on the class dictionary; built-in types refuse.
    setattr(a, "y", I(5));
    // The instance is created after the store, has no y itself, and finds the value through its
    // class.
    EXPECT_EQ(getattr(call(a), "y"), I(5));
    delattr(a, "y");
    // The entry is already gone, and deleting a missing one gives the same error as a refused
    // store.
    EXPECT_RAISES("AttributeError: can't set attribute 'y'", delattr(a, "y"));
    EXPECT_RAISES("AttributeError: can't set attribute 'y'", setattr(T(&qn_type_int), "y", I(1)));
}

TEST_F(ClassesTest, ClassMembersThroughTheClass) {
    // One function object serves all three forms, so comparing with it shows whether an access has
    // removed the wrapper.
    qn_obj_t f = M(ret_self);
    qn_obj_t a = make_class("A", {}, {{"f", f},
                                       {"s", call(T(&qn_type_staticmethod), {f})},
                                       {"c", call(T(&qn_type_classmethod), {f})}});
    qn_obj_t b = make_class("B", {a}, {});
    EXPECT_EQ(getattr(b, "f"), f);  // unbound
    EXPECT_EQ(getattr(b, "s"), f);
    // The class method is defined in A but called through B, and has to receive B.
    EXPECT_EQ(call(getattr(b, "c")), b);  // bound to the class it is reached through
    qn_obj_t obj = call(b);
    EXPECT_EQ(call(getattr(obj, "f")), obj);
    // Had the static method been bound, it would have returned obj instead of 7.
    EXPECT_EQ(call(getattr(obj, "s"), {I(7)}), I(7));
    EXPECT_EQ(call(getattr(obj, "c")), b);
    // A native function stored in a class is handed out unbound.
    qn_obj_t len = QN_OBJ_FROM_PTR(&qn_identity_obj);
    setattr(a, "g", len);
    // Called with one argument and giving it back: had obj been bound in front, the call would
    // have carried two.
    EXPECT_EQ(call(getattr(obj, "g"), {I(3)}), I(3));
}

// A class creation that fails leaves its bases as they were: unmarked, so a special method can still be
// added to them afterwards.
qn_obj_t raise_value_error(size_t, size_t, const qn_obj_t *) { qn_raise_ValueError(nullptr); }

TEST_F(ClassesTest, FailedCreationLeavesBasesUnmarked) {
    // Shared by all rounds, so the check on its flag at the end of each round also covers the
    // earlier failures.
    qn_obj_t int_based = make_class("I", {T(&qn_type_int)}, {});
    qn_obj_t names = make_class("Names", {}, {{"__set_name__", M(raise_value_error)}});
    // An instance whose __set_name__ raises. It is placed in a class dictionary to make creation
    // fail at the step that calls these hooks.
    qn_obj_t bad_descriptor = call(names);
    // The failures strike at different points: while the bases are examined, while their layouts
    // are compared, when the dictionary's descriptors are told their names, and when memory is
    // allocated.
    enum { not_a_type, layout_conflict, set_name_raises, out_of_memory };
    for (int failure : {not_a_type, layout_conflict, set_name_raises, out_of_memory}) {
        // A new base for each round, because the end of a round stores a property in it and so
        // changes its flags.
        qn_obj_t a = make_class("A", {}, {});
        // The good bases stand before the bad one, so a creation that marked bases while still
        // checking them would leave A marked.
        qn_obj_t bases = failure == not_a_type ? tuple_of({a, I(5)})
                         : failure == layout_conflict ? tuple_of({a, int_based, T(&qn_type_list)})
                                                      : tuple_of({a});
        qn_obj_t dict = qn_obj_new_dict(0);
        if (failure == set_name_raises) {
            qn_obj_dict_store(dict, Q("attr"), bad_descriptor);
        }
        if (failure == out_of_memory) {
            // While the heap is locked, allocations fail with MemoryError. The base, the tuple and
            // the dictionary are therefore built before this point.
            gc_lock();
        }
        qn_obj_t exc = catch_raise([&] { call(T(&qn_type_type), {Q("B"), bases, dict}); });
        if (failure == out_of_memory) {
            // Unlocked before the checks, because the property created further down needs the heap
            // again.
            gc_unlock();
            EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_MemoryError));
        }
        EXPECT_NE(exc, QN_NULL_OBJ) << failure;
        EXPECT_FALSE(type_of(a)->flags & QN_TYPE_FLAG_SUBCLASSED) << failure;
        EXPECT_FALSE(type_of(int_based)->flags & QN_TYPE_FLAG_SUBCLASSED) << failure;
        // The practical effect of staying unmarked: a property can still be added, which an
        // already subclassed class would refuse. The flag checked next shows that the store was
        // carried out.
        EXPECT_RAISES("", setattr(a, "p", call(T(&qn_type_property))));
        EXPECT_TRUE(type_of(a)->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS);
    }
}

TEST_F(ClassesTest, SpecialAccessorsAfterSubclassing) {
    qn_obj_t a = make_class("A", {}, {});
    qn_obj_t early = make_class("E", {}, {});
    setattr(early, "p", call(T(&qn_type_property)));  // no subclass yet: sets the flag
    EXPECT_TRUE(type_of(early)->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS);
    // A subclass takes the flag over from its base at creation, although its own dictionary is
    // empty.
    EXPECT_TRUE(type_of(make_class("F", {early}, {}))->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS);
    // The result isn't needed. Creating B is what marks A as subclassed and makes the two stores
    // below fail.
    make_class("B", {a}, {});
    EXPECT_RAISES("AttributeError: can't add special method to already-subclassed class",
                  setattr(a, "p", call(T(&qn_type_property))));
    EXPECT_RAISES("AttributeError: can't add special method to already-subclassed class",
                  setattr(a, "__setattr__", M(ret_self)));
    // Only entries that need the special accessor path are barred after subclassing; a plain value
    // is still accepted.
    EXPECT_RAISES("", setattr(a, "plain", I(1)));
    // Which dictionary entries make a class take the slow path.
    qn_obj_t desc = call(make_class("Desc", {}, {{"__get__", M(ret_self)}}));
    // Either the key or the value can decide: the same function is ordinary as "f" but special as
    // "__setattr__", while the property and the descriptor count under any name used here.
    struct {
        const char *key;
        qn_obj_t value;
        bool special;
    } cases[] = {{"x", I(1), false}, {"f", M(ret_self), false}, {"__setattr__", M(ret_self), true},
                 {"__delattr__", M(ret_self), true}, {"p", call(T(&qn_type_property)), true}, {"d", desc, true}};
    for (auto &c : cases) {
        // A fresh class per entry, so the flag can come from that entry alone.
        qn_obj_t cls = make_class("C", {}, {{c.key, c.value}});
        EXPECT_EQ((type_of(cls)->flags & QN_TYPE_FLAG_SPECIAL_ACCESSORS) != 0, c.special) << c.key;
    }
}

TEST_F(ClassesTest, SubclassTests) {
    qn_obj_t a = make_class("A", {}, {});
    qn_obj_t b = make_class("B", {a}, {});
    qn_obj_t e = make_class("E", {T(&qn_type_ValueError)}, {});
    qn_obj_t isinstance = QN_OBJ_FROM_PTR(&qn_builtin_isinstance_obj);
    qn_obj_t issubclass = QN_OBJ_FROM_PTR(&qn_builtin_issubclass_obj);
    qn_obj_t obj = T(&qn_type_object);
    // With a tuple as classinfo, one matching entry is enough, so an empty tuple gives False.
    // Built-in types and None count as derived from object, too.
    struct {
        qn_obj_t fun, x, classinfo, expected;
    } cases[] = {
        {issubclass, b, a, qn_const_true},
        {issubclass, a, b, qn_const_false},
        {issubclass, b, obj, qn_const_true},
        {issubclass, T(&qn_type_int), obj, qn_const_true},
        {issubclass, e, T(&qn_type_Exception), qn_const_true},
        {issubclass, b, tuple_of({T(&qn_type_int), a}), qn_const_true},
        {issubclass, b, tuple_of({}), qn_const_false},
        {isinstance, call(b), a, qn_const_true},
        {isinstance, I(1), obj, qn_const_true},
        {isinstance, qn_const_none, obj, qn_const_true},
        {isinstance, call(a), b, qn_const_false},
        {isinstance, call(e, {I(1)}), T(&qn_type_ValueError), qn_const_true},
    };
    for (auto &c : cases) {
        EXPECT_EQ(call(c.fun, {c.x, c.classinfo}), c.expected) << text_of(c.x) << " " << text_of(c.classinfo);
    }
    EXPECT_RAISES("TypeError: issubclass() arg 1 must be a class", call(issubclass, {I(1), T(&qn_type_int)}));
    EXPECT_RAISES("TypeError: issubclass() arg 2 must be a class or a tuple of classes", call(issubclass, {a, I(1)}));
    // The value is an int and the first entry of the tuple is int, yet the call fails: a match
    // doesn't hide the invalid entry after it. isinstance reports this with the wording of
    // issubclass.
    EXPECT_RAISES("TypeError: issubclass() arg 2 must be a class or a tuple of classes",
                  call(isinstance, {I(1), tuple_of({T(&qn_type_int), I(1)})}));
    // Exception matching sees Python subclasses of the built-in classes.
    EXPECT_TRUE(qn_obj_exception_match(call(e), &qn_type_Exception));
    // E derives from ValueError, a sibling of TypeError, so the match must follow the base chain
    // and not accept just any exception.
    EXPECT_FALSE(qn_obj_exception_match(call(e), &qn_type_TypeError));
}

}  // namespace
