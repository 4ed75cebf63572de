// Exceptions in the interpreter: except clauses, context and cause chaining, re-raise, finally blocks
// entered by return, break, continue and exceptions, and with blocks whose __exit__ swallows or not.
#include "vm_fixture.h"

// Assembled code calls this as a constant object. The log list hangs off `__main__`'s globals, so
// it survives collections and keeps the order of side effects across calls.
static qn_obj_t log_fun(qn_obj_t x) {
    log_add(x);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(log_obj, log_fun);

// A context manager: __enter__ returns `value`, __exit__ logs its arguments and returns `result`.
typedef struct {
    // Must stay the first member: the object pointer is cast straight to cm_t.
    qn_obj_base_t base;
    qn_obj_t value;
    qn_obj_t result;
} cm_t;

static qn_obj_t cm_enter(qn_obj_t self_in) {
    log_add(QO("enter"));
    return ((cm_t *)QN_OBJ_TO_PTR(self_in))->value;
}
static QN_DEFINE_CONST_FUN_OBJ_1(cm_enter_obj, cm_enter);

// args[0] is the manager itself, so args + 1 is the (type, value, traceback) triple. The fixed
// arity of 4 guarantees that all three are there to copy. The truth of the returned result decides
// whether an exception in the block is swallowed.
static qn_obj_t cm_exit(size_t n_args, const qn_obj_t *args) {
    log_add(qn_obj_new_tuple(3, args + 1));
    return ((cm_t *)QN_OBJ_TO_PTR(args[0]))->result;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(cm_exit_obj, 4, 4, cm_exit);

static const qn_rom_map_elem_t cm_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&cm_enter_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&cm_exit_obj)},
};
static QN_DEFINE_CONST_DICT(cm_locals, cm_locals_table);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(cm_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, locals_dict, &cm_locals);

static qn_obj_t new_cm(qn_obj_t value, qn_obj_t result) {
    cm_t *cm = qn_obj_malloc(cm_t, &cm_type);
    cm->value = value;
    cm->result = result;
    return P(cm);
}

class VmExceptionTest : public VmTest {
protected:
    // Leaves the value stack as it found it: the call replaces function and argument with None,
    // which is popped. That lets it sit inside a finally body, above a pending return or
    // exception. The argument is a constant fixed at assembly time; log_local reads a slot at run
    // time instead.
    void log_call(qn_obj_t value_loader) {
        obj(P(&log_obj)), obj(value_loader), call(1), pop();
    }
    void log_local(qn_uint_t slot) {
        obj(P(&log_obj)), ld(slot), call(1), pop();
    }
};

TEST_F(VmExceptionTest, ExceptClauseCatchesOnlyItsType) {
    // def f(x):
    //     try: return 10 // x
    //     except ZeroDivisionError: return -1
    scope_t *s = fun("f", 1, 1, 0, 0, 0, 1);
    var(s, "x", 0);
    // The last count given to fun() is the exception stack size, which must cover the deepest
    // nesting of blocks: one here. Labels are 0 for the handler, 1 for no match and 2 for the end.
    assemble(s, [&] {
        try_except(
            0, 1, 2, P(&qn_type_ZeroDivisionError), [&] { small(10), ld(0), binop(QN_BINARY_OP_FLOOR_DIVIDE), ret(); },
            [&] { small(-1), ret(); });
        none(), ret();
    });
    qn_obj_t f = finish(s);
    for (int i = 0; i < 50; i++) {  // every catch leaves the frame balanced
        ASSERT_EQ(qn_call_function_1(f, I(0)), I(-1));
    }
    // 10 // 3 returns 3 from inside the try, while the except block is still active.
    EXPECT_EQ(qn_call_function_1(f, I(3)), I(3));
    // The TypeError fails the match, so control goes to label 1, where end_finally raises it
    // again.
    EXPECT_EQ(raised_by([&] { qn_call_function_1(f, QO("a")); }),
              "TypeError: unsupported types for __floordiv__: 'int', 'str'");
}

TEST_F(VmExceptionTest, RaiseInHandlerChainsContextAndRaiseFromSetsCause) {
    // def f(mode):
    //     try: raise ValueError('first')
    //     except ValueError:
    //         mode 0: raise TypeError      mode 1: raise TypeError from KeyError      mode 2: ... from None
    //         mode 3: raise   (re-raise)
    qn_obj_t first = qn_obj_new_exception_arg1(&qn_type_ValueError, QO("first"));
    scope_t *s = fun("f", 1, 1, 0, 0, 0, 1);
    var(s, "mode", 0);
    assemble(s, [&] {
        line(2);
        try_except(
            0, 1, 2, P(&qn_type_ValueError), [&] { obj(first), raise(1); },
            [&] {
                line(4);
                // This loop runs while assembling and unrolls into three tests. Each one skips to
                // label 10, 11 or 12 when the mode differs, clear of labels 0 to 2 and below the
                // fixture's limit of 32. Mode 3 passes all three tests and reaches the bare raise.
                for (int m = 0; m < 3; m++) {
                    ld(0), small(m), binop(QN_BINARY_OP_EQUAL), qn_emit_bc_pop_jump_if(e, false, 10 + m);
                    obj(P(&qn_type_TypeError));
                    if (m == 0) {
                        raise(1);
                    } else {
                        // raise(2) takes the exception and then its cause, so the cause is pushed
                        // last.
                        obj(m == 1 ? P(&qn_type_KeyError) : qn_const_none), raise(2);
                    }
                    label(10 + m);
                }
                // try_except has already popped the exception from the value stack, so the
                // re-raise has to find it through the active handler.
                raise(0);
            });
        none(), ret();
    });
    qn_obj_t f = finish(s);

    qn_obj_t exc = catch_raise([&] { qn_call_function_1(f, I(0)); });
    ASSERT_TRUE(qn_obj_is_exception_instance(exc));
    EXPECT_EQ(P(qn_obj_exception_get_native(exc)->context), first);
    EXPECT_EQ(traceback_text(exc),
              "Traceback (most recent call last):\r\n"
              "  File \"test.py\", line 2, in f\r\n"
              "ValueError: first\n"
              "\nDuring handling of the above exception, another exception occurred:\n\n"
              "Traceback (most recent call last):\r\n"
              "  File \"test.py\", line 4, in f\r\n"
              "TypeError: \n");

    exc = catch_raise([&] { qn_call_function_1(f, I(1)); });
    qn_obj_exception_t *native = qn_obj_exception_get_native(exc);
    ASSERT_NE(native->cause, nullptr);
    EXPECT_EQ(text_of(P(native->cause), PRINT_EXC), "KeyError: ");
    // An explicit cause hides the context when printing but does not erase it, so both links are
    // checked.
    EXPECT_TRUE(native->suppress_context);
    EXPECT_EQ(P(native->context), first);

    exc = catch_raise([&] { qn_call_function_1(f, I(2)); });
    EXPECT_EQ(traceback_text(exc).find("ValueError"), std::string::npos) << "from None hides the context";

    // A bare raise re-raises the handled object itself, with no second traceback entry for the frame.
    qn_obj_exception_clear_traceback(first);
    exc = catch_raise([&] { qn_call_function_1(f, I(3)); });
    EXPECT_EQ(exc, first);
    size_t n;
    size_t *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    // An entry takes three values (file, line, function), so 3 means one entry. The same object
    // was raised in the earlier calls, which is why its traceback is cleared first.
    EXPECT_EQ(n, 3u);
}

TEST_F(VmExceptionTest, RaiseErrors) {
    // def f(): raise    /   def g(): raise 5
    scope_t *f_s = fun("f", 0, 0);
    // Both scopes are assembled before the first finish(), because that call turns collection on
    // and scopes are not roots.
    assemble(f_s, [&] { raise(0); });
    scope_t *g_s = fun("g", 0, 0);
    assemble(g_s, [&] { small(5), raise(1); });
    qn_obj_t f = finish(f_s);
    qn_obj_t g = finish(g_s);
    EXPECT_EQ(raised_by([&] { qn_call_function_0(f); }), "RuntimeError: no active exception to reraise");
    EXPECT_EQ(raised_by([&] { qn_call_function_0(g); }), "TypeError: exceptions must derive from BaseException");
}

TEST_F(VmExceptionTest, FinallyRunsOnReturnAndItsOwnReturnWins) {
    // def f(override):
    //     try: return 1
    //     finally:
    //         log(2)
    //         if override: return 3
    scope_t *s = fun("f", 1, 1, 0, 0, 0, 1);
    var(s, "override", 0);
    assemble(s, [&] {
        // The return value 1 is kept pending while the finally body runs. With override false,
        // control reaches label 1 and end_finally completes that return; with override true, the
        // inner return discards it and gives 3.
        try_finally(
            0, [&] { small(1), ret(); },
            [&] {
                log_call(I(2));
                ld(0), qn_emit_bc_pop_jump_if(e, false, 1), small(3), ret(), label(1);
            });
        none(), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(qn_call_function_1(f, qn_const_false), I(1));
    EXPECT_EQ(qn_call_function_1(f, qn_const_true), I(3));
    EXPECT_EQ(log_text(), "[2, 2]");
}

TEST_F(VmExceptionTest, FinallyRunsForAnExceptionAndAReturnThereSwallowsIt) {
    // def f(swallow):
    //     try: raise ValueError
    //     finally:
    //         log(1)
    //         if swallow: return 5
    scope_t *s = fun("f", 1, 1, 0, 0, 0, 1);
    var(s, "swallow", 0);
    assemble(s, [&] {
        // Here an exception is pending instead of a return. Falling through to label 1 lets
        // end_finally raise it again, while returning 5 drops it.
        try_finally(
            0, [&] { obj(P(&qn_type_ValueError)), raise(1); },
            [&] {
                log_call(I(1));
                ld(0), qn_emit_bc_pop_jump_if(e, false, 1), small(5), ret(), label(1);
            });
        none(), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(raised_by([&] { qn_call_function_1(f, qn_const_false); }), "ValueError: ");
    EXPECT_EQ(qn_call_function_1(f, qn_const_true), I(5));
    EXPECT_EQ(log_text(), "[1, 1]");
}

TEST_F(VmExceptionTest, BreakAndContinueThroughFinallyBlocks) {
    // def f(seq, stop):
    //     for x in seq:
    //         try:
    //             try:
    //                 log(x)
    //                 if x == stop: break
    //                 continue
    //             finally: log(10)
    //         finally: log(20)
    //     log(99)
    //     return x
    scope_t *s = fun("f", 3, 2, 0, 0, 0, 2);
    var(s, "seq", 0);
    var(s, "stop", 1);
    // Labels: 0 loop head, 1 sequence exhausted, 2 outer finally, 3 inner finally, 4 not the stop
    // value, 5 after the loop. x is slot 2, used by number only and so not declared with var().
    assemble(s, [&] {
        ld(0), qn_emit_bc_get_iter(e, true);
        label(0);
        qn_emit_bc_for_iter(e, 1);
        st(2);
        try_finally(
            2,
            [&] {
                try_finally(
                    3,
                    [&] {
                        log_local(2);
                        ld(2), ld(1), binop(QN_BINARY_OP_EQUAL), qn_emit_bc_pop_jump_if(e, false, 4);
                        // The 2 is the number of finally blocks to run before jumping. Break lands
                        // on label 5, past the for_iter_end at label 1, so the flag tells the jump
                        // to drop the loop's iterator too.
                        qn_emit_bc_unwind_jump(e, 5 | QN_EMIT_BREAK_FROM_FOR, 2);
                        label(4);
                        // Continue goes back to label 0 without the flag, since the loop head
                        // still needs the iterator.
                        qn_emit_bc_unwind_jump(e, 0, 2);
                    },
                    [&] { log_call(I(10)); });
            },
            [&] { log_call(I(20)); });
        qn_emit_bc_jump(e, 0);
        label(1);
        qn_emit_bc_for_iter_end(e);
        label(5);
        log_call(I(99));
        ld(2), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(qn_call_function_2(f, L({I(1), I(2), I(3)}), I(2)), I(2));
    // 1 is logged and continue runs 10 then 20. 2 equals stop, so break runs the same two blocks
    // and goes to 99; 3 is not visited.
    EXPECT_EQ(log_text(), "[1, 10, 20, 2, 10, 20, 99]");
    qn_obj_list_set_len(log_list(), 0);
    // Neither 7 nor 8 equals 0, so this run ends by exhaustion through label 1, and x keeps the
    // last item, 8.
    EXPECT_EQ(qn_call_function_2(f, T({I(7), I(8)}), I(0)), I(8));
    EXPECT_EQ(log_text(), "[7, 10, 20, 8, 10, 20, 99]");
}

TEST_F(VmExceptionTest, WithBlockExitSeesTheExceptionAndMaySwallowIt) {
    // def f(cm):
    //     with cm as v:
    //         log(v)
    //         raise ValueError
    //     return 7
    scope_t *s = fun("f", 2, 1, 0, 0, 0, 1);
    var(s, "cm", 0);
    assemble(s, [&] {
        // The block setup leaves the result of `__enter__` on the stack for the store into v.
        // Label 0 is placed by with_cleanup, so there is no label(0) call.
        ld(0), qn_emit_bc_setup_block(e, 0, QN_EMIT_SETUP_BLOCK_WITH), st(1);
        log_local(1);
        obj(P(&qn_type_ValueError)), raise(1);
        qn_emit_bc_with_cleanup(e, 0);
        // After a true `__exit__` result this falls through to return 7; after a false one it
        // raises the exception again.
        qn_emit_bc_end_finally(e);
        small(7), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(qn_call_function_1(f, new_cm(QO("v"), qn_const_true)), I(7));
    EXPECT_EQ(log_text(), "['enter', 'v', (<class 'ValueError'>, ValueError(), None)]");

    qn_obj_list_set_len(log_list(), 0);
    qn_obj_t exc = catch_raise([&] { qn_call_function_1(f, new_cm(I(1), qn_const_false)); });
    ASSERT_TRUE(qn_obj_is_exception_instance(exc));
    size_t n;
    qn_obj_t *items;
    qn_obj_list_get(log_list(), &n, &items);
    ASSERT_EQ(n, 3u);
    // The log holds 'enter', the entered value and the argument triple, so items[2] is the triple
    // and its item 1 is the exception instance.
    EXPECT_EQ(((qn_obj_tuple_t *)QN_OBJ_TO_PTR(items[2]))->items[1], exc) << "the same object is raised again";

    // The error names `__exit__`, which shows that it is looked up before `__enter__`.
    EXPECT_EQ(raised_by([&] { qn_call_function_1(f, I(1)); }), "AttributeError: 'int' object has no attribute '__exit__'");
}

TEST_F(VmExceptionTest, ReturnAndBreakLeaveWithBlocksThroughExit) {
    // def f(seq, cm):
    //     for x in seq:
    //         with cm:
    //             if x: return x
    //             break
    //     return -1
    scope_t *s = fun("f", 3, 2, 0, 0, 0, 1);
    var(s, "seq", 0);
    var(s, "cm", 1);
    assemble(s, [&] {
        ld(0), qn_emit_bc_get_iter(e, true);
        label(0);
        qn_emit_bc_for_iter(e, 1);
        st(2);
        // Without an `as` target the result of `__enter__` has to be popped.
        ld(1), qn_emit_bc_setup_block(e, 2, QN_EMIT_SETUP_BLOCK_WITH), pop();
        ld(2), qn_emit_bc_pop_jump_if(e, false, 3), ld(2), ret();
        label(3);
        // Break leaves one with block, so `__exit__` runs once, with three None values, before
        // control reaches label 4.
        qn_emit_bc_unwind_jump(e, 4 | QN_EMIT_BREAK_FROM_FOR, 1);
        qn_emit_bc_with_cleanup(e, 2);
        qn_emit_bc_end_finally(e);
        qn_emit_bc_jump(e, 0);
        label(1);
        qn_emit_bc_for_iter_end(e);
        label(4);
        small(-1), ret();
    });
    qn_obj_t f = finish(s);
    qn_obj_t cm = new_cm(qn_const_none, qn_const_false);
    EXPECT_EQ(qn_call_function_2(f, L({I(5)}), cm), I(5));
    // 0 is false, so the first pass breaks and 9 is not visited. The log spans both calls, with
    // one enter and exit pair from each.
    EXPECT_EQ(qn_call_function_2(f, L({I(0), I(9)}), cm), I(-1));
    EXPECT_EQ(log_text(), "['enter', (None, None, None), 'enter', (None, None, None)]");
}
