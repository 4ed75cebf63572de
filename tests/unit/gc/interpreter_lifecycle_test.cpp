// Starting and stopping an interpreter: what the stop releases (finalisers run while the state still
// holds), what a start keeps for the board (its state record, unless the host asks for a clean one), and a
// stop after the host already tore the heap down.
#include <string.h>
#include "py/interpreter.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

namespace {

alignas(16) byte heap[32 * 1024];
alignas(16) byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];
int notes;

qn_obj_t note(qn_obj_t arg) {
    notes += QN_OBJ_SMALL_INT_VALUE(arg);
    return qn_const_none;
}
QN_DEFINE_CONST_FUN_OBJ_1(note_obj, note);

qn_interp_config_t config(bool clear_state) {
    return {.parts = QN_INTERP_FULL, .clear_state = clear_state,
            .stack_top = __libc_stack_end, .stack_limit = KORVY_STACK_SIZE,
            .heap = heap, .heap_size = sizeof(heap),
            .pystack = pystack, .pystack_size = sizeof(pystack)};
}

void exec(const char *src) {
    qn_obj_dict_store(QN_OBJ_FROM_PTR(&qn_state_ctx.vm.dict_main), QN_OBJ_NEW_QSTR(qstr_from_str("note")),
                      QN_OBJ_FROM_PTR(&note_obj));
    qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
    qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, &qn_state_ctx.vm.dict_main, &qn_state_ctx.vm.dict_main);
}

}  // namespace

TEST(InterpreterLifecycle, StopRunsTheFinalisersOfWhatIsLeft) {
    qn_interp_config_t c = config(true);
    qn_interp_start(&c);
    notes = 0;
    EXPECT_RAISES("", exec("class Pin:\n    def __del__(self):\n        note(1)\nkept = [Pin(), Pin()]\n"));
    qn_interp_stop();
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(qn_state_ctx.mem.gc_last_free_area, nullptr);
}

TEST(InterpreterLifecycle, TheBoardsStateOutlivesARunUnlessCleared) {
    qn_interp_config_t c = config(true);
    qn_interp_start(&c);
    qn_interp_stop();
    // What the run loop keeps between runs: the mount table of the filesystems it mounted itself.
    struct _qn_vfs_mount_t *mounts = (struct _qn_vfs_mount_t *)&notes;
    qn_state_ctx.vm.vfs_mount_table = mounts;
    c = config(false);
    qn_interp_start(&c);
    EXPECT_EQ(qn_state_ctx.vm.vfs_mount_table, mounts);
    qn_interp_stop();
    c = config(true);
    qn_interp_start(&c);
    EXPECT_EQ(qn_state_ctx.vm.vfs_mount_table, nullptr);
    // A host that tore the heap down itself can still stop.
    gc_deinit();
    qn_interp_stop();
    EXPECT_EQ(qn_state_ctx.mem.gc_last_free_area, nullptr);
}
