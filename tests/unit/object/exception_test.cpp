// Exceptions: the hierarchy, raising through nlr, message formatting, printing with tracebacks and
// chains, attributes, and raising when the heap cannot supply anything.
#include "object_fixture.h"

namespace {

// The type is fixed to OSError itself, so a number such as 2 keeps the name "OSError" here.
// Raising the same number through qn_raise_OSError gives FileNotFoundError instead.
qn_obj_t os_error(std::initializer_list<qn_obj_t> args) {
    return qn_obj_new_exception_args(&qn_type_OSError, args.size(), args.begin());
}

TEST_F(ObjectTest, HierarchyMatches) {
    // The false rows matter as much as the true ones: KeyboardInterrupt and ReloadException sit
    // beside Exception, not below it, so a handler for Exception must let both of them through.
    struct { const qn_obj_type_t *exc, *base; bool match; } cases[] = {
        {&qn_type_BrokenPipeError, &qn_type_OSError, true}, {&qn_type_BrokenPipeError, &qn_type_ConnectionError, true},
        {&qn_type_NotImplementedError, &qn_type_RuntimeError, true}, {&qn_type_KeyError, &qn_type_LookupError, true},
        {&qn_type_ZeroDivisionError, &qn_type_ArithmeticError, true}, {&qn_type_IndentationError, &qn_type_SyntaxError, true},
        {&qn_type_UnicodeError, &qn_type_ValueError, true}, {&qn_type_FutureWarning, &qn_type_Exception, true},
        {&qn_type_KeyboardInterrupt, &qn_type_Exception, false}, {&qn_type_ReloadException, &qn_type_Exception, false},
        {&qn_type_ReloadException, &qn_type_BaseException, true}, {&qn_type_TimeoutError, &qn_type_ValueError, false},
    };
    for (auto c : cases) {
        // Each row is tried twice, once with an instance and once with the class word itself,
        // because a match has to accept either form.
        qn_obj_t exc = qn_obj_new_exception(c.exc);
        EXPECT_EQ(qn_obj_exception_match(exc, c.base), c.match) << qstr_str(c.exc->name);
        EXPECT_EQ(qn_obj_exception_match(QN_OBJ_FROM_PTR(c.exc), c.base), c.match);
    }
    EXPECT_TRUE(qn_obj_is_exception_type(QN_OBJ_FROM_PTR(&qn_type_OSError)));
    EXPECT_FALSE(qn_obj_is_exception_type(QN_OBJ_FROM_PTR(&qn_type_int)));
    EXPECT_FALSE(qn_obj_is_exception_instance(I(3)));
    // TimeoutError is not a KeyError but it is an OSError, so only the second element can make
    // this match true. A search that stopped after the first element would fail here.
    qn_obj_t classes[2] = {QN_OBJ_FROM_PTR(&qn_type_KeyError), QN_OBJ_FROM_PTR(&qn_type_OSError)};
    qn_obj_t tuple = qn_obj_new_tuple(2, classes);
    EXPECT_EQ(qn_binary_op(QN_BINARY_OP_EXCEPTION_MATCH, qn_obj_new_exception(&qn_type_TimeoutError), tuple), qn_const_true);
    classes[0] = I(1);  // every element must be an exception class
    // The gap before the colon is where other operators show their method name, such as __add__.
    // An exception match has none, so that part of the message stays blank.
    EXPECT_RAISES("TypeError: unsupported types for : 'KeyError', 'tuple'",
                  qn_binary_op(QN_BINARY_OP_EXCEPTION_MATCH, qn_obj_new_exception(&qn_type_KeyError), qn_obj_new_tuple(2, classes)));
}

TEST_F(ObjectTest, RaiseHelpersCarryTheirMessages) {
    // Test code can only use texts the firmware itself has (the build collects them from its sources).
    EXPECT_RAISES("ValueError: requested length 3 but object has length 12",
                  qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("requested length %d but object has length %d"), 3, 12));
    // A text raised without arguments is passed on literally. If it went through the formatter,
    // each %q would read an argument that was never given.
    EXPECT_RAISES("TypeError: can't convert %q to %q", qn_raise_TypeError(QN_ERROR_TEXT("can't convert %q to %q")));  // not a format
    EXPECT_RAISES("KeyError: 100% %d", qn_raise_msg_str(&qn_type_KeyError, "100% %d"));
    EXPECT_RAISES("RuntimeError: maximum recursion depth exceeded", qn_raise_recursion_depth());
    EXPECT_RAISES("NotImplementedError: Call super().__init__() before accessing native object.", qn_raise_NotImplementedError(QN_ERROR_TEXT("Call super().__init__() before accessing native object.")));
    // An error number raises the OSError subclass that stands for it; every OSError expands its number.
    EXPECT_RAISES("FileNotFoundError: [Errno 2] No such file/directory", qn_raise_OSError(QN_ENOENT));
    // Number 5 has a text but no subclass of its own, so the plain OSError name remains, unlike
    // number 2 above.
    EXPECT_RAISES("OSError: [Errno 5] Input/output error", qn_raise_OSError(QN_EIO));
    EXPECT_RAISES("BrokenPipeError: 32", qn_raise_BrokenPipeError());  // a number without a text stays a number
    // A null word means that no value was given, which leaves nothing after the colon. A value, as
    // in the next check, becomes the exception's argument and is printed.
    EXPECT_RAISES("StopIteration: ", qn_raise_StopIteration(QN_OBJ_NULL));
    EXPECT_RAISES("StopIteration: 7", qn_raise_StopIteration(I(7)));
    EXPECT_RAISES("TypeError: can't convert NoneType to int", qn_raise_TypeError_int_conversion(qn_const_none));
    // A null message pointer is allowed and gives an exception with an empty argument tuple.
    // PRINT_STR then yields nothing, while PRINT_EXC still writes the type name, the colon and the
    // space.
    qn_obj_t exc = catch_raise([] { qn_raise_msg(&qn_type_ValueError, nullptr); });
    EXPECT_EQ(qn_obj_exception_get_native(exc)->args->len, 0u);
    EXPECT_EQ(text_of(exc, PRINT_STR), "");
    EXPECT_EQ(text_of(exc, PRINT_EXC), "ValueError: ");
    // `raise ValueError` builds an instance without arguments; `raise 5` is a TypeError.
    qn_obj_t made = qn_make_raise_obj(QN_OBJ_FROM_PTR(&qn_type_ValueError));
    EXPECT_EQ(qn_obj_get_type(made), &qn_type_ValueError);
    EXPECT_EQ(raised(qn_make_raise_obj(I(5))), "TypeError: exceptions must derive from BaseException");
}

TEST_F(ObjectTest, PrintKindsOfOneException) {
    // One argument prints in three ways: bare for PRINT_STR, in one-element tuple form with its
    // trailing comma for PRINT_REPR, and after the type name for PRINT_EXC.
    qn_obj_t one = qn_obj_new_exception_arg1(&qn_type_ValueError, Q("x"));
    EXPECT_EQ(text_of(one, PRINT_STR), "x");
    EXPECT_EQ(text_of(one, PRINT_REPR), "ValueError('x',)");
    EXPECT_EQ(text_of(one, PRINT_EXC), "ValueError: x");
    // With more than one argument there is no single message, so the whole tuple is printed and
    // its items appear in their quoted form.
    qn_obj_t two_args[2] = {I(1), Q("b")};
    EXPECT_EQ(text_of(qn_obj_new_exception_args(&qn_type_KeyError, 2, two_args), PRINT_EXC), "KeyError: (1, 'b')");
    // The number is expanded only with one or two arguments, the second being appended after the
    // text. Three arguments fall back to the plain tuple, and 999, which has neither a text nor a
    // name, stays a bare number.
    struct { qn_obj_t exc; const char *text; } os_cases[] = {
        {os_error({I(2)}), "OSError: [Errno 2] No such file/directory"},
        {os_error({I(2), Q("x")}), "OSError: [Errno 2] No such file/directory: x"},
        {os_error({I(999)}), "OSError: 999"},
        {os_error({I(9)}), "OSError: [Errno 9] EBADF"},  // no message text: the errno's name
        {os_error({I(2), Q("x"), Q("f")}), "OSError: (2, 'x', 'f')"},
    };
    for (auto c : os_cases) {
        EXPECT_EQ(text_of(c.exc, PRINT_EXC), c.text);
    }
    // The address differs from run to run, so only the start is compared: rfind with position 0
    // returns 0 exactly when the text begins with the prefix.
    EXPECT_EQ(text_of(QN_OBJ_FROM_PTR(&qn_const_empty_traceback_obj)).rfind("<traceback object at 0x", 0), 0u);
}

TEST_F(ObjectTest, TracebackTextAndLimits) {
    qn_obj_t exc = qn_obj_new_exception_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("negative shift count"));
    // Entries are added innermost first, as the exception passes outwards.
    qn_obj_exception_add_traceback(exc, qstr_from_str("lib.py"), 3, qstr_from_str("inner"));
    // An empty function name and no function name print differently: this entry still gets ", in "
    // with nothing after it, while the entry added last with 0 leaves that part out and ends in a
    // bare newline.
    qn_obj_exception_add_traceback(exc, qstr_from_str("code.py"), 10, QN_QSTR_);
    qn_obj_exception_add_traceback(exc, qstr_from_str("code.py"), 20, QN_QSTR__lt_module_gt_);
    qn_obj_exception_add_traceback(exc, qstr_from_str("x.py"), 1, 0);
    // The expected lines stand in printing order, outermost first, which is the reverse of the
    // order in which the entries were added.
    const char *lines[] = {"  File \"x.py\", line 1\n", "  File \"code.py\", line 20, in <module>\r\n",
                           "  File \"code.py\", line 10, in \r\n", "  File \"lib.py\", line 3, in inner\r\n"};
    std::string head = "Traceback (most recent call last):\r\n", tail = "RuntimeError: negative shift count\n";
    EXPECT_EQ(exception_text(exc), head + lines[0] + lines[1] + lines[2] + lines[3] + tail);
    EXPECT_EQ(exception_text(exc, 1), head + lines[0] + tail);
    EXPECT_EQ(exception_text(exc, -2), head + lines[2] + lines[3] + tail);
    EXPECT_EQ(exception_text(exc, 9), exception_text(exc, 0));
    // __traceback__ = None empties it; the next raise starts a fresh one.
    qn_store_attr(exc, QN_QSTR___traceback__, qn_const_none);
    // Without entries the "Traceback" heading disappears too, not just the file lines.
    EXPECT_EQ(exception_text(exc), tail);
    EXPECT_EQ(qn_load_attr(exc, QN_QSTR___traceback__), qn_const_none);
    EXPECT_EQ(exception_text(I(5)), "5\n");  // not an exception: printed plainly
}

TEST_F(ObjectTest, ChainedExceptionsPrintOldestFirst) {
    // Neither exception gets a traceback, so the expected texts consist only of the messages and
    // the sentences that link them.
    qn_obj_t a = qn_obj_new_exception_msg(&qn_type_KeyError, QN_ERROR_TEXT("no such attribute"));
    qn_obj_t b = qn_obj_new_exception_msg(&qn_type_ValueError, QN_ERROR_TEXT("division by zero"));
    qn_store_attr(b, QN_QSTR___context__, a);
    EXPECT_EQ(exception_text(b),
              "KeyError: no such attribute\n\nDuring handling of the above exception, another exception occurred:\n\nValueError: division by zero\n");
    // Cause and context now both refer to a, so the linking sentence alone shows which was
    // followed: the cause takes precedence.
    qn_store_attr(b, QN_QSTR___cause__, a);  // raise b from a
    EXPECT_EQ(exception_text(b),
              "KeyError: no such attribute\n\nThe above exception was the direct cause of the following exception:\n\nValueError: division by zero\n");
    qn_store_attr(b, QN_QSTR___cause__, qn_const_none);  // raise b from None
    EXPECT_EQ(exception_text(b), "ValueError: division by zero\n");
    // Storing __cause__ also set this flag, even for None. The context itself is still stored on
    // b, which is why clearing the flag below brings it back.
    EXPECT_EQ(qn_load_attr(b, QN_QSTR___suppress_context__), qn_const_true);
    // A context chain that loops back is cut where it meets an exception already being printed.
    qn_store_attr(b, QN_QSTR___suppress_context__, qn_const_false);
    // This closes the loop b, a, b. Printing starts at b, follows its context to a and from there
    // to b again, where the chain is not followed further, so the ValueError line appears twice.
    qn_store_attr(a, QN_QSTR___context__, b);
    std::string text = exception_text(b);
    EXPECT_EQ(text.rfind("ValueError: division by zero\n\nDuring handling", 0), 0u) << text;
    // The start and the total length together fix the expected text; an extra or a missing round
    // of the loop would change the length.
    EXPECT_EQ(text.size(), std::string("ValueError: division by zero\n\nDuring handling of the above exception, another exception "
                                       "occurred:\n\nKeyError: no such attribute\n\nDuring handling of the above exception, another "
                                       "exception occurred:\n\nValueError: division by zero\n").size());
}

TEST_F(ObjectTest, ExceptionAttributes) {
    qn_obj_t e = os_error({I(2)});
    EXPECT_EQ(qn_load_attr(e, QN_QSTR_errno), I(2));
    // Nobody supplied this text: with the number as the only argument, strerror is looked up from
    // it. In the longer form below, the given "msg" is returned instead.
    EXPECT_EQ(text_of(qn_load_attr(e, QN_QSTR_strerror), PRINT_STR), "No such file/directory");
    EXPECT_EQ(qn_load_attr(e, QN_QSTR_filename), qn_const_none);
    // The positions follow Python's OSError: number, text, first file name, a fourth value not
    // checked here, then the second file name. So filename2 comes from the fifth argument, "b".
    qn_obj_t full = os_error({I(2), Q("msg"), Q("a"), I(0), Q("b")});
    EXPECT_EQ(qn_load_attr(full, QN_QSTR_strerror), Q("msg"));
    EXPECT_EQ(qn_load_attr(full, QN_QSTR_filename2), Q("b"));
    EXPECT_EQ(qn_load_attr(qn_obj_new_exception_arg1(&qn_type_StopIteration, I(4)), QN_QSTR_value), I(4));
    EXPECT_EQ(text_of(qn_load_attr(e, QN_QSTR_args)), "(2,)");
    // The attribute errno belongs to OSError and its subclasses, so other exceptions report it as
    // missing rather than returning None.
    EXPECT_RAISES("AttributeError: 'ValueError' object has no attribute 'errno'",
                  qn_load_attr(qn_obj_new_exception(&qn_type_ValueError), QN_QSTR_errno));
    EXPECT_RAISES("TypeError: __cause__ must be of type BaseException or None, not int",
                  qn_store_attr(e, QN_QSTR___cause__, I(5)));
    EXPECT_RAISES("TypeError: __traceback__ must be of type traceback or None, not str",
                  qn_store_attr(e, QN_QSTR___traceback__, Q("x")));
    EXPECT_RAISES("AttributeError: can't set attribute 'errno'", qn_store_attr(e, QN_QSTR_errno, I(1)));
}

TEST_F(ObjectTest, RaisingSurvivesAnExhaustedHeap) {
    // With the heap locked every allocation fails, as when the heap and the outer heap are both exhausted.
    gc_lock();
    qn_obj_t exc = catch_raise([] { qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("division by zero")); });
    // Unlocking before the checks confines the shortage to the raise itself, so building the texts
    // to compare may use the heap again.
    gc_unlock();
    ASSERT_NE(exc, QN_OBJ_NULL);
    EXPECT_EQ(qn_obj_get_type(exc), &qn_type_RuntimeError);
    // The type survives because the exception is the object kept ready in the interpreter state,
    // which needs no allocation. The message is lost, hence the empty text in the next check.
    EXPECT_EQ(QN_OBJ_TO_PTR(exc), (void *)&qn_state_ctx.vm.qn_emergency_exception_obj);
    EXPECT_EQ(text_of(exc, PRINT_EXC), "RuntimeError: ");
    // A traceback can still be recorded, though possibly without entries.
    gc_lock();
    qn_obj_exception_add_traceback(exc, QN_QSTR_main, 1, 0);
    gc_unlock();
    EXPECT_EQ(exception_text(exc), "RuntimeError: \n");
}

TEST_F(ObjectTest, LongMessagesGrowTheirBuffer) {
    std::string big(300, 'z');
    // The "%s" sends the long text through the formatter, so all 300 characters must pass through
    // the growing buffer without being cut.
    qn_obj_t exc = qn_obj_new_exception_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("%s"), big.c_str());
    EXPECT_EQ(text_of(exc, PRINT_STR), big);
    // The message string hashes like the interned string of the same text.
    qn_obj_t arg = qn_obj_exception_get_native(exc)->args->items[0];
    EXPECT_TRUE(qn_obj_equal(arg, S(big.c_str())));
}

TEST_F(ObjectTest, ArgumentCountChecks) {
    // The checks depend on the kind of signature: a fixed count names the expected number, while a
    // range reports how many are missing (2 - 0 = 2) or the maximum of 4. The last row lies within
    // 2 to 4 and allows keywords, so its error text is empty.
    struct { size_t n_args, n_kw; uint32_t sig; const char *error; } cases[] = {
        {1, 1, 0x20002, "TypeError: function doesn't take keyword arguments"},
        {2, 0, 0x20002, "TypeError: function takes 1 positional arguments but 2 were given"},
        {0, 0, QN_FUN_SIG(2, 4, false), "TypeError: function missing 2 required positional arguments"},
        {5, 0, QN_FUN_SIG(2, 4, false), "TypeError: function expected at most 4 arguments, got 5"},
        {3, 2, QN_FUN_SIG(2, 4, true), ""},
    };
    for (auto c : cases) {
        EXPECT_RAISES(c.error, qn_arg_check_num_sig(c.n_args, c.n_kw, c.sig));
    }
}

TEST_F(ObjectTest, ProtectedCallAndPendingInterrupt) {
    qn_obj_t boom = QN_OBJ_FROM_PTR(&qn_type_int);  // int('x') raises
    // The protected call turns an exception into a null return value, so no catch_raise is needed
    // around it.
    EXPECT_EQ(qn_call_function_1_protected(boom, Q("x")), QN_OBJ_NULL);
    EXPECT_EQ(qn_call_function_1_protected(boom, Q("12")), I(12));
    qn_sched_keyboard_interrupt();
    // Scheduling only stores the interrupt. Handling callbacks alone must leave it pending; the
    // later call that includes exceptions raises it and clears the slot, so that it is delivered
    // once.
    qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_ONLY);
    EXPECT_NE(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_NULL);
    qn_obj_t exc = catch_raise([] { qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); });
    EXPECT_EQ(QN_OBJ_TO_PTR(exc), (void *)&qn_state_ctx.vm.qn_kbd_exception);
    EXPECT_EQ(qn_state_ctx.thread.qn_pending_exception, QN_OBJ_NULL);
    EXPECT_EQ(text_of(exc, PRINT_EXC), "KeyboardInterrupt: ");
}

TEST_F(ObjectTest, InterpreterStateAfterInit) {
    // At start the module's globals are the dictionary of __main__ itself, compared by address, so
    // a name stored through one is seen through the other.
    EXPECT_EQ(qn_state_ctx.thread.dict_globals, &qn_state_ctx.vm.dict_main);
    EXPECT_EQ(text_of(QN_OBJ_FROM_PTR(&qn_state_ctx.vm.dict_main)), "{'__name__': '__main__'}");
    EXPECT_EQ(text_of(qn_state_ctx.vm.sys_mutable), "['']");
    EXPECT_EQ(text_of(QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_sys_argv_obj)), "[]");
}

}  // namespace
