// The scheduler context of _asyncio across interpreter runs: set by Task(coro, globals), a collector
// root while the run lasts, and gone with the run's heap, so the next run cannot reach a freed dict.
#include "main/main.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "supervisor/port_heap.h"
#include "tests/support/interp_fixture.h"

extern void *supervisor_stack_top;

namespace {

void exec(const char *src) {
    qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
    qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, &qn_state_ctx.vm.dict_main, &qn_state_ctx.vm.dict_main);
}

std::string raised_by(const char *src) {
    return raised(catch_raise([&] { exec(src); }));
}

const char *const SET_CONTEXT =
    "import _asyncio\n"
    "_asyncio.Task(None, {'cur_task': None, '_task_queue': _asyncio.TaskQueue(), 'CancelledError': KeyError})\n";
const char *const CANCEL_WITHOUT_CONTEXT = "import _asyncio\n_asyncio.Task(None).cancel()\n";

// Two board runs through the run loop's own start and teardown.
TEST(AsyncioContext, ARunDoesNotSeeThePreviousRunsContext) {
    port_heap_init();
    supervisor_stack_top = __libc_stack_end;
    start_qn(SAFE_MODE_NONE);
    EXPECT_EQ(raised_by(SET_CONTEXT), "");
    EXPECT_NE(qn_state_ctx.vm.qn_asyncio_context, nullptr);
    EXPECT_EQ(raised_by("import _asyncio\nprint(_asyncio.Task(None).cancel())"), "");
    stop_qn();
    EXPECT_EQ(qn_state_ctx.vm.qn_asyncio_context, nullptr);

    start_qn(SAFE_MODE_NONE);
    EXPECT_EQ(raised_by(CANCEL_WITHOUT_CONTEXT), "KeyError: cur_task");
    EXPECT_EQ(raised_by("import _asyncio\nt = _asyncio.Task(None)\nt.__await__()\nnext(t)"), "KeyError: cur_task");
    stop_qn();
}

class AsyncioDeinitTest : public InterpreterTest<32 * 1024> {};

TEST_F(AsyncioDeinitTest, DeinitDropsTheContext) {
    exec(SET_CONTEXT);
    ASSERT_NE(qn_state_ctx.vm.qn_asyncio_context, nullptr);
    qn_deinit();
    EXPECT_EQ(qn_state_ctx.vm.qn_asyncio_context, nullptr);
    EXPECT_EQ(raised_by(CANCEL_WITHOUT_CONTEXT), "KeyError: cur_task");
}

}  // namespace
