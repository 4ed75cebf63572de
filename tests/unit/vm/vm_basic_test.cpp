// Interpreter basics: operators, loops and jumps, nested functions, tracebacks, unbound locals, bad opcodes,
// recursion limits, Ctrl-C from another thread and background callbacks while Python loops.
#include <atomic>
#include <chrono>
#include <thread>
#include "supervisor/shared/background_callback.h"
#include "vm_fixture.h"

TEST_F(VmTest, LocalsAndOperators) {
    // def f(a, b): c = a * b + 3; return c - a
    scope_t *s = fun("f", 3, 2);
    var(s, "a", 0);
    var(s, "b", 1);
    var(s, "c", 2, ID_INFO_KIND_LOCAL, 0);
    assemble(s, [&] {
        ld(0), ld(1), binop(QN_BINARY_OP_MULTIPLY), small(3), binop(QN_BINARY_OP_ADD), st(2);
        ld(2), ld(0), binop(QN_BINARY_OP_SUBTRACT), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(qn_call_function_2(f, I(4), I(5)), I(19));
    EXPECT_EQ(qn_call_function_2(f, I(-100), I(1000)), I(-99897));
    EXPECT_EQ(text_of(f).rfind("<function f at 0x", 0), 0u);
}

TEST_F(VmTest, WhileLoopWithContinueAndBreak) {
    // def f(n): i = s = 0
    //   while i < n: i += 1; if i == 3: continue; s += i; if i == 8: break
    //   return s
    scope_t *s = fun("f", 3, 1);
    var(s, "n", 0);
    assemble(s, [&] {
        small(0), st(1), small(0), st(2);
        label(0);
        ld(1), ld(0), binop(QN_BINARY_OP_LESS), qn_emit_bc_pop_jump_if(e, false, 1);
        ld(1), small(1), binop(QN_BINARY_OP_INPLACE_ADD), st(1);
        ld(1), small(3), binop(QN_BINARY_OP_EQUAL), qn_emit_bc_pop_jump_if(e, true, 0);
        ld(2), ld(1), binop(QN_BINARY_OP_INPLACE_ADD), st(2);
        ld(1), small(8), binop(QN_BINARY_OP_EQUAL), qn_emit_bc_pop_jump_if(e, true, 1);
        qn_emit_bc_jump(e, 0);
        label(1);
        ld(2), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(qn_call_function_1(f, I(10)), I(33));
    EXPECT_EQ(qn_call_function_1(f, I(5)), I(12));
    EXPECT_EQ(qn_call_function_1(f, I(0)), I(0));
}

TEST_F(VmTest, ShortCircuitJumpsKeepTheDecidingValue) {
    // def f(a, b): return (a and b, a or b)
    scope_t *s = fun("f", 2, 2);
    var(s, "a", 0);
    var(s, "b", 1);
    assemble(s, [&] {
        ld(0), qn_emit_bc_jump_if_or_pop(e, false, 0), ld(1), label(0);
        ld(0), qn_emit_bc_jump_if_or_pop(e, true, 1), ld(1), label(1);
        tuple(2), ret();
    });
    qn_obj_t f = finish(s);
    EXPECT_EQ(text_of(qn_call_function_2(f, I(0), I(7))), "(0, 7)");
    EXPECT_EQ(text_of(qn_call_function_2(f, I(5), I(7))), "(7, 5)");
    EXPECT_EQ(text_of(qn_call_function_2(f, qn_const_none, qn_const_false)), "(None, False)");
}

// def f(seq): t = 0; for x in seq: if x < 0: break; t += x; return t
static void emit_sum_until_negative(VmTest *t, emit_t *e) {
    (void)t;
    qn_emit_bc_load_const_small_int(e, 0);
    qn_emit_bc_store_local(e, 0, 1, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_load_local(e, 0, 0, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_get_iter(e, true);
    qn_emit_bc_label_assign(e, 0);
    qn_emit_bc_for_iter(e, 1);
    qn_emit_bc_store_local(e, 0, 2, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_load_local(e, 0, 2, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_load_const_small_int(e, 0);
    qn_emit_bc_binary_op(e, QN_BINARY_OP_LESS);
    qn_emit_bc_pop_jump_if(e, false, 2);
    qn_emit_bc_unwind_jump(e, 3 | QN_EMIT_BREAK_FROM_FOR, 0);
    qn_emit_bc_label_assign(e, 2);
    qn_emit_bc_load_local(e, 0, 1, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_load_local(e, 0, 2, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_binary_op(e, QN_BINARY_OP_INPLACE_ADD);
    qn_emit_bc_store_local(e, 0, 1, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_jump(e, 0);
    qn_emit_bc_label_assign(e, 1);
    qn_emit_bc_for_iter_end(e);
    qn_emit_bc_label_assign(e, 3);
    qn_emit_bc_load_local(e, 0, 1, QN_EMIT_IDOP_LOCAL_FAST);
    qn_emit_bc_return_value(e);
}

TEST_F(VmTest, ForLoopOverStackAndHeapIterators) {
    scope_t *s = fun("f", 3, 1);
    var(s, "seq", 0);
    assemble(s, [&] { emit_sum_until_negative(this, e); });
    qn_obj_t f = finish(s);
    // A list iterates inside the four stack slots; a tuple's iterator too; a dict view and a string
    // come through their own iterator objects.
    EXPECT_EQ(qn_call_function_1(f, L({I(1), I(2), I(3)})), I(6));
    EXPECT_EQ(qn_call_function_1(f, T({I(5), I(-1), I(100)})), I(5));
    EXPECT_EQ(qn_call_function_1(f, L({})), I(0));
    qn_obj_t d = qn_obj_new_dict(2);
    qn_obj_dict_store(d, I(10), qn_const_none);
    qn_obj_dict_store(d, I(20), qn_const_none);
    EXPECT_EQ(qn_call_function_1(f, d), I(30));
    EXPECT_EQ(raised_by([&] { qn_call_function_1(f, I(5)); }), "TypeError: 'int' object isn't iterable");
}

TEST_F(VmTest, NestedFunctionTracebackNamesEveryFrame) {
    // def g():              line 1
    //     def f():          line 2
    //         raise ValueError   (line 4 of f)
    //     return f()        line 5
    scope_t *inner = fun("f", 0, 0);
    assemble(inner, [&] {
        line(4);
        obj(P(&qn_type_ValueError)), raise(1);
    });
    scope_t *outer = fun("g", 1, 0);
    assemble(outer, [&] {
        line(2);
        qn_emit_bc_make_function(e, inner, 0, 0), st(0);
        line(5);
        ld(0), call(0), ret();
    });
    qn_obj_t g = finish(outer);
    qn_obj_t exc = catch_raise([&] { qn_call_function_0(g); });
    ASSERT_TRUE(qn_obj_is_exception_instance(exc));
    EXPECT_EQ(traceback_text(exc),
              "Traceback (most recent call last):\r\n"
              "  File \"test.py\", line 5, in g\r\n"
              "  File \"test.py\", line 4, in f\r\n"
              "ValueError: \n");
}

TEST_F(VmTest, UnboundLocalAndDeletedLocal) {
    // def f(flag): if flag: x = 1; del x; return x   -- both paths read a local that has no value
    scope_t *s = fun("f", 2, 1);
    var(s, "flag", 0);
    assemble(s, [&] {
        ld(0), qn_emit_bc_pop_jump_if(e, false, 0);
        small(1), st(1), qn_emit_bc_delete_local(e, 0, 1, QN_EMIT_IDOP_LOCAL_FAST);
        label(0);
        ld(1), ret();
    });
    qn_obj_t f = finish(s);
    for (qn_obj_t flag : {qn_const_true, qn_const_false}) {
        EXPECT_EQ(raised_by([&] { qn_call_function_1(f, flag); }),
                  "NameError: local variable referenced before assignment");
    }
}

TEST_F(VmTest, UnassignedOpcodesRaiseNotImplementedError) {
    for (byte op : {(byte)0x00, (byte)0x41, (byte)0x60, (byte)0xd5, (byte)0xff}) {
        restart_assembler();
        scope_t *s = fun("f", 0, 0);
        assemble(s, [&] { small(1), ret(); });
        qn_bytecode_prelude_t prelude;
        qn_bytecode_prelude_decode(s->raw_code->fun_data, &prelude);
        *(byte *)prelude.opcodes = op;
        qn_obj_t f = finish(s);
        EXPECT_EQ(raised_by([&] { qn_call_function_0(f); }), "NotImplementedError: opcode") << (int)op;
    }
}

TEST_F(VmTest, DeepRecursionRaisesInsteadOfOverrunningTheStacks) {
    // def r(): return r()   -- through a global, so every level makes a new frame
    scope_t *s = fun("r", 0, 0);
    assemble(s, [&] { ld_global("r"), call(0), ret(); });
    qn_obj_t r = finish(s);
    qn_obj_dict_store(P(&qn_state_ctx.vm.dict_main), QO("r"), r);
    std::string err = raised_by([&] { qn_call_function_0(r); });
    EXPECT_TRUE(err == "RuntimeError: pystack exhausted" || err == "RuntimeError: maximum recursion depth exceeded")
        << err;
}

TEST_F(VmTest, KeyboardInterruptFromAnotherThreadStopsAnEndlessLoop) {
    // while True: pass   -- a jump onto itself
    scope_t *s = fun("spin", 0, 0);
    assemble(s, [&] {
        line(3);
        label(0);
        qn_emit_bc_jump(e, 0);
        none(), ret();
    });
    qn_obj_t spin = finish(s);
    std::atomic<int64_t> scheduled_at{0};
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        scheduled_at = std::chrono::steady_clock::now().time_since_epoch().count();
        qn_sched_keyboard_interrupt();
    });
    qn_obj_t exc = catch_raise([&] { qn_call_function_0(spin); });
    int64_t stopped_at = std::chrono::steady_clock::now().time_since_epoch().count();
    interrupter.join();
    EXPECT_EQ(exc, P(&qn_state_ctx.vm.qn_kbd_exception));
    EXPECT_EQ(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_NULL) << "taking the exception clears it";
    // A generous bound even for sanitizer builds: the loop checks at every backward jump.
    EXPECT_LT(stopped_at - scheduled_at.load(), (int64_t)std::chrono::nanoseconds(std::chrono::milliseconds(200)).count());
    EXPECT_EQ(traceback_text(exc),
              "Traceback (most recent call last):\r\n"
              "  File \"test.py\", line 3, in spin\r\n"
              "KeyboardInterrupt: \n");
    // Scheduled again, it starts a fresh traceback instead of growing the old one, and carries no
    // chaining from the last time.
    qn_obj_exception_get_native(exc)->context = qn_obj_exception_get_native(
        qn_obj_new_exception(&qn_type_ValueError));
    std::thread again([] { qn_sched_keyboard_interrupt(); });
    again.join();
    exc = catch_raise([&] { qn_call_function_0(spin); });
    size_t n;
    size_t *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(qn_obj_exception_get_native(exc)->context, nullptr);
}

static background_callback_t stop_cb;
static void stop_from_callback(void *data) {
    *(bool *)data = true;
    qn_sched_keyboard_interrupt();
}

TEST_F(VmTest, BackgroundCallbacksRunWhileALoopSpins) {
    // while True: pass   -- only a callback queued from another thread can end it
    scope_t *s = fun("spin", 0, 0);
    assemble(s, [&] {
        label(0);
        qn_emit_bc_jump(e, 0);
        none(), ret();
    });
    qn_obj_t spin = finish(s);
    static bool ran;
    ran = false;
    std::thread queuer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        background_callback_add(&stop_cb, stop_from_callback, &ran);
    });
    qn_obj_t exc = catch_raise([&] { qn_call_function_0(spin); });
    queuer.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(exc, P(&qn_state_ctx.vm.qn_kbd_exception));
}
