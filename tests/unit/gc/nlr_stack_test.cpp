// Non-local return with unwind callbacks, the Python stack, and the machine-stack guard.
#include "heap_fixture.h"
#include "support/safe_mode_reboot.h"
#include "py/pystack.h"

// Checks three ways of leaving or limiting a call chain, each against the thread state it must
// restore. Callbacks are linked through nodes in the callers' own frames, and a jump runs those
// pushed since the handler it lands in, then continues at that nlr_push. The allocation tests use
// the same jump to see that the Python stack pointer goes back, and the recursion test to see that
// the machine stack is usable again. The last test jumps with no handler at all.
typedef struct {
    nlr_jump_callback_node_t node;
    int id;
} test_callback_t;

// Holds the ids in the order the callbacks ran. SetUp resets just the count, which is enough
// because entries at or past n_ran are not read.
static int ran[8];
static int n_ran;

// The cast works because node is the first member, so the node and its enclosing struct share an
// address.
static void record_callback(void *ctx) {
    ran[n_ran++] = ((test_callback_t *)ctx)->id;
}

static void raise_through_callbacks(void *val) {
    test_callback_t inner2 = {{}, 3};
    nlr_push_jump_callback(&inner2.node, record_callback);
    // The jump does not return, so the callback has to run while this frame, which holds its node,
    // is still intact.
    nlr_jump(val);
}

static void push_callback_then_raise(void *val) {
    test_callback_t inner1 = {{}, 2};
    nlr_push_jump_callback(&inner1.node, record_callback);
    raise_through_callbacks(val);
}

class NlrTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        n_ran = 0;
    }
};

TEST_F(NlrTest, JumpRunsOnlyTheCallbacksItAbandonsInnermostFirst) {
    test_callback_t outer = {{}, 1};
    // Pushed before the handler, so it lies outside the part of the chain that the jump abandons.
    nlr_push_jump_callback(&outer.node, record_callback);
    int marker;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        push_callback_then_raise(&marker);
        FAIL() << "nlr_jump returned";
    }
    EXPECT_EQ(nlr.ret_val, &marker);
    ASSERT_EQ(n_ran, 2);
    EXPECT_EQ(ran[0], 3);
    EXPECT_EQ(ran[1], 2);
    EXPECT_EQ(qn_state_ctx.thread.nlr_jump_callback_top, &outer.node);
    EXPECT_EQ(qn_state_ctx.thread.nlr_top, nullptr);

    // With false the callback is unlinked without running; with true, below, it is unlinked and
    // run.
    nlr_pop_jump_callback(false);
    EXPECT_EQ(n_ran, 2);
    EXPECT_EQ(qn_state_ctx.thread.nlr_jump_callback_top, nullptr);
    nlr_push_jump_callback(&outer.node, record_callback);
    nlr_pop_jump_callback(true);
    EXPECT_EQ(n_ran, 3);
    EXPECT_EQ(ran[2], 1);
}

TEST_F(NlrTest, InnerHandlerCatchesAndTheOuterStaysInPlace) {
    int first, second;
    // Volatile because it changes after nlr_push has saved the registers and is read after a jump
    // back.
    volatile int stage = 0;
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            nlr_jump(&first);
        } else {
            EXPECT_EQ(inner.ret_val, &first);
            // The jump has already unlinked inner, so the catching branch must not call nlr_pop.
            EXPECT_EQ(qn_state_ctx.thread.nlr_top, &outer);
            stage = 1;
        }
        nlr_buf_t normal;
        if (nlr_push(&normal) == 0) {
            nlr_pop();  // the normal path unlinks its handler
        }
        EXPECT_EQ(qn_state_ctx.thread.nlr_top, &outer);
        nlr_jump(&second);
    } else {
        // Adding 10 to the 1 left by the inner handler gives 11, which shows that both branches
        // ran, in that order.
        stage = stage + 10;
    }
    EXPECT_EQ(stage, 11);
    EXPECT_EQ(outer.ret_val, &second);
    EXPECT_EQ(qn_state_ctx.thread.nlr_top, nullptr);
}

TEST_F(NlrTest, PystackIsAStrictStackOfEightByteChunksRestoredByAJump) {
    alignas(8) static byte region[64];
    qn_pystack_init(region, region + sizeof(region));
    byte *a = (byte *)qn_pystack_alloc(5);
    byte *b = (byte *)qn_pystack_alloc(8);
    EXPECT_EQ(a, region);
    // The 5 bytes take a whole chunk of 8, so b starts at offset 8 and 16 of the 64 bytes are in
    // use.
    EXPECT_EQ(b, region + 8);

    qn_obj_t exc = catch_raise([] {
        qn_pystack_alloc(24);   // freed again by the jump
        qn_pystack_alloc(100);  // does not fit
    });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_RuntimeError));
    EXPECT_EQ(exc_message(exc), "pystack exhausted");
    EXPECT_EQ(qn_state_ctx.thread.pystack_cur, region + 16);

    // Rounding SIZE_MAX - 3 up to a multiple of 8 would wrap to 0 and look like a request that
    // fits.
    EXPECT_NE(catch_raise([] { qn_pystack_alloc(SIZE_MAX - 3); }), QN_NULL_OBJ);  // no wrap-around
    EXPECT_EQ(qn_pystack_alloc(48), region + 16);  // exactly fills the region
    EXPECT_NE(catch_raise([] { qn_pystack_alloc(1); }), QN_NULL_OBJ);
    // Blocks are freed in reverse order, because freeing one moves the top back to its start.
    qn_pystack_free(b);
    EXPECT_EQ(qn_state_ctx.thread.pystack_cur, region + 8);
    qn_pystack_free(a);
    EXPECT_EQ(qn_state_ctx.thread.pystack_cur, region);
    qn_state_ctx.thread.pystack_start = nullptr;
}

static int depth_reached;

// No inlining, and a volatile write after the recursive call, keep a real frame of at least 128
// bytes for each level.
__attribute__((noinline)) static void recurse(int depth) {
    volatile char frame[128];
    frame[0] = (char)depth;
    qn_cstack_check();
    // Set after the check, so it holds the deepest level that passed.
    depth_reached = depth;
    if (depth < 1000000) {
        recurse(depth + 1);
    }
    frame[1] = frame[0];
}

TEST_F(NlrTest, DeepRecursionEndsInRuntimeErrorAtTheStackLimit) {
    qn_stack_ctrl_init();
    EXPECT_LT(qn_stack_usage(), 1024u);
    qn_stack_set_limit(16 * 1024);
    depth_reached = 0;
    qn_obj_t exc = catch_raise([] { recurse(1); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_RuntimeError));
    EXPECT_EQ(exc_message(exc), "maximum recursion depth exceeded");
    EXPECT_GT(depth_reached, 10);
    // 16384 / 128 = 128 levels is the ceiling even if frames held nothing but the array.
    EXPECT_LT(depth_reached, 16 * 1024 / 128);
    EXPECT_EQ(catch_raise([] { qn_cstack_check(); }), QN_NULL_OBJ);  // back within the limit
}

using NlrDeathTest = NlrTest;

TEST_F(NlrDeathTest, JumpWithoutAHandlerResetsIntoSafeMode) {
    report_safe_mode_reason_on_reboot();
    EXPECT_DEATH(nlr_jump(nullptr), "Reason: 7");
}
