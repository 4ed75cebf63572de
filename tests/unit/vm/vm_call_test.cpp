// Calls: argument binding (defaults, keyword-only, *args, **kwargs), closures, *- and **-expansion,
// unpacking, building containers, comprehension stores and stack slices.
#include "vm_fixture.h"

// (args...) of a call from native code: positional values, then key/value pairs, in an array on the
// machine stack where the collector sees them.
static std::string call_text(qn_obj_t f, std::vector<qn_obj_t> pos, std::vector<std::pair<const char *, qn_obj_t>> kw) {
    // Holds at most 16 words: one for each positional value and two for each keyword, so
    // pos.size() + 2 * kw.size() must not exceed 16.
    qn_obj_t args[16];
    lay_out_call(args, pos, kw);
    std::string out;
    // The result is turned into text inside the guarded body, so an exception raised while
    // printing it is caught as well.
    qn_obj_t exc = catch_raise([&] { out = text_of(qn_call_function_n_kw(f, pos.size(), kw.size(), args)); });
    // Returning the exception's text in place of a result lets the callers compare both outcomes
    // with one expected string.
    return exc == QN_OBJ_NULL ? out : text_of(exc, PRINT_EXC);
}

class VmCallTest : public VmTest {
protected:
    // A function that returns the tuple of its first n locals.
    void return_locals(scope_t *s, size_t n) {
        // For n = 3 this loads locals 0, 1 and 2 and packs them, so the tuple shows which slot
        // each argument was bound to.
        assemble(s, [&] {
            for (size_t i = 0; i < n; i++) {
                ld(i);
            }
            tuple(n), ret();
        });
    }
    // Makes the function twice: finish() gives one without defaults, whose context is then reused
    // to build a second from the same raw code with defaults. pos is a tuple for the last
    // positional parameters, kw a dict for keyword-only ones, and QN_OBJ_NULL means none.
    qn_obj_t finish_with_defaults(scope_t *s, qn_obj_t pos, qn_obj_t kw) {
        qn_obj_t f = finish(s);
        qn_obj_t def_args[2] = {pos, kw};
        qn_obj_fun_bc_t *fb = (qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(f);
        return qn_make_function_from_proto_fun(s->raw_code, fb->context, def_args);
    }
};

TEST_F(VmCallTest, PositionalDefaultsAndKeywordOnly) {
    // def f(a, b=0, *, x): return (a, b, x)
    scope_t *s = fun("f", 3, 2, 1, 1);
    var(s, "a", 0);
    var(s, "b", 1);
    var(s, "x", 2);
    return_locals(s, 3);
    // The single default belongs to the last positional parameter, b, so f(1, x=3) gives (1, 0, 3)
    // while a stays required.
    qn_obj_t f = finish_with_defaults(s, T({I(0)}), QN_OBJ_NULL);
    // Keywords may come in any order and still reach their own slots, as the third row shows. A
    // row with "x" twice is possible because a native caller lays out the pairs itself, so the
    // binding code has to notice the repeat.
    struct {
        std::vector<qn_obj_t> pos;
        std::vector<std::pair<const char *, qn_obj_t>> kw;
        const char *expected;
    } cases[] = {
        {{I(1), I(2)}, {{"x", I(3)}}, "(1, 2, 3)"},
        {{I(1)}, {{"x", I(3)}}, "(1, 0, 3)"},
        {{}, {{"x", I(3)}, {"b", I(4)}, {"a", I(5)}}, "(5, 4, 3)"},
        {{I(1)}, {{"a", I(2)}}, "TypeError: function got multiple values for argument 'a'"},
        {{I(1)}, {{"x", I(2)}, {"x", I(3)}}, "TypeError: function got multiple values for argument 'x'"},
        {{}, {{"x", I(1)}}, "TypeError: function missing required positional argument #1"},
        {{I(1), I(2), I(3)}, {}, "TypeError: function takes 2 positional arguments but 3 were given"},
        {{I(1)}, {}, "TypeError: function missing keyword-only argument"},
        {{I(1)}, {{"x", I(1)}, {"y", I(2)}}, "TypeError: unexpected keyword argument 'y'"},
        {{I(1), I(2)}, {{"b", I(2)}, {"x", I(1)}}, "TypeError: function got multiple values for argument 'b'"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(call_text(f, c.pos, c.kw), c.expected);
    }
}

TEST_F(VmCallTest, VarArgsVarKeywordsAndKeywordOnlyDefaults) {
    // def g(a, *args, **kw): return (a, args, kw)
    scope_t *g_s = fun("g", 3, 1, 0, 0, QN_SCOPE_FLAG_VARARGS | QN_SCOPE_FLAG_VARKEYWORDS);
    // The collecting parameters take the slots after the named ones, so return_locals() shows them
    // as the second and third items.
    var(g_s, "a", 0);
    var(g_s, "args", 1, ID_INFO_KIND_LOCAL, ID_FLAG_IS_STAR_PARAM);
    var(g_s, "kw", 2, ID_INFO_KIND_LOCAL, ID_FLAG_IS_DBL_STAR_PARAM);
    return_locals(g_s, 3);
    // def h(p=7, *, x=5, y): return (p, x, y)
    scope_t *h_s = fun("h", 3, 1, 2, 1, QN_SCOPE_FLAG_DEFKWARGS);
    var(h_s, "p", 0);
    var(h_s, "x", 1);
    var(h_s, "y", 2);
    return_locals(h_s, 3);
    // Only x has an entry, which leaves y required even though both are keyword-only.
    qn_obj_t kw_defaults = qn_obj_new_dict(1);
    qn_obj_dict_store(kw_defaults, QO("x"), I(5));
    qn_obj_t pos_defaults = T({I(7)});
    qn_obj_t g = finish(g_s);
    qn_obj_t h = finish_with_defaults(h_s, pos_defaults, kw_defaults);

    // The 1 binds to a, the other two positional values become the args tuple, and the unknown
    // keyword k lands in the dict instead of raising an error.
    EXPECT_EQ(call_text(g, {I(1), I(2), I(3)}, {{"k", I(4)}}), "(1, (2, 3), {'k': 4})");
    EXPECT_EQ(call_text(g, {I(1)}, {}), "(1, (), {})");
    EXPECT_EQ(call_text(g, {}, {{"a", I(1)}}), "(1, (), {})");
    EXPECT_EQ(call_text(g, {I(1)}, {{"a", I(2)}}), "TypeError: function got multiple values for argument 'a'");
    EXPECT_EQ(call_text(g, {}, {}), "TypeError: function takes 1 positional arguments but 0 were given");
    // All three sources meet here: p comes from the defaults tuple, x from the defaults dict and y
    // from the call.
    EXPECT_EQ(call_text(h, {}, {{"y", I(1)}}), "(7, 5, 1)");
    EXPECT_EQ(call_text(h, {I(0)}, {{"x", I(2)}, {"y", I(3)}}), "(0, 2, 3)");
    // Both p and x have defaults, so y is the one reported. The message names it, unlike the one
    // for f above, which was built without a dict of keyword defaults.
    EXPECT_EQ(call_text(h, {}, {}), "TypeError: function missing required keyword argument 'y'");
}

TEST_F(VmCallTest, ClosuresShareAndUpdateTheirCells) {
    // def outer(n):
    //     def inner(m): nonlocal n; n += m; return n
    //     return inner
    scope_t *inner = fun("inner", 2, 2);
    // The captured cell is passed as a hidden first argument, so n takes slot 0 and m slot 1. That
    // is why the scope counts two positional arguments although Python code passes one.
    var(inner, "n", 0, ID_INFO_KIND_FREE, 0);
    var(inner, "m", 1);
    // The deref operations go through the cell instead of replacing slot 0, so the new total is
    // still there on the next call.
    assemble(inner, [&] { ld_deref(0), ld(1), binop(QN_BINARY_OP_INPLACE_ADD), st_deref(0), ld_deref(0), ret(); });
    scope_t *outer = fun("outer", 1, 1);
    var(outer, "n", 0, ID_INFO_KIND_CELL);
    // As n is a cell variable, the plain load pushes the cell itself and not its value, and that
    // is what the closure has to capture.
    assemble(outer, [&] { ld(0), qn_emit_bc_make_closure(e, inner, 1, 0, 0), ret(); });
    // def wide(a, b, c, d, e): return a + b + c + d + e + n   -- more words than the closure's stack buffer
    scope_t *wide = fun("wide", 6, 6);
    var(wide, "n", 0, ID_INFO_KIND_FREE, 0);
    const char *names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++) {
        // Slot 0 already belongs to the captured n, so a to e go in slots 1 to 5.
        var(wide, names[i], i + 1);
    }
    assemble(wide, [&] {
        ld_deref(0);
        for (int i = 1; i <= 5; i++) {
            ld(i), binop(QN_BINARY_OP_ADD);
        }
        ret();
    });
    scope_t *outer2 = fun("outer2", 1, 1);
    var(outer2, "n", 0, ID_INFO_KIND_CELL);
    assemble(outer2, [&] { ld(0), qn_emit_bc_make_closure(e, wide, 1, 0, 0), ret(); });
    qn_obj_t make = finish(outer);
    qn_obj_t make_wide = finish(outer2);

    // Each call of outer makes a cell of its own: c1 goes from 10 to 11 and then 16, while c2
    // starts from 100 and is not affected.
    qn_obj_t c1 = qn_call_function_1(make, I(10));
    qn_obj_t c2 = qn_call_function_1(make, I(100));
    EXPECT_EQ(qn_call_function_1(c1, I(1)), I(11));
    EXPECT_EQ(qn_call_function_1(c1, I(5)), I(16));
    EXPECT_EQ(qn_call_function_1(c2, I(1)), I(101));
    EXPECT_EQ(text_of(c1).rfind("<function inner at 0x", 0), 0u);
    EXPECT_EQ(text_of(qn_load_attr(c1, QN_QSTR___name__)), "'inner'");
    qn_obj_t w = qn_call_function_1(make_wide, I(1000));
    qn_obj_t args[5] = {I(1), I(2), I(3), I(4), I(5)};
    // The five arguments and the cell make six words, and the result is 1000 + 1 + 2 + 3 + 4 + 5 =
    // 1015.
    EXPECT_EQ(qn_call_function_n_kw(w, 5, 0, args), I(1015));
    // The counts in the message include the hidden cell, hence 2 expected and 1 given for a call
    // without arguments.
    EXPECT_EQ(raised_by([&] { qn_call_function_0(c1); }),
              "TypeError: function takes 2 positional arguments but 1 were given");
}

// A mapping that is not a dict: keys() gives 'p' and 'q', and m[k] is k + k.
static qn_obj_t map_keys(qn_obj_t self) {
    return L({QO("p"), QO("q")});
}
static QN_DEFINE_CONST_FUN_OBJ_1(map_keys_obj, map_keys);
static qn_obj_t map_subscr(qn_obj_t self, qn_obj_t index, qn_obj_t value) {
    return qn_binary_op(QN_BINARY_OP_ADD, index, index);
}
static const qn_rom_map_elem_t map_locals_table[] = {{QN_ROM_QSTR(QN_QSTR_keys), QN_ROM_PTR(&map_keys_obj)}};
static QN_DEFINE_CONST_DICT(map_locals, map_locals_table);
// The type offers only subscription and keys(), so expanding it has to fetch the keys first and
// then look each one up.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(mapping_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, subscr, map_subscr, locals_dict,
                                &map_locals);
static const qn_obj_base_t a_mapping = {&mapping_type};

TEST_F(VmCallTest, StarAndDoubleStarArgumentsExpand) {
    // def f(*args, **kw): return (args, kw)
    scope_t *f_s = fun("f", 2, 0, 0, 0, QN_SCOPE_FLAG_VARARGS | QN_SCOPE_FLAG_VARKEYWORDS);
    var(f_s, "args", 0, ID_INFO_KIND_LOCAL, ID_FLAG_IS_STAR_PARAM);
    var(f_s, "kw", 1, ID_INFO_KIND_LOCAL, ID_FLAG_IS_DBL_STAR_PARAM);
    assemble(f_s, [&] { ld(0), ld(1), tuple(2), ret(); });
    // def c(t, d): return f(1, *t, k=2, **d)
    scope_t *c_s = fun("c", 3, 2);
    var(c_s, "t", 0);
    var(c_s, "d", 1);
    // The stack is laid out as the function, the positional entries 1 and t, the pairs k/2 and
    // null/d, and last the star map. A null where a keyword name belongs marks its partner as a **
    // mapping.
    assemble(c_s, [&] {
        qn_emit_bc_make_function(e, f_s, 0, 0);
        small(1), ld(0);
        qn_emit_bc_load_const_str(e, Q("k")), small(2);
        qn_emit_bc_load_null(e), ld(1);
        small(2);  // the star map: positional value 1 is *t
        // The counts are those before expansion: two positional entries and two keyword pairs,
        // with *t and **d counting as one each.
        call(2, 2, QN_EMIT_STAR_FLAG_SINGLE | QN_EMIT_STAR_FLAG_DOUBLE), ret();
    });
    qn_obj_t c = finish(c_s);

    qn_obj_t d = qn_obj_new_dict(1);
    qn_obj_dict_store(d, QO("z"), I(5));
    qn_obj_t r = qn_call_function_2(c, T({I(3), I(4)}), d);
    qn_obj_tuple_t *rt = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(r);
    EXPECT_EQ(text_of(rt->items[0]), "(1, 3, 4)");
    // The keywords are checked by size and lookup instead of by printed text, so the test does not
    // depend on the dict's order.
    EXPECT_EQ(qn_obj_dict_len(rt->items[1]), 2u);
    EXPECT_EQ(qn_obj_dict_get(rt->items[1], QO("z")), I(5));
    EXPECT_EQ(qn_obj_dict_get(rt->items[1], QO("k")), I(2));

    // An iterable that is neither tuple nor list grows the argument array as it goes.
    qn_obj_t many = qn_obj_new_dict(0);
    // Iterating a dict gives its keys, so these 100 entries follow the literal 1 and args ends up
    // with 101 items.
    for (int i = 0; i < 100; i++) {
        qn_obj_dict_store(many, I(i), qn_const_none);
    }
    r = qn_call_function_2(c, many, qn_obj_new_dict(0));
    size_t n;
    qn_obj_t *items;
    qn_obj_tuple_get(((qn_obj_tuple_t *)QN_OBJ_TO_PTR(r))->items[0], &n, &items);
    EXPECT_EQ(n, 101u);

    // ** of a mapping with keys(), and errors from both expansions.
    r = qn_call_function_2(c, L({}), P(&a_mapping));
    EXPECT_EQ(text_of(qn_obj_dict_get(((qn_obj_tuple_t *)QN_OBJ_TO_PTR(r))->items[1], QO("q"))), "'qq'");
    // The two failures differ because * asks its operand for an iterator, while ** looks up keys
    // on it.
    EXPECT_EQ(raised_by([&] { qn_call_function_2(c, I(3), d); }), "TypeError: 'int' object isn't iterable");
    EXPECT_EQ(raised_by([&] { qn_call_function_2(c, L({}), I(3)); }), "AttributeError: 'int' object has no attribute 'keys'");
    qn_obj_t dup = qn_obj_new_dict(1);
    // This key collides with the literal k=2 in c, and that is an error even though f collects its
    // keywords in a dict.
    qn_obj_dict_store(dup, QO("k"), I(9));
    EXPECT_EQ(raised_by([&] { qn_call_function_2(c, L({}), dup); }),
              "TypeError: function got multiple values for argument 'k'");
}

TEST_F(VmCallTest, UnpackingChecksCounts) {
    // def u(s): a, b = s; return (a, b)        def x(s): a, *b, c = s; return (a, b, c)
    scope_t *u_s = fun("u", 3, 1);
    var(u_s, "s", 0);
    // Unpacking leaves the first item on top of the stack, so the stores run in source order: a
    // into slot 1, then b into slot 2.
    assemble(u_s, [&] { ld(0), qn_emit_bc_unpack_sequence(e, 2), st(1), st(2), ld(1), ld(2), tuple(2), ret(); });
    scope_t *x_s = fun("x", 4, 1);
    var(x_s, "s", 0);
    assemble(x_s, [&] {
        // The arguments 1, 1 are the numbers of plain targets before and after the starred one, so
        // at least two items are needed.
        ld(0), qn_emit_bc_unpack_ex(e, 1, 1), st(1), st(2), st(3), ld(1), ld(2), ld(3), tuple(3), ret();
    });
    qn_obj_t u = finish(u_s);
    qn_obj_t x = finish(x_s);
    // The number in "need more than 1 values" is how many were found, not how many were wanted.
    // The starred target becomes a list whatever the source type, and is empty when exactly two
    // items arrive.
    struct {
        qn_obj_t fun;
        qn_obj_t arg;
        const char *expected;
    } cases[] = {
        {u, L({I(1), I(2)}), "(1, 2)"},
        {u, L({I(1), I(2), I(3)}), "ValueError: too many values to unpack (expected 2)"},
        {u, T({I(1)}), "ValueError: need more than 1 values to unpack"},
        {u, QO("ab"), "('a', 'b')"},
        {u, QO("abc"), "ValueError: too many values to unpack (expected 2)"},
        {u, QO("a"), "ValueError: need more than 1 values to unpack"},
        {x, L({I(1), I(2), I(3), I(4)}), "(1, [2, 3], 4)"},
        {x, T({I(1), I(2)}), "(1, [], 2)"},
        {x, T({I(1)}), "ValueError: need more than 1 values to unpack"},
        {x, QO("abcd"), "('a', ['b', 'c'], 'd')"},
        {x, QO("a"), "ValueError: need more than 1 values to unpack"},
        {x, I(5), "TypeError: 'int' object isn't iterable"},
    };
    for (auto &c : cases) {
        std::string out;
        qn_obj_t exc = catch_raise([&] { out = text_of(qn_call_function_1(c.fun, c.arg)); });
        // Covers both kinds of row: the printed result when nothing was raised, otherwise the
        // exception's text.
        EXPECT_EQ(exc == QN_OBJ_NULL ? out : text_of(exc, PRINT_EXC), c.expected) << text_of(c.arg);
    }
}

// Subscription with a slice on a type that takes stack slices: records what it saw.
static qn_obj_t sliceable_subscr(qn_obj_t self, qn_obj_t index, qn_obj_t value) {
    // The index is used as a slice without a check, so this type may only be subscripted with
    // slices.
    const qn_obj_slice_t *sl = (const qn_obj_slice_t *)QN_OBJ_TO_PTR(index);
    // The three fields are copied into a tuple because a slice built on the stack does not outlive
    // the subscription. value tells the operation: the sentinel is a load, null a delete, and
    // anything else the object being stored.
    log_add(T({sl->start, sl->stop, sl->step, value == QN_OBJ_SENTINEL ? QO("load") : value == QN_OBJ_NULL ? QO("del") : value}));
    return qn_const_none;
}
QN_DEFINE_CONST_OBJ_TYPE_STATIC(sliceable_type, QN_QSTR_object, QN_TYPE_FLAG_STACK_SLICE, subscr, sliceable_subscr);
static const qn_obj_base_t a_sliceable = {&sliceable_type};

TEST_F(VmCallTest, BuildingContainersComprehensionsAndSlices) {
    // def b(x, seq): return ([x, x], {x: 1}, {x}, [v for v in seq], {v: v + 1 for v in seq}, {v for v in seq}, seq[1:3])
    scope_t *s = fun("b", 3, 2);
    var(s, "x", 0);
    var(s, "seq", 1);
    // Emits one comprehension inline: an empty container, then a loop that adds an item on each
    // pass. The labels are derived from the kind, so the three loops in this function do not share
    // them.
    auto comp = [&](int kind) {
        if (kind == SCOPE_LIST_COMP) {
            list(0);
        } else if (kind == SCOPE_DICT_COMP) {
            qn_emit_bc_build(e, 0, QN_EMIT_BUILD_MAP);
        } else {
            qn_emit_bc_build(e, 0, QN_EMIT_BUILD_SET);
        }
        ld(1), qn_emit_bc_get_iter(e, true);
        label(kind);
        qn_emit_bc_for_iter(e, 10 + kind);
        // All three comprehensions use slot 2 for v, which works because each has finished before
        // the next begins.
        st(2);
        ld(2);
        if (kind == SCOPE_DICT_COMP) {
            small(1), binop(QN_BINARY_OP_ADD), ld(2);  // value v + 1, key v
        }
        // Above the container lie the iterator's four stack slots and then the item, so it is
        // found 5 below the top. The dict form passes the same 5 although it has both a value and
        // a key on top.
        qn_emit_bc_store_comp(e, (scope_kind_t)kind, 5);
        qn_emit_bc_jump(e, kind);
        label(10 + kind);
        qn_emit_bc_for_iter_end(e);
    };
    assemble(s, [&] {
        ld(0), ld(0), list(2);
        // The map store wants the key on top of its value. x and 1 are pushed in source order, so
        // they must be swapped first; otherwise the entry would be {1: x}.
        qn_emit_bc_build(e, 1, QN_EMIT_BUILD_MAP), ld(0), small(1), qn_emit_bc_rot_two(e), qn_emit_bc_store_map(e);
        ld(0), qn_emit_bc_build(e, 1, QN_EMIT_BUILD_SET);
        comp(SCOPE_LIST_COMP);
        comp(SCOPE_DICT_COMP);
        comp(SCOPE_SET_COMP);
        ld(1), small(1), small(3), qn_emit_bc_build(e, 2, QN_EMIT_BUILD_SLICE), qn_emit_bc_subscr(e, QN_EMIT_SUBSCR_LOAD);
        // The seven results were left on the stack in source order, and the tuple takes them all.
        tuple(7), ret();
    });
    // def sl(x): return x[1:3]
    scope_t *sl_s = fun("sl", 1, 1);
    var(sl_s, "x", 0);
    assemble(sl_s, [&] {
        ld(0), small(1), small(3), qn_emit_bc_build(e, 2, QN_EMIT_BUILD_SLICE), qn_emit_bc_subscr(e, QN_EMIT_SUBSCR_LOAD);
        ret();
    });
    // def st(x): x[1:2:3] = 9; del x[::]
    scope_t *st_s = fun("st", 1, 1);
    var(st_s, "x", 0);
    assemble(st_s, [&] {
        // A store expects the value lowest, then the object, then the index, so the 9 is pushed
        // before x.
        small(9), ld(0), small(1), small(2), small(3), qn_emit_bc_build(e, 3, QN_EMIT_BUILD_SLICE);
        qn_emit_bc_subscr(e, QN_EMIT_SUBSCR_STORE);
        // Only start and stop are given here; the step is filled in as None, as the log below
        // shows.
        ld(0), none(), none(), qn_emit_bc_build(e, 2, QN_EMIT_BUILD_SLICE), qn_emit_bc_subscr(e, QN_EMIT_SUBSCR_DELETE);
        none(), ret();
    });
    qn_obj_t b = finish(s);
    qn_obj_t st_f = finish(st_s);
    qn_obj_t sl = finish(sl_s);
    // With a single item in seq, the slice from 1 to 3 lies past the end and gives an empty list,
    // not an error.
    EXPECT_EQ(text_of(qn_call_function_2(b, I(5), L({I(7)}))), "([5, 5], {5: 1}, {5}, [7], {7: 8}, {7}, [])");
    EXPECT_EQ(text_of(qn_call_function_1(sl, L({I(1), I(2), I(3), I(4)}))), "[2, 3]");
    qn_call_function_1(st_f, P(&a_sliceable));
    // The same function that sliced a real list above now reaches the recording type, so one piece
    // of bytecode covers both kinds of slice handling.
    qn_call_function_1(sl, P(&a_sliceable));
    // The entries follow the order of execution: the store and the delete from st, then the load
    // from sl.
    EXPECT_EQ(log_text(), "[(1, 2, 3, 9), (None, None, None, 'del'), (1, 3, None, 'load')]");
}
