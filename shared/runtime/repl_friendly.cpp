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

// readline under a guard: an exception raised while waiting (a pending one scheduled by background
// work) is shown and the text typed so far counts as a finished line.
static int readline_guarded(vstr_t *line, const char *prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int ret = readline(line, prompt);
        nlr_pop();
        return ret;
    }
    qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    qn_hal_stdout_tx_str("\r\n");
    qn_obj_print_exception(&qn_plat_print, QN_OBJ_FROM_PTR(nlr.ret_val));
    return 0;
}

// Collects raw bytes until CTRL-D (true: run them) or CTRL-C (false: cancel).
static bool read_paste(vstr_t *line) {
    serial_write_compressed(QN_ERROR_TEXT("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "));
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
            qn_hal_stdout_tx_str("\r\n");
            return c == CHAR_CTRL_D;
        }
        vstr_add_byte(line, (byte)c);
        if (c == '\r') {
            qn_hal_stdout_tx_str("\r\n=== ");
        } else {
            char echo = (char)c;
            qn_hal_stdout_tx_strn(&echo, 1);
        }
    }
}

// Paste mode, guarded like readline; false when cancelled or interrupted.
static bool read_paste_guarded(vstr_t *line) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        bool run = read_paste(line);
        nlr_pop();
        return run;
    }
    qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    qn_hal_stdout_tx_str("\r\n");
    qn_obj_print_exception(&qn_plat_print, QN_OBJ_FROM_PTR(nlr.ret_val));
    return false;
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

int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    print_banner();
    for (;;) {
        if (gc_is_locked()) {
            qn_state_ctx.thread.gc_lock_depth = 0;  // a program may have left it locked
        }
        vstr_reset(&line);
        int ret = readline_guarded(&line, ">>> ");
        int input_kind = QN_PARSE_SINGLE_INPUT;
        switch (ret) {
            case CHAR_CTRL_A:
                qn_hal_stdout_tx_str("\r\n");
                pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
                return 0;
            case CHAR_CTRL_B:
                qn_hal_stdout_tx_str("\r\n");
                print_banner();
                continue;
            case CHAR_CTRL_C:
                qn_hal_stdout_tx_str("\r\n");
                continue;
            case CHAR_CTRL_D:
                qn_hal_stdout_tx_str("\r\n");
                return PYEXEC_FORCED_EXIT;
            case CHAR_CTRL_E:
                if (!read_paste_guarded(&line)) {
                    continue;
                }
                input_kind = QN_PARSE_FILE_INPUT;
                break;
            default:
                if (vstr_len(&line) == 0 || !read_continuation(&line)) {
                    continue;
                }
                break;
        }
        ret = parse_compile_execute(&line, input_kind, repl_exec_flags, nullptr);
        if (ret & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) {
            return ret;
        }
    }
}
