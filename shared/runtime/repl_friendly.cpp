// The friendly prompt: ">>> " with continuation lines, the control keys of an empty line and paste
// mode. Relies on the code runner, the line editor and the console primitives.
#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/parse.h"
#include "py/qnhal.h"
#include "py/qnprint.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "shared/runtime/version.h"
#include "supervisor/shared/translate/translate.h"

static const int repl_exec_flags = EXEC_FLAG_SOURCE_IS_VSTR | EXEC_FLAG_IS_REPL | EXEC_FLAG_ALLOW_DEBUGGING;

static void print_banner(void) {
    qn_hal_stdout_tx_str("\r\n" KORVANE_VERSION_BANNER "\r\n");
}

// Shows an exception that ended reading or collecting a statement.
static void report(qn_obj_t exc) {
    qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    qn_hal_stdout_tx_str("\r\n");
    qn_obj_print_exception(&qn_plat_print, exc);
}

// readline under a guard: an exception raised while waiting (a pending one scheduled by background
// work) is shown and the text typed so far counts as a finished line.
static int readline_guarded(vstr_t *line, const char *prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int ret = readline(line, prompt);
        nlr_pop();
        return ret;
    }
    report(QN_OBJ_FROM_PTR(nlr.ret_val));
    return 0;
}

// Collects raw bytes until CTRL-D (true: run them) or CTRL-C (false: cancel). Text the heap cannot
// hold is dropped, the rest of the paste still read to its end, and the failure then shown.
static bool read_paste(vstr_t *line) {
    serial_write_compressed(QN_ERROR_TEXT("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "));
    qn_obj_t failure = QN_OBJ_NULL;
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
            qn_hal_stdout_tx_str("\r\n");
            if (failure != QN_OBJ_NULL) {
                qn_obj_print_exception(&qn_plat_print, failure);
                return false;
            }
            return c == CHAR_CTRL_D;
        }
        if (failure == QN_OBJ_NULL) {
            pyexec_append_guarded(line, (byte)c, &failure);
        }
        if (c == '\r') {
            qn_hal_stdout_tx_str("\r\n=== ");
        } else {
            char echo = (char)c;
            qn_hal_stdout_tx_strn(&echo, 1);
        }
    }
}

// Continuation lines until the statement is complete; false when CTRL-C cancelled it.
static bool read_continuation(vstr_t *line) {
    while (qn_repl_continue_with_input(vstr_null_terminated_str(line))) {
        vstr_add_byte(line, '\n');
        int ret = readline_guarded(line, "... ");
        if (ret == CHAR_CTRL_C) {
            qn_hal_stdout_tx_str("\r\n");
            return false;
        }
        if (ret == CHAR_CTRL_D) {
            break;
        }
    }
    return true;
}

// One prompt: a statement read and run, or a control key's action. -1 to go on, else the prompt's result.
static int friendly_statement(vstr_t *line) {
    if (gc_is_locked()) {
        qn_state_ctx.thread.gc_lock_depth = 0;  // a program may have left it locked
    }
    vstr_reset(line);
    int ret = readline_guarded(line, ">>> ");
    int input_kind = QN_PARSE_SINGLE_INPUT;
    switch (ret) {
        case CHAR_CTRL_A:
            qn_hal_stdout_tx_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        case CHAR_CTRL_B:
            qn_hal_stdout_tx_str("\r\n");
            print_banner();
            return -1;
        case CHAR_CTRL_C:
            qn_hal_stdout_tx_str("\r\n");
            return -1;
        case CHAR_CTRL_D:
            qn_hal_stdout_tx_str("\r\n");
            return PYEXEC_FORCED_EXIT;
        case CHAR_CTRL_E:
            if (!read_paste(line)) {
                return -1;
            }
            input_kind = QN_PARSE_FILE_INPUT;
            break;
        default:
            if (vstr_len(line) == 0 || !read_continuation(line)) {
                return -1;
            }
            break;
    }
    ret = parse_compile_execute(line, input_kind, repl_exec_flags, nullptr);
    return ret & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD) ? ret : -1;
}

int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    print_banner();
    for (;;) {
        int ret = -1;
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            ret = friendly_statement(&line);
            nlr_pop();
        } else {
            report(QN_OBJ_FROM_PTR(nlr.ret_val));  // say, no memory for a continuation line: the statement is dropped
        }
        if (ret >= 0) {
            return ret;
        }
    }
}
