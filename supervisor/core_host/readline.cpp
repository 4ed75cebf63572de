// The core's console line for input() (py/qnhost.h): the line editor.
#include "py/qnhost.h"
#include "shared/readline/readline.h"

int qn_host_readline(vstr_t *line, const char *prompt) {
    return readline(line, prompt);
}
