// The raw prompt for host tools: text collected until CTRL-D, run with end-of-transmission framing,
// and raw paste with its window of flow control. Relies on the code runner and the console primitives.
#include "py/nlr.h"
#include "py/parse.h"
#include "py/qnhal.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/translate/translate.h"

#define RAW_PASTE_WINDOW (128)

typedef struct {
    bool eof;
    uint16_t window_max;
    uint16_t window_remain;
} qn_reader_stdin_t;

static void tx_byte(char c) {
    qn_hal_stdout_tx_strn(&c, 1);
}

static qn_uint_t raw_paste_readbyte(void *data) {
    qn_reader_stdin_t *reader = (qn_reader_stdin_t *)data;
    if (reader->eof) {
        return QN_READER_EOF;
    }
    int c = qn_hal_stdin_rx_chr();
    if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
        reader->eof = true;
        tx_byte(CHAR_CTRL_D);
        if (c == CHAR_CTRL_C) {
            qn_obj_t kbd = QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_kbd_exception);
            qn_obj_exception_clear_traceback(kbd);
            nlr_jump(QN_OBJ_TO_PTR(kbd));
        }
        return QN_READER_EOF;
    }
    if (--reader->window_remain == 0) {
        tx_byte('\x01');  // the host may send another window's worth
        reader->window_remain = reader->window_max;
    }
    return (qn_uint_t)c;
}

// Ends the transfer early: tells the host, then drains what it still sends up to its end mark.
static void raw_paste_close(void *data) {
    qn_reader_stdin_t *reader = (qn_reader_stdin_t *)data;
    if (reader->eof) {
        return;
    }
    reader->eof = true;
    tx_byte(CHAR_CTRL_D);
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
            return;
        }
    }
}

static int raw_paste(void) {
    static const char accept[] = {'R', '\x01', (char)(RAW_PASTE_WINDOW & 0xff), (char)(RAW_PASTE_WINDOW >> 8), '\x01'};
    qn_hal_stdout_tx_strn(accept, sizeof accept);
    qn_reader_stdin_t state = {false, RAW_PASTE_WINDOW, RAW_PASTE_WINDOW};
    qn_reader_t reader = {&state, raw_paste_readbyte, raw_paste_close};
    return parse_compile_execute(&reader, QN_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_READER | EXEC_FLAG_PRINT_EOF, nullptr);
}

// One raw-prompt session; returns at CTRL-B (0) or with a soft-reboot or reload code.
static int raw_repl_session(vstr_t *line) {
restart:
    serial_write_compressed(QN_ERROR_TEXT("raw REPL; CTRL-B to exit\r\n"));
    vstr_reset(line);
    qn_hal_stdout_tx_str(">");
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_A) {
            if (vstr_len(line) == 2 && vstr_str(line)[0] == CHAR_CTRL_E) {
                int ret;
                if (vstr_str(line)[1] != 'A') {
                    qn_hal_stdout_tx_strn("R\x00", 2);
                } else if ((ret = raw_paste()) & PYEXEC_FORCED_EXIT) {
                    return ret;
                }
                vstr_reset(line);
                qn_hal_stdout_tx_str(">");
                continue;
            }
            goto restart;
        } else if (c == CHAR_CTRL_B) {
            qn_hal_stdout_tx_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
            return 0;
        } else if (c == CHAR_CTRL_C) {
            vstr_reset(line);
        } else if (c == CHAR_CTRL_D) {
            qn_hal_stdout_tx_str("OK");
            if (vstr_len(line) == 0) {
                qn_hal_stdout_tx_str("\r\n");
                return PYEXEC_FORCED_EXIT;
            }
            int ret = parse_compile_execute(line, QN_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_VSTR | EXEC_FLAG_PRINT_EOF, nullptr);
            if (ret & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) {
                return ret;
            }
            vstr_reset(line);
            qn_hal_stdout_tx_str(">");
        } else {
            vstr_add_byte(line, (byte)c);
        }
    }
}

int pyexec_raw_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    // A pending exception raised while waiting for input has no program to stop: start the prompt over.
    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            int ret = raw_repl_session(&line);
            nlr_pop();
            return ret;
        }
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    }
}
