// Counts that do not fit their encodings are refused with a SyntaxError at the offending line instead
// of being written truncated: call arguments, closed-over cells, cell slots, starred unpacking and the
// block count of an unwinding jump. The largest count that fits still compiles.
#include <functional>
#include "emitter_fixture.h"

namespace {

// Each row emits one construct with a chosen count, and the tests compile it at the limit and just
// past it. A body pushes what its construct consumes and pops what it leaves, so the stack is
// level again when try_compile adds the closing return of None. try_compile runs the body through
// all passes and hands back the exception, or QN_NULL_OBJ if there was none; scope then still
// refers to the compiled function, whose bytecode can be read.
struct limit_case_t {
    const char *what;
    const char *message;
    std::function<void(emit_t *, qn_uint_t)> body;  // emits the construct with count n, balanced
    qn_uint_t largest_fitting;
};

class EncodingLimitsTest : public EmitterTest {
protected:
    qn_obj_t try_compile(const std::function<void(emit_t *)> &body) {
        // Each attempt starts from fresh common state and a new scope, since the one before may
        // have been cut short by a raise in the middle of a pass.
        qn_emit_common_init(&common, Q("test.py"));
        scope = function_scope("f");
        return catch_raise([&] {
            compile(scope, [&](emit_t *e) {
                qn_emit_bc_set_source_line(e, 7);
                body(e);
                qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
                qn_emit_bc_return_value(e);
            });
        });
    }
    scope_t *scope = nullptr;
};

// Nulls serve as operands because the code is only emitted and never run: just the stack depth has
// to be right.
void push_n(emit_t *e, qn_uint_t n) {
    for (qn_uint_t i = 0; i < n; ++i) {
        qn_emit_bc_load_null(e);
    }
}

TEST_F(EncodingLimitsTest, TooLargeCountsAreSyntaxErrors) {
    static scope_t *child;
    const limit_case_t cases[] = {
        {"positional arguments", "SyntaxError: too many args",
         [](emit_t *e, qn_uint_t n) {
             // One slot for the callable and n for its arguments.
             push_n(e, 1 + n);
             qn_emit_bc_call_function(e, n, 0, 0);
             qn_emit_bc_pop_top(e);
         },
         255},
        {"keyword arguments", "SyntaxError: too many args",
         [](emit_t *e, qn_uint_t n) {
             // A method call takes two slots below its arguments, and each keyword takes two more,
             // name and value: 512 slots for 255 keywords.
             push_n(e, 2 + 2 * n);
             qn_emit_bc_call_method(e, 0, n, 0);
             qn_emit_bc_pop_top(e);
         },
         255},
        {"closed-over cells", "SyntaxError: too many closed-over variables",
         [](emit_t *e, qn_uint_t n) {
             // The body runs again in every pass, but the child must be the same scope throughout.
             // It is created in the scope pass, which comes first, and kept in the static for the
             // later ones.
             if (qn_emit_bc_get_pass(e) == QN_PASS_SCOPE) {
                 child = scope_new(SCOPE_LAMBDA, 0, 0);
             }
             push_n(e, n);
             qn_emit_bc_make_closure(e, child, n, 0, 0);
             qn_emit_bc_pop_top(e);
         },
         255},
        {"names before a starred target", "SyntaxError: too many expressions in star-unpacking assignment",
         [](emit_t *e, qn_uint_t n) {
             qn_emit_bc_load_null(e);
             // Unpacking leaves n items, the starred list and 300 items after it, hence the n +
             // 301 pops. The 300 still compiles, so the limit of 255 applies only to the count
             // before the star.
             qn_emit_bc_unpack_ex(e, n, 300);
             for (qn_uint_t i = 0; i < n + 301; ++i) {
                 qn_emit_bc_pop_top(e);
             }
         },
         255},
        {"blocks left by a break", "SyntaxError: too many statically nested blocks",
         [](emit_t *e, qn_uint_t n) {
             qn_emit_bc_unwind_jump(e, 0, n);
             qn_emit_bc_label_assign(e, 0);
         },
         127},
    };
    for (const limit_case_t &c : cases) {
        // Testing both neighbours pins the limit exactly: 255 has to compile and 256 has to be
        // refused.
        EXPECT_EQ(raised(try_compile([&](emit_t *e) { c.body(e, c.largest_fitting); })), "") << c.what;
        qn_obj_t exc = try_compile([&](emit_t *e) { c.body(e, c.largest_fitting + 1); });
        EXPECT_EQ(raised(exc), c.message) << c.what;
        if (exc != QN_NULL_OBJ) {
            // Reported where it happened: source file, line and function.
            size_t n;
            size_t *tb;
            qn_obj_exception_get_traceback(exc, &n, &tb);
            // A traceback holds three values per entry, so 3 means a single entry. The 7 expected
            // below is the line that try_compile sets before the body.
            ASSERT_EQ(n, 3u) << c.what;
            EXPECT_STREQ(qstr_str(tb[0]), "test.py");
            EXPECT_EQ(tb[1], 7u);
            EXPECT_STREQ(qstr_str(tb[2]), "f");
        }
    }
}

TEST_F(EncodingLimitsTest, LargestCountsAreEncodedWhole) {
    try_compile([](emit_t *e) {
        // The callable, 255 positional arguments and 255 name and value pairs: 766 slots.
        push_n(e, 1 + 255 + 2 * 255);
        qn_emit_bc_call_function(e, 255, 255, 0);
        qn_emit_bc_pop_top(e);
    });
    std::string code = code_bytes(scope);
    // CALL_FUNCTION with operand 255 + 255 * 256 = 0xffff: 0x83 0xff 0x7f.
    EXPECT_NE(code.find(std::string("\x34\x83\xff\x7f", 4)), std::string::npos);
}

TEST_F(EncodingLimitsTest, CellSlotAbove255IsRefused) {
    // Cells are listed one byte per slot; a cell in slot 256 cannot be.
    for (uint16_t slot : {255, 256}) {
        qn_emit_common_init(&common, Q("test.py"));
        // The scope is set up by hand, as the cell must be in place before the first pass.
        scope = function_scope("f");
        id_info_t *id = scope_find_or_add_id(scope, Q("x"), ID_INFO_KIND_CELL);
        id->local_num = slot;
        // Keeps the slot inside the frame: slot 256 needs 257 locals.
        scope->num_locals = slot + 1;
        qn_obj_t exc = catch_raise([&] {
            compile(scope, [&](emit_t *e) {
                qn_emit_bc_load_const_tok(e, QN_TOKEN_KW_NONE);
                qn_emit_bc_return_value(e);
            });
        });
        if (slot == 255) {
            EXPECT_EQ(raised(exc), "");
            qn_bytecode_prelude_t prelude;
            qn_bytecode_prelude_decode(scope->raw_code->fun_data, &prelude);
            ASSERT_EQ(prelude.n_cell, 1u);
            // The cell list begins where the line info ends, and its single byte holds the slot
            // number.
            EXPECT_EQ(prelude.line_info_top[0], 255);
        } else {
            EXPECT_EQ(raised(exc), "SyntaxError: too many local variables");
        }
    }
}

}  // namespace
