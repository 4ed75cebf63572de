// The `getpass` module: getpass() reads a line from the console without echoing it.
// Relies on the console input primitive of py/qnhal.h.
#pragma once
#include "py/obj.h"
#include "py/vstr.h"

// Reads one line from the console into line without echo: backspace edits, Enter ends it, Ctrl-C
// raises KeyboardInterrupt, Ctrl-D on an empty line raises EOFError; escape sequences are skipped.
void getpass_read_hidden_line(vstr_t *line);

extern const qn_obj_module_t qn_module_getpass;
