// The console line editor: cursor movement, escape sequences, UTF-8 characters, eight lines of
// history, auto-indent and tab completion over a completion provider. Relies on the console primitives.
#pragma once
#include <stddef.h>
#include "py/qnprint.h"
#include "py/vstr.h"

#define CHAR_CTRL_A (1)
#define CHAR_CTRL_B (2)
#define CHAR_CTRL_C (3)
#define CHAR_CTRL_D (4)
#define CHAR_CTRL_E (5)

// Completes the word ending text[len - 1]: > 0 bytes to insert (from *completion), 0 nothing,
// -1 after printing the candidates to print (the editor then shows the prompt and line again).
typedef int (*readline_completer_t)(const char *text, size_t len, const qn_print_t *print, const char **completion);
// The prompt's completion (qn_repl_autocomplete) unless replaced; with none, a tab that would complete
// does nothing.
void readline_set_completer(readline_completer_t completer);

// Clears the history (every new interpreter).
void readline_init0(void);
// Starts editing: line may already hold earlier lines of the statement, which stay untouched.
void readline_init(vstr_t *line, const char *prompt);
// Feeds one received byte: -1 to keep feeding, 0 when a line end was typed, or the control code
// 1 to 5 typed on an empty line (3 also on a non-empty one).
int readline_process_char(int c);
// Edits one line from the console; the result as for readline_process_char.
int readline(vstr_t *line, const char *prompt);
// Newest first; an empty line or a repeat of the newest is not kept; copies live on the Python heap.
void readline_push_history(const char *line);
