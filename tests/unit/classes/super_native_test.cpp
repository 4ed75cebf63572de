// super in its two-argument and interpreter forms, subclasses of native types (list, dict, tuple, int,
// exceptions) and the access to their native part, and __build_class__ with a native class body.
#include "classes_fixture.h"
#include "py/objfun.h"

namespace {

qn_obj_t who_a(size_t, size_t, const qn_obj_t *) { return Q("A"); }
qn_obj_t who_b(size_t, size_t, const qn_obj_t *args) {
    // super(B, self).who()
    qn_obj_t b = getattr(getattr(args[0], "__class__"), "B");
    return call(getattr(call(T(&qn_type_super), {b, args[0]}), "who"));
}
qn_obj_t ret_self(size_t, size_t, const qn_obj_t *args) { return args[0]; }

TEST_F(ClassesTest, SuperSearchesTheBasesOfItsType) {
    qn_obj_t a = make_class("A", {}, {{"who", M(who_a)}, {"cm", call(T(&qn_type_classmethod), {M(ret_self)})}});
    qn_obj_t b = make_class("B", {a}, {{"who", M(who_b)}});
    setattr(b, "B", b);
    qn_obj_t c = make_class("C", {b}, {});
    qn_obj_t obj = call(c);
    EXPECT_EQ(call(getattr(obj, "who")), Q("A"));
    qn_obj_t s = call(T(&qn_type_super), {c, obj});
    EXPECT_EQ(call(getattr(s, "who")), Q("A"));  // B's method, run through C's super
    char expected[80];
    snprintf(expected, sizeof(expected), "<super: <class 'C'>, <C object at %p>>", QN_OBJ_TO_PTR(obj));
    EXPECT_EQ(text_of(s), expected);
    // With a class as second argument, class methods bind to it.
    EXPECT_EQ(call(getattr(call(T(&qn_type_super), {b, c}), "cm")), c);
    // Nothing is stored through super; object's __init__ is reached from a plain class.
    EXPECT_RAISES("AttributeError: can't set attribute 'x'", setattr(s, "x", I(1)));
    EXPECT_EQ(call(getattr(call(T(&qn_type_super), {a, obj}), "__init__")), qn_const_none);
    EXPECT_RAISES("AttributeError: 'super' object has no attribute 'nope'", getattr(s, "nope"));
    EXPECT_RAISES("TypeError: first argument to super() must be type", call(T(&qn_type_super), {I(1), obj}));
    EXPECT_RAISES("TypeError: ", call(T(&qn_type_super), {c, call(a)}));
    EXPECT_RAISES("TypeError: function takes 2 positional arguments but 1 were given", call(T(&qn_type_super), {c}));

    // The interpreter's form: dest = (unused, class, self) in, (method, self) out.
    qn_obj_t dest[3] = {QN_NULL_OBJ, b, obj};
    qn_load_super_method(N("who"), dest);
    EXPECT_EQ(dest[1], obj);
    EXPECT_EQ(qn_call_method_n_kw(0, 0, dest), Q("A"));
    qn_obj_t empty_cell[3] = {QN_NULL_OBJ, QN_NULL_OBJ, obj};
    EXPECT_RAISES("TypeError: first argument to super() must be type", qn_load_super_method(N("who"), empty_cell));
}

qn_obj_t super_property_getter(size_t, size_t, const qn_obj_t *args) { return Q("from property"); }

TEST_F(ClassesTest, SuperRunsPropertiesAndDescriptors) {
    qn_obj_t a = make_class("A", {}, {{"p", call(T(&qn_type_property), {M(super_property_getter)})},
                                       {"q", call(T(&qn_type_property))}});
    qn_obj_t b = make_class("B", {a}, {});
    qn_obj_t s = call(T(&qn_type_super), {b, call(b)});
    EXPECT_EQ(getattr(s, "p"), Q("from property"));
    EXPECT_RAISES("AttributeError: unreadable attribute", getattr(s, "q"));
}

// __init__ of a list subclass: touching the native part first raises; super().__init__ builds it.
qn_obj_t early_append(size_t, size_t, const qn_obj_t *args) {
    call(getattr(args[0], "append"), {I(0)});
    return qn_const_none;
}
qn_obj_t init_via_super(size_t n, size_t, const qn_obj_t *args) {
    qn_obj_t s = call(T(&qn_type_super), {getattr(args[0], "Proper"), args[0]});
    call(getattr(s, "__init__"), {args[1]});
    call(getattr(args[0], "append"), {I(9)});
    return qn_const_none;
}

TEST_F(ClassesTest, ListSubclass) {
    qn_obj_t l = make_class("L", {T(&qn_type_list)}, {{"extra", I(1)}});
    qn_obj_t obj = call(l, {list_of({I(1), I(2)})});
    call(getattr(obj, "append"), {I(3)});
    EXPECT_EQ(text_of(obj), "[1, 2, 3]");
    EXPECT_EQ(qn_obj_len(obj), I(3));
    EXPECT_EQ(qn_obj_subscr(obj, I(-1), QN_MARK_OBJ), I(3));
    qn_obj_subscr(obj, I(0), I(7));
    EXPECT_EQ(text_of(obj), "[7, 2, 3]");
    EXPECT_TRUE(qn_obj_equal(obj, list_of({I(7), I(2), I(3)})));
    EXPECT_TRUE(qn_obj_equal(list_of({I(7), I(2), I(3)}), obj));
    EXPECT_EQ(text_of(qn_binary_op(QN_BINARY_OP_ADD, obj, list_of({I(4)}))), "[7, 2, 3, 4]");
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_IN, I(2), obj), qn_const_true);
    std::string items;
    qn_obj_t it = qn_getiter(obj, nullptr);
    for (qn_obj_t x; (x = qn_iternext(it)) != QN_NULL_OBJ;) {
        items += text_of(x);
    }
    EXPECT_EQ(items, "723");
    setattr(obj, "tag", Q("t"));  // an instance still has its own attributes
    EXPECT_EQ(getattr(obj, "tag"), Q("t"));
    EXPECT_EQ(getattr(obj, "extra"), I(1));
    EXPECT_RAISES("TypeError: unsupported type for __hash__: 'L'", qn_unary_op(QN_UNARY_OP_HASH, obj));
    // The native part is reached through the cast; other types get null.
    qn_obj_t native = qn_obj_cast_to_native_base(obj, &qn_type_list);
    EXPECT_TRUE(qn_obj_is_type(native, &qn_type_list));
    EXPECT_EQ(qn_obj_cast_to_native_base(native, &qn_type_list), native);
    EXPECT_EQ(qn_obj_cast_to_native_base(obj, &qn_type_dict), QN_NULL_OBJ);

    qn_obj_t early = make_class("Early", {T(&qn_type_list)}, {{"__init__", M(early_append)}});
    EXPECT_RAISES("NotImplementedError: Call super().__init__() before accessing native object.", call(early));
    qn_obj_t proper = make_class("Proper", {T(&qn_type_list)}, {{"__init__", M(init_via_super)}});
    setattr(proper, "Proper", proper);
    EXPECT_EQ(text_of(call(proper, {tuple_of({I(5)})})), "[5, 9]");
    // A subclass of a subclass keeps the native part.
    qn_obj_t deeper = make_class("Deeper", {proper}, {});
    EXPECT_EQ(text_of(call(deeper, {list_of({})})), "[9]");
}

TEST_F(ClassesTest, DictTupleIntSubclasses) {
    qn_obj_t d = call(make_class("D", {T(&qn_type_dict)}, {}));
    qn_obj_subscr(d, Q("k"), I(1));
    EXPECT_EQ(qn_obj_subscr(d, Q("k"), QN_MARK_OBJ), I(1));
    EXPECT_EQ(text_of(call(getattr(d, "keys"))), "dict_keys(['k'])");
    EXPECT_EQ(text_of(d), "{'k': 1}");

    qn_obj_t t = call(make_class("T", {T(&qn_type_tuple)}, {}), {list_of({I(1), I(2)})});
    EXPECT_EQ(text_of(t), "(1, 2)");
    EXPECT_EQ(qn_unary_op(QN_UNARY_OP_HASH, t), qn_unary_op(QN_UNARY_OP_HASH, tuple_of({I(1), I(2)})));
    EXPECT_EQ(call(getattr(t, "count"), {I(2)}), I(1));

    qn_obj_t n = call(make_class("N", {T(&qn_type_int)}, {}), {I(5)});
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_ADD, n, I(1)), I(6));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_LESS, n, I(6)), qn_const_true);
    EXPECT_EQ(qn_obj_get_int(n), 5);
    EXPECT_EQ(text_of(n), "5");
    EXPECT_TRUE(qn_obj_equal(n, I(5)));
}

qn_obj_t exc_init(size_t n, size_t, const qn_obj_t *args) {
    qn_obj_t s = call(T(&qn_type_super), {getattr(args[0], "__class__"), args[0]});
    call(getattr(s, "__init__"), {Q("wrapped"), args[1]});
    return qn_const_none;
}

qn_obj_t exc_str(size_t, size_t, const qn_obj_t *) { return Q("own text"); }

TEST_F(ClassesTest, ExceptionSubclass) {
    qn_obj_t e = make_class("MyError", {T(&qn_type_ValueError)}, {});
    qn_obj_t exc = call(e, {Q("boom")});
    EXPECT_EQ(text_of(exc, PRINT_EXC), "MyError: boom");
    EXPECT_EQ(text_of(exc, PRINT_STR), "boom");
    EXPECT_EQ(text_of(exc, PRINT_REPR), "MyError('boom',)");
    EXPECT_EQ(text_of(getattr(exc, "args")), "('boom',)");
    EXPECT_RAISES("MyError: boom", qn_raise_obj(exc));
    qn_obj_t caught = catch_raise([&] { qn_raise_obj(exc); });
    EXPECT_EQ(caught, exc);
    EXPECT_TRUE(qn_obj_exception_match(caught, &qn_type_ValueError));
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_EXCEPTION_MATCH, caught, e), qn_const_true);
    // Raising the class makes an instance; an __init__ passing through super sets the arguments.
    EXPECT_RAISES("MyError: ", qn_raise_obj(qn_make_raise_obj(e)));
    qn_obj_t e2 = make_class("Wrapped", {T(&qn_type_Exception)}, {{"__init__", M(exc_init)}});
    EXPECT_EQ(text_of(call(e2, {I(3)}), PRINT_EXC), "Wrapped: ('wrapped', 3)");
    // An exception subclass with its own __str__.
    qn_obj_t e3 = make_class("Own", {T(&qn_type_Exception)}, {{"__str__", M(exc_str)}});
    EXPECT_EQ(text_of(call(e3), PRINT_STR), "own text");
}

// __build_class__ runs the body with the class dictionary as its locals.
qn_obj_t body_plain(size_t, size_t, const qn_obj_t *) {
    qn_store_name(N("x"), I(1));
    qn_store_name(N("f"), M(ret_self));
    return qn_const_none;
}
qn_obj_t body_with_cell(size_t, size_t, const qn_obj_t *) {
    qn_store_name(N("y"), I(2));
    return qn_obj_new_cell(QN_NULL_OBJ);
}
qn_obj_t body_raises(size_t, size_t, const qn_obj_t *) {
    qn_store_name(N("z"), I(3));
    qn_raise_ValueError(nullptr);
}

TEST_F(ClassesTest, BuildClass) {
    qn_obj_t globals = qn_obj_new_dict(0);
    qn_globals_set((qn_obj_dict_t *)QN_OBJ_TO_PTR(globals));
    qn_locals_set((qn_obj_dict_t *)QN_OBJ_TO_PTR(globals));
    qn_obj_t build = QN_OBJ_FROM_PTR(&qn_builtin___build_class___obj);
    qn_obj_t a = call(build, {M(body_plain), Q("A")});
    EXPECT_EQ(text_of(a), "<class 'A'>");
    EXPECT_EQ(getattr(a, "x"), I(1));
    qn_obj_t obj = call(a);
    EXPECT_EQ(call(getattr(obj, "f")), obj);
    EXPECT_EQ(qn_obj_dict_len(globals), 0u);  // the body's stores did not reach the caller's namespace

    // The __class__ cell the body returns receives the new class.
    qn_obj_t cell_holder = M(body_with_cell);
    qn_obj_t b = call(build, {cell_holder, Q("B"), a});
    EXPECT_EQ(QN_OBJ_TYPE_GET_SLOT(type_of(b), parent), QN_OBJ_TO_PTR(a));
    EXPECT_EQ(getattr(b, "y"), I(2));

    // A body that raises leaves the caller's locals in place.
    EXPECT_RAISES("ValueError: ", call(build, {M(body_raises), Q("C")}));
    EXPECT_EQ(qn_locals_get(), (qn_obj_dict_t *)QN_OBJ_TO_PTR(globals));
    // Class keywords other than metaclass go to __init_subclass__, which object's takes none of.
    EXPECT_RAISES("TypeError: __init_subclass__() takes no keyword arguments", call_kw(build, {M(body_plain), Q("D")}, {{"flag", a}}));
    EXPECT_RAISES("TypeError: function missing 1 required positional arguments", call(build, {M(body_plain)}));
}

}  // namespace

namespace {

// An exception raised from its own __init__ before super().__init__ already has its native part.
qn_obj_t raise_self(size_t, size_t, const qn_obj_t *args) { qn_raise_obj(args[0]); }
qn_obj_t new_then_raise(size_t, size_t, const qn_obj_t *args) {
    qn_raise_obj(call(getattr(T(&qn_type_object), "__new__"), {args[0]}));
}

TEST_F(ClassesTest, ExceptionRaisedBeforeSuperInit) {
    qn_obj_t e = make_class("E", {T(&qn_type_OSError)}, {{"__init__", M(raise_self)}});
    EXPECT_RAISES("E: [Errno 2] No such file/directory", call(e, {I(2)}));
    qn_obj_t f = make_class("F", {T(&qn_type_Exception)}, {{"__new__", M(new_then_raise)}});
    EXPECT_RAISES("F: ", call(f, {I(1)}));
}

}  // namespace

namespace {

qn_obj_t new_object_only(size_t, size_t, const qn_obj_t *args) {
    return call(getattr(T(&qn_type_object), "__new__"), {args[0]});
}

// A native method taken through a class checks its first argument; a Python subclass instance stands
// for its native part (list.append(sub, x), Sub.append(sub, x)).
TEST_F(ClassesTest, NativeMethodsThroughTheClass) {
    qn_obj_t sub_cls = make_class("Sub", {T(&qn_type_list)}, {});
    qn_obj_t sub = call(sub_cls, {list_of({I(1)})});
    call(getattr(T(&qn_type_list), "append"), {sub, I(2)});
    call(getattr(sub_cls, "append"), {sub, I(3)});
    EXPECT_EQ(text_of(sub), "[1, 2, 3]");
    qn_obj_t plain = list_of({});
    call(getattr(T(&qn_type_list), "append"), {plain, I(4)});
    EXPECT_EQ(text_of(plain), "[4]");
    EXPECT_RAISES("TypeError: self must be of type list, not int", call(getattr(T(&qn_type_list), "append"), {I(5), I(6)}));
    EXPECT_RAISES("TypeError: self must be of type list, not A",
                  call(getattr(T(&qn_type_list), "append"), {call(make_class("A", {}, {})), I(6)}));
    EXPECT_RAISES("TypeError: self must be of type list, not dict", call(getattr(sub_cls, "append"), {qn_obj_new_dict(0), I(6)}));
    qn_obj_t early = make_class("Early", {T(&qn_type_list)}, {{"__new__", M(new_object_only)}});
    EXPECT_RAISES("NotImplementedError: Call super().__init__() before accessing native object.",
                  call(getattr(T(&qn_type_list), "append"), {call(getattr(T(&qn_type_object), "__new__"), {early}), I(1)}));
}

}  // namespace
