// Generators and coroutines: send, throw, close, pend_throw, yield from generators and native iterators,
// the running-generator guard and the StopIteration rules.
#include "vm_fixture.h"

static qn_obj_t log_fun(qn_obj_t x) {
    log_add(x);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(log_obj, log_fun);

// o.name(args...) from native code; the block lives on the machine stack, where the collector sees it
// and a raise can leave it behind.
static qn_obj_t call_method(qn_obj_t o, qstr name, std::initializer_list<qn_obj_t> args = {}) {
    qn_obj_t block[8];
    qn_load_method(o, name, block);
    size_t n = 0;
    for (qn_obj_t a : args) {
        block[2 + n++] = a;
    }
    return qn_call_method_n_kw(n, 0, block);
}

class VmGeneratorTest : public VmTest {
protected:
    void log_call(qn_obj_t v) { obj(P(&log_obj)), obj(v), call(1), pop(); }
    void log_local(qn_uint_t slot) { obj(P(&log_obj)), ld(slot), call(1), pop(); }

    // Every value iteration gives, as a list, plus what ended it.
    static std::string drain(qn_obj_t gen) {
        qn_obj_t items = qn_obj_new_list(0, nullptr);
        std::string end;
        qn_obj_t exc = catch_raise([&] {
            qn_obj_t item;
            while ((item = qn_iternext(gen)) != QN_OBJ_NULL) {
                qn_obj_list_append(items, item);
            }
        });
        return text_of(items) + (exc == QN_OBJ_NULL ? "" : " " + text_of(exc, PRINT_EXC));
    }
};

TEST_F(VmGeneratorTest, SendNextAndTheEnd) {
    // def gen(): r = yield 1; yield r; return 3
    scope_t *s = fun("gen", 1, 0);
    assemble(s, [&] { small(1), yield(), st(0), ld(0), yield(), pop(), small(3), ret(); });
    qn_obj_t gen_fun = finish(s);
    EXPECT_TRUE(qn_obj_is_type(gen_fun, &qn_type_gen_wrap));

    qn_obj_t g = qn_call_function_0(gen_fun);
    EXPECT_EQ(text_of(g).rfind("<generator object 'gen' at 0x", 0), 0u);
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_send, {I(1)}); }),
              "TypeError: can't send non-None value to a just-started generator");
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(call_method(g, QN_QSTR_send, {I(5)}), I(5));
    qn_obj_t stop = catch_raise([&] { call_method(g, QN_QSTR_send, {qn_const_none}); });
    EXPECT_EQ(text_of(stop, PRINT_EXC), "StopIteration: 3");
    EXPECT_EQ(qn_obj_exception_get_value(stop), I(3));
    // A finished generator stays finished: iteration ends at once, send raises a bare StopIteration.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);
        EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_send, {qn_const_none}); }), "StopIteration: ");
    }
    EXPECT_EQ(drain(qn_call_function_0(gen_fun)), "[1, None]");
}

TEST_F(VmGeneratorTest, ForLoopInTheInterpreterOverAGenerator) {
    // def count(n): i = 0; while i < n: yield i; i += 1
    scope_t *c_s = fun("count", 2, 1);
    var(c_s, "n", 0);
    assemble(c_s, [&] {
        small(0), st(1);
        label(0);
        ld(1), ld(0), binop(QN_BINARY_OP_LESS), qn_emit_bc_pop_jump_if(e, false, 1);
        ld(1), yield(), pop();
        ld(1), small(1), binop(QN_BINARY_OP_INPLACE_ADD), st(1);
        qn_emit_bc_jump(e, 0);
        label(1);
        none(), ret();
    });
    // def total(n): t = 0; for x in count(n): t += x; return t
    scope_t *t_s = fun("total", 3, 1);
    var(t_s, "n", 0);
    assemble(t_s, [&] {
        small(0), st(1);
        qn_emit_bc_make_function(e, c_s, 0, 0), ld(0), call(1), qn_emit_bc_get_iter(e, true);
        label(0);
        qn_emit_bc_for_iter(e, 1);
        st(2), ld(1), ld(2), binop(QN_BINARY_OP_INPLACE_ADD), st(1);
        qn_emit_bc_jump(e, 0);
        label(1);
        qn_emit_bc_for_iter_end(e);
        ld(1), ret();
    });
    qn_obj_t total = finish(t_s);
    EXPECT_EQ(qn_call_function_1(total, I(10)), I(45));
    EXPECT_EQ(qn_call_function_1(total, I(0)), I(0));
}

TEST_F(VmGeneratorTest, StopIterationRules) {
    // def leak(): yield 1; raise StopIteration      -- escaping a generator it becomes RuntimeError
    scope_t *s = fun("leak", 0, 0);
    assemble(s, [&] { small(1), yield(), pop(), obj(P(&qn_type_StopIteration)), raise(1); });
    qn_obj_t leak = finish(s);
    EXPECT_EQ(drain(qn_call_function_0(leak)), "[1] RuntimeError: generator raised StopIteration");

    // A StopIteration from a plain function is an ordinary exception.
    restart_assembler();
    scope_t *p = fun("plain", 0, 0);
    assemble(p, [&] { obj(P(&qn_type_StopIteration)), raise(1); });
    qn_obj_t plain = finish(p);
    EXPECT_EQ(raised_by([&] { qn_call_function_0(plain); }), "StopIteration: ");
}

TEST_F(VmGeneratorTest, CloseRunsFinallyAndRejectsAnotherYield) {
    // def g(stubborn):
    //     try: yield 1
    //     except GeneratorExit:
    //         log('exit')
    //         if stubborn: yield 2
    //         raise
    //     finally: log('fin')   -- (as a separate finally around it)
    scope_t *s = fun("g", 1, 1, 0, 0, 0, 2);
    var(s, "stubborn", 0);
    assemble(s, [&] {
        try_finally(
            0,
            [&] {
                try_except(
                    1, 2, 3, P(&qn_type_GeneratorExit), [&] { small(1), yield(), pop(); },
                    [&] {
                        log_call(QO("exit"));
                        ld(0), qn_emit_bc_pop_jump_if(e, false, 4), small(2), yield(), pop(), label(4);
                        raise(0);
                    });
            },
            [&] { log_call(QO("fin")); });
        none(), ret();
    });
    qn_obj_t g_fun = finish(s);

    qn_obj_t g = qn_call_function_1(g_fun, qn_const_false);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(call_method(g, QN_QSTR_close), qn_const_none);
    EXPECT_EQ(log_text(), "['exit', 'fin']");
    EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);
    EXPECT_EQ(call_method(g, QN_QSTR_close), qn_const_none) << "closing twice is harmless";

    qn_obj_list_set_len(log_list(), 0);
    g = qn_call_function_1(g_fun, qn_const_true);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_close); }), "RuntimeError: generator ignored GeneratorExit");

    // Closed before it started, its code never runs.
    qn_obj_list_set_len(log_list(), 0);
    g = qn_call_function_1(g_fun, qn_const_false);
    EXPECT_EQ(call_method(g, QN_QSTR_close), qn_const_none);
    EXPECT_EQ(log_text(), "[]");
    EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);
}

TEST_F(VmGeneratorTest, ThrowAndPendThrow) {
    // def g():
    //     try: yield 1
    //     except ValueError: yield 'caught'
    //     yield 'after'
    scope_t *s = fun("g", 0, 0, 0, 0, 0, 1);
    assemble(s, [&] {
        try_except(
            0, 1, 2, P(&qn_type_ValueError), [&] { small(1), yield(), pop(); },
            [&] { obj(QO("caught")), yield(), pop(); });
        obj(QO("after")), yield(), pop();
        none(), ret();
    });
    qn_obj_t g_fun = finish(s);

    qn_obj_t g = qn_call_function_0(g_fun);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(text_of(call_method(g, QN_QSTR_throw, {P(&qn_type_ValueError)})), "'caught'");
    EXPECT_EQ(text_of(qn_iternext(g)), "'after'");
    // An exception it does not handle comes straight out and finishes it; throw(type, value) uses value.
    qn_obj_t exc = qn_obj_new_exception_arg1(&qn_type_KeyError, QO("k"));
    EXPECT_EQ(catch_raise([&] { call_method(g, QN_QSTR_throw, {P(&qn_type_KeyError), exc}); }), exc);
    EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);

    // Thrown into a fresh generator, the exception is raised before its first instruction.
    g = qn_call_function_0(g_fun);
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_throw, {P(&qn_type_ValueError)}); }), "ValueError: ");

    // pend_throw: delivered at the next resume; returns what was pending before.
    g = qn_call_function_0(g_fun);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(call_method(g, QN_QSTR_pend_throw, {P(&qn_type_ValueError)}), qn_const_none);
    EXPECT_EQ(text_of(qn_iternext(g)), "'caught'");
    EXPECT_EQ(text_of(qn_iternext(g)), "'after'");
}

TEST_F(VmGeneratorTest, RunningGeneratorCannotBeResumed) {
    // def g(): yield me.send(None)
    scope_t *s = fun("g", 0, 0);
    assemble(s, [&] {
        ld_global("me"), qn_emit_bc_load_method(e, Q("send"), false), none(), qn_emit_bc_call_method(e, 1, 0, 0);
        yield(), pop(), none(), ret();
    });
    qn_obj_t g = qn_call_function_0(finish(s));
    qn_obj_dict_store(P(&qn_state_ctx.vm.dict_main), QO("me"), g);
    EXPECT_EQ(raised_by([&] { qn_iternext(g); }), "ValueError: generator already executing");
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_pend_throw, {P(&qn_type_ValueError)}); }), "");
}

TEST_F(VmGeneratorTest, YieldFromDelegatesValuesReturnsAndThrows) {
    // def inner():
    //     try: yield 1; yield 2
    //     except ValueError: yield 'inner caught'
    //     return 'r'
    scope_t *in_s = fun("inner", 0, 0, 0, 0, 0, 1);
    assemble(in_s, [&] {
        try_except(
            0, 1, 2, P(&qn_type_ValueError), [&] { small(1), yield(), pop(), small(2), yield(), pop(); },
            [&] { obj(QO("inner caught")), yield(), pop(); });
        obj(QO("r")), ret();
    });
    // def outer(src): v = yield from src; yield v
    scope_t *out_s = fun("outer", 2, 1);
    var(out_s, "src", 0);
    assemble(out_s, [&] { ld(0), qn_emit_bc_get_iter(e, false), none(), yield_from(), st(1), ld(1), yield(), pop(), none(), ret(); });
    // def make(): return outer(inner())
    scope_t *mk_s = fun("make", 0, 0);
    assemble(mk_s, [&] {
        qn_emit_bc_make_function(e, out_s, 0, 0), qn_emit_bc_make_function(e, in_s, 0, 0), call(0), call(1), ret();
    });
    qn_obj_t make = finish(mk_s);

    EXPECT_EQ(drain(qn_call_function_0(make)), "[1, 2, 'r']");

    // A thrown exception goes to the delegate, which handles it; its later return ends the delegation.
    qn_obj_t g = qn_call_function_0(make);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(text_of(call_method(g, QN_QSTR_throw, {P(&qn_type_ValueError)})), "'inner caught'");
    EXPECT_EQ(text_of(qn_iternext(g)), "'r'");
    EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);

    // One it does not handle comes out of both.
    g = qn_call_function_0(make);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_throw, {P(&qn_type_KeyError)}); }), "KeyError: ");

    // close() passes GeneratorExit to the delegate and then ends the delegating generator.
    g = qn_call_function_0(make);
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(call_method(g, QN_QSTR_close), qn_const_none);
    EXPECT_EQ(qn_iternext(g), QN_OBJ_NULL);
}

TEST_F(VmGeneratorTest, YieldFromNativeIteratorsAndSendWithoutSendMethod) {
    // def outer(src): v = yield from src; yield v
    scope_t *s = fun("outer", 2, 1);
    var(s, "src", 0);
    assemble(s, [&] { ld(0), qn_emit_bc_get_iter(e, false), none(), yield_from(), st(1), ld(1), yield(), pop(), none(), ret(); });
    qn_obj_t outer = finish(s);
    EXPECT_EQ(drain(qn_call_function_1(outer, L({I(1), I(2)}))), "[1, 2, None]");
    EXPECT_EQ(drain(qn_call_function_1(outer, T({}))), "[None]");
    // Sending a value into a list iterator needs a send method it does not have.
    qn_obj_t g = qn_call_function_1(outer, L({I(1), I(2)}));
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_send, {I(7)}); }),
              "AttributeError: 'list_iterator' object has no attribute 'send'");
    // A throw it cannot pass on is raised in the delegating generator.
    g = qn_call_function_1(outer, L({I(1), I(2)}));
    EXPECT_EQ(qn_iternext(g), I(1));
    EXPECT_EQ(raised_by([&] { call_method(g, QN_QSTR_throw, {P(&qn_type_ValueError)}); }), "ValueError: ");
}

TEST_F(VmGeneratorTest, CoroutinesAwaitEachOther) {
    // async def leaf(): yield 'tick'; return 5       async def top(): v = await leaf(); return v + 1
    scope_t *leaf = fun("leaf", 0, 0, 0, 0, QN_SCOPE_FLAG_ASYNC);
    assemble(leaf, [&] { obj(QO("tick")), yield(), pop(), small(5), ret(); });
    scope_t *top = fun("top", 1, 0, 0, 0, QN_SCOPE_FLAG_ASYNC | QN_SCOPE_FLAG_GENERATOR);
    assemble(top, [&] {
        qn_emit_bc_make_function(e, leaf, 0, 0), call(0), qn_emit_bc_get_iter(e, false), none(), yield_from();
        small(1), binop(QN_BINARY_OP_ADD), ret();
    });
    qn_obj_t top_fun = finish(top);
    EXPECT_TRUE(qn_obj_is_type(top_fun, &qn_type_coro_wrap));
    qn_obj_t c = qn_call_function_0(top_fun);
    EXPECT_EQ(text_of(c).rfind("<coroutine object 'top' at 0x", 0), 0u);
    EXPECT_EQ(call_method(c, QN_QSTR___await__), c);
    EXPECT_EQ(text_of(call_method(c, QN_QSTR_send, {qn_const_none})), "'tick'");
    qn_obj_t stop = catch_raise([&] { call_method(c, QN_QSTR_send, {qn_const_none}); });
    EXPECT_EQ(qn_obj_exception_get_value(stop), I(6));
}

// An iterator with only a __next__ method (no native next function): yields 1, 2, 3 and then raises
// StopIteration('end'), the way a Python class's __next__ does.
typedef struct {
    qn_obj_base_t base;
    qn_int_t n;
} countdown_t;

static qn_obj_t countdown_next(qn_obj_t self_in) {
    countdown_t *self = (countdown_t *)QN_OBJ_TO_PTR(self_in);
    if (self->n >= 3) {
        qn_raise_StopIteration(QO("end"));
    }
    return I(++self->n);
}
static QN_DEFINE_CONST_FUN_OBJ_1(countdown_next_obj, countdown_next);
static qn_obj_t countdown_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    return o;
}
static const qn_rom_map_elem_t countdown_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___next__), QN_ROM_PTR(&countdown_next_obj)},
};
static QN_DEFINE_CONST_DICT(countdown_locals, countdown_locals_table);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(countdown_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, iter, (const void *)countdown_getiter,
                                locals_dict, &countdown_locals);

static qn_obj_t new_countdown() {
    countdown_t *c = qn_obj_malloc(countdown_t, &countdown_type);
    c->n = 0;
    return P(c);
}

TEST_F(VmGeneratorTest, StopIterationFromADunderNextEndsLoopsAndDelegation) {
    // def total(it): t = 0; for x in it: t += x; return t
    scope_t *t_s = fun("total", 3, 1);
    var(t_s, "it", 0);
    assemble(t_s, [&] {
        small(0), st(1), ld(0), qn_emit_bc_get_iter(e, true);
        label(0);
        qn_emit_bc_for_iter(e, 1);
        st(2), ld(1), ld(2), binop(QN_BINARY_OP_INPLACE_ADD), st(1);
        qn_emit_bc_jump(e, 0);
        label(1);
        qn_emit_bc_for_iter_end(e);
        ld(1), ret();
    });
    // def outer(src): v = yield from src; yield v
    scope_t *o_s = fun("outer", 2, 1);
    var(o_s, "src", 0);
    assemble(o_s, [&] { ld(0), qn_emit_bc_get_iter(e, false), none(), yield_from(), st(1), ld(1), yield(), pop(), none(), ret(); });
    qn_obj_t total = finish(t_s);
    qn_obj_t outer = finish(o_s);
    EXPECT_EQ(qn_call_function_1(total, new_countdown()), I(6));
    // The StopIteration's value is what `yield from` returns.
    EXPECT_EQ(drain(qn_call_function_1(outer, new_countdown())), "[1, 2, 3, 'end']");
}
