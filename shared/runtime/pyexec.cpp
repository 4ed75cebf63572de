// The code runner: source to lexer, parse, compile, call under an exception guard, mapped to a return code
// with the traceback printed. Relies on the interpreter core and the console output (py/qnhal.h).
#include "shared/runtime/pyexec.h"
#include <string.h>
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qnhal.h"
#include "py/qnprint.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

static const char end_of_transmission[] = "\x04";

static qn_lexer_t *lexer_for(const void *source, int exec_flags) {
    if (exec_flags & EXEC_FLAG_SOURCE_IS_VSTR) {
        const vstr_t *text = (const vstr_t *)source;
        return qn_lexer_new_from_str_len(QN_QSTR__lt_stdin_gt_, text->buf, text->len, 0);
    }
    if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
        return qn_lexer_new(QN_QSTR__lt_stdin_gt_, *(const qn_reader_t *)source);
    }
    return qn_lexer_new_from_file(qstr_from_str((const char *)source));
}

// SystemExit's value as an exit code: None is 0, an integer its low bits, anything else is printed and is 1
// (a value whose str() raises is not shown).
static int system_exit_value(qn_obj_t exc) {
    qn_obj_t value = qn_obj_exception_get_value(exc);
    if (value == qn_const_none) {
        return 0;
    }
    if (qn_obj_is_int(value)) {
        return (int)qn_obj_get_int_truncated(value);
    }
    vstr_t text;
    if (qn_obj_print_to_vstr_protected(&text, value, PRINT_STR) == QN_OBJ_NULL) {
        qn_hal_stdout_tx_strn_cooked(text.buf, text.len);
        qn_hal_stdout_tx_strn_cooked("\n", 1);
        vstr_clear(&text);
    }
    return 1;
}

static int code_for_exception(qn_obj_t exc) {
    if (qn_obj_exception_match(exc, &qn_type_SystemExit)) {
        // Only the exit value's low byte reaches the run loop; the forced-exit bit must stay visible.
        return PYEXEC_FORCED_EXIT | (system_exit_value(exc) & 0xff);
    }
    if (exc == QN_OBJ_FROM_PTR(&qn_state_ctx.vm.qn_reload_exception)) {
        return PYEXEC_RELOAD;
    }
    qn_obj_print_exception(&qn_plat_print, exc);
    return qn_obj_exception_match(exc, &qn_type_KeyboardInterrupt) ? PYEXEC_KEYBOARD_INTERRUPT : PYEXEC_EXCEPTION;
}

static void record_location(pyexec_result_t *result, qn_obj_t exc) {
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (!qn_obj_is_exception_instance(exc)) {
        return;
    }
    size_t n, *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    if (n >= 3) {
        // Entries are (file, line, block), innermost first.
        result->exception_line = (int)values[1];
        const char *file = qstr_str((qstr)values[0]);
        strncpy(result->exception_filename, file, PYEXEC_FILENAME_MAX);
        result->exception_filename[PYEXEC_FILENAME_MAX] = '\0';
    }
}

int parse_compile_execute(const void *source, int input_kind, int exec_flags, pyexec_result_t *result) {
    int ret;
    qn_obj_t exc;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_lexer_t *lex = lexer_for(source, exec_flags);
        qstr source_name = lex->source_name;
        if (input_kind == QN_PARSE_FILE_INPUT) {
            qn_store_global(QN_QSTR___file__, QN_OBJ_NEW_QSTR(source_name));
        }
        qn_parse_tree_t tree = qn_parse(lex, (qn_parse_input_kind_t)input_kind);
        qn_obj_t module_fun = qn_compile(&tree, source_name, exec_flags & EXEC_FLAG_IS_REPL);
        if (input_kind == QN_PARSE_FILE_INPUT) {
            gc_collect();  // the parse tree and compiler state are garbage now; start the program clean
        }
        if (!(exec_flags & EXEC_FLAG_NO_INTERRUPT)) {
            qn_hal_set_interrupt_char(CHAR_CTRL_C);
        }
        qn_call_function_0(module_fun);
        qn_hal_set_interrupt_char(-1);
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        nlr_pop();
        if (exec_flags & EXEC_FLAG_PRINT_EOF) {
            qn_hal_stdout_tx_strn(end_of_transmission, 1);
        }
        ret = 0;
        exc = QN_OBJ_NULL;
    } else {
        exc = QN_OBJ_FROM_PTR(nlr.ret_val);
        qn_hal_set_interrupt_char(-1);
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        if (exec_flags & EXEC_FLAG_SOURCE_IS_READER) {
            const qn_reader_t *reader = (const qn_reader_t *)source;
            reader->close(reader->data);
        }
        if (exec_flags & EXEC_FLAG_PRINT_EOF) {
            qn_hal_stdout_tx_strn(end_of_transmission, 1);
        }
        ret = code_for_exception(exc);
    }
    if (result != nullptr) {
        result->return_code = ret;
        if (ret != 0) {
            record_location(result, exc);
        }
    }
    if (exec_flags & EXEC_FLAG_PRINT_EOF) {
        qn_hal_stdout_tx_strn(end_of_transmission, 1);
    }
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, QN_PARSE_FILE_INPUT, EXEC_FLAG_SOURCE_IS_FILENAME, result);
}

bool pyexec_append_guarded(vstr_t *text, byte c, qn_obj_t *failure) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vstr_add_byte(text, c);
        nlr_pop();
        return true;
    }
    *failure = QN_OBJ_FROM_PTR(nlr.ret_val);
    vstr_clear(text);
    vstr_init(text, 16);  // what was freed leaves room for this; the prompts always have a buffer
    return false;
}
