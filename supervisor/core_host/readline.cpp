// The core's console line for input() (py/qnhost.h): the line editor.
#include "py/qnhost.h"
#include "shared/readline/readline.h"

static_assert(QN_HOST_LINE_CTRL_C == CHAR_CTRL_C && QN_HOST_LINE_CTRL_D == CHAR_CTRL_D, "line editor's results");

int qn_host_readline(vstr_t *line, const char *prompt) {
    return readline(line, prompt);
}
