// The `getpass` module: getpass(prompt='Password: ', stream=None) shows the prompt and reads a line
// typed at the console without echoing it. Relies on qn_hal_stdin_rx_chr, the console input the
// prompt and the line editor read from, and on py/argcheck.h.
#include "shared-bindings/getpass/__init__.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/qnhal.h"
#include "py/runtime.h"

#define CHAR_CTRL_C (3)
#define CHAR_CTRL_D (4)
#define CHAR_BACKSPACE (8)
#define CHAR_ESCAPE (27)
#define CHAR_DELETE (127)

// Drops the rest of an escape sequence (cursor keys and the like), whose bytes are not part of the text.
static void skip_escape_sequence(void) {
    int c = qn_hal_stdin_rx_chr();
    if (c != '[' && c != 'O') {
        return;
    }
    do {
        c = qn_hal_stdin_rx_chr();
    } while (c < 0x40 || c > 0x7e);
}

// Removes the last character, with all of its UTF-8 continuation bytes.
static void erase_last_char(vstr_t *line) {
    while (line->len > 0) {
        byte b = (byte)line->buf[--line->len];
        if ((b & 0xc0) != 0x80) {
            break;
        }
    }
}

void getpass_read_hidden_line(vstr_t *line) {
    for (;;) {
        int c = qn_hal_stdin_rx_chr();
        switch (c) {
            case '\r':
            case '\n':
                return;
            case CHAR_CTRL_C:
                qn_raise_msg(&qn_type_KeyboardInterrupt, nullptr);
            case CHAR_CTRL_D:
                if (line->len == 0) {
                    qn_raise_msg(&qn_type_EOFError, nullptr);
                }
                break;
            case CHAR_BACKSPACE:
            case CHAR_DELETE:
                erase_last_char(line);
                break;
            case CHAR_ESCAPE:
                skip_escape_sequence();
                break;
            default:
                if (c >= 0x20) {
                    vstr_add_byte(line, (byte)c);
                }
                break;
        }
    }
}

enum { ARG_prompt, ARG_stream };
static const qn_arg_t getpass_args[] = {
    {QN_QSTR_prompt, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_stream, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

static qn_obj_t getpass_getpass(size_t n_args, const qn_obj_t *pos, qn_map_t *kw_args) {
    qn_arg_val_t vals[QN_ARRAY_SIZE(getpass_args)];
    qn_arg_parse_all(n_args, pos, kw_args, QN_ARRAY_SIZE(getpass_args), getpass_args, vals);
    qn_obj_t args[2] = {vals[ARG_prompt].u_obj, vals[ARG_stream].u_obj};
    qn_print_t stream_print;
    const qn_print_t *print = &qn_plat_print;
    if (args[1] != QN_OBJ_NULL && args[1] != qn_const_none) {
        qn_print_init_for_object(&stream_print, args[1]);
        print = &stream_print;
    }
    if (args[0] == QN_OBJ_NULL) {
        qn_print_str(print, "Password: ");
    } else {
        qn_obj_print_helper(print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    getpass_read_hidden_line(&line);
    qn_print_str(print, "\n");  // the Enter that ended the line was not echoed either
    return qn_obj_new_str_from_vstr(&line);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

static const qn_rom_map_elem_t getpass_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_getpass)},
    {QN_ROM_QSTR(QN_QSTR_getpass), QN_ROM_PTR(&getpass_getpass_obj)},
};
QN_DEFINE_MODULE(qn_module_getpass, getpass_module_globals_table);
