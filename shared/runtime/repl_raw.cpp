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

static const char end_of_transmission[] = "\x04";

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

// The answer to CTRL-D after the text was dropped for want of memory: framed as a run that failed.
static void report_dropped_text(qn_obj_t failure) {
    qn_hal_stdout_tx_strn(end_of_transmission, 1);
    qn_obj_print_exception(&qn_plat_print, failure);
    qn_hal_stdout_tx_strn(end_of_transmission, 1);
}

// What reading one program ends in: the next program, the banner again, or the end of the session.
enum { RAW_AGAIN, RAW_RESTART, RAW_SWITCH };

// Reads one program up to CTRL-D and runs it, or acts on a control byte; at RAW_SWITCH *result holds
// what the session returns.
static int raw_program(vstr_t *line, int *result) {
    vstr_reset(line);
    // Set when the heap could not take the text: the rest of it is read and dropped up to CTRL-D.
    qn_obj_t failure = QN_OBJ_NULL;
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_A) {
            if (failure == QN_OBJ_NULL && vstr_len(line) == 2 && vstr_str(line)[0] == CHAR_CTRL_E) {
                int ret;
                if (vstr_str(line)[1] != 'A') {
                    qn_hal_stdout_tx_strn("R\x00", 2);
                } else if ((ret = raw_paste()) & PYEXEC_FORCED_EXIT) {
                    *result = ret;
                    return RAW_SWITCH;
                }
                qn_hal_stdout_tx_str(">");
                return RAW_AGAIN;
            }
            return RAW_RESTART;
        } else if (c == CHAR_CTRL_B) {
            qn_hal_stdout_tx_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
            *result = 0;
            return RAW_SWITCH;
        } else if (c == CHAR_CTRL_C) {
            vstr_reset(line);
            failure = QN_OBJ_NULL;
        } else if (c == CHAR_CTRL_D) {
            qn_hal_stdout_tx_str("OK");
            if (failure != QN_OBJ_NULL) {
                report_dropped_text(failure);
            } else if (vstr_len(line) == 0) {
                qn_hal_stdout_tx_str("\r\n");
                *result = PYEXEC_FORCED_EXIT;
                return RAW_SWITCH;
            } else {
                int ret = parse_compile_execute(line, QN_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_VSTR | EXEC_FLAG_PRINT_EOF, nullptr);
                if (ret & (PYEXEC_FORCED_EXIT | PYEXEC_RELOAD)) {
                    *result = ret;
                    return RAW_SWITCH;
                }
            }
            qn_hal_stdout_tx_str(">");
            return RAW_AGAIN;
        } else if (failure == QN_OBJ_NULL) {
            pyexec_append_guarded(line, (byte)c, &failure);
        }
    }
}

// One raw-prompt session; returns at CTRL-B (0) or with a soft-reboot or reload code.
static int raw_repl_session(vstr_t *line) {
    for (;;) {
        serial_write_compressed(QN_ERROR_TEXT("raw REPL; CTRL-B to exit\r\n"));
        qn_hal_stdout_tx_str(">");
        int result = 0;
        int next;
        while ((next = raw_program(line, &result)) == RAW_AGAIN) {
        }
        if (next == RAW_SWITCH) {
            return result;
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
