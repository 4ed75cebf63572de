// The code runner (files, typed lines, pasted text under an exception guard) and the console prompts.
// Relies on the interpreter core, the console primitives (py/qnhal.h) and the line editor.
#pragma once
#include <stdbool.h>
#include "py/obj.h"
#include "py/qnprint.h"
#include "py/vstr.h"

typedef enum {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
} pyexec_mode_kind_t;

// Which prompt the next prompt phase runs; survives soft reboots.
extern pyexec_mode_kind_t pyexec_mode_kind;

#define PYEXEC_FORCED_EXIT (0x100)
#define PYEXEC_RELOAD (0x800)
#define PYEXEC_EXCEPTION (1)
#define PYEXEC_KEYBOARD_INTERRUPT (130)

// Execution flags of parse_compile_execute.
#define EXEC_FLAG_PRINT_EOF (1)
#define EXEC_FLAG_ALLOW_DEBUGGING (2)  // accepted, no effect
#define EXEC_FLAG_IS_REPL (4)
#define EXEC_FLAG_SOURCE_IS_VSTR (16)
#define EXEC_FLAG_SOURCE_IS_FILENAME (32)
#define EXEC_FLAG_SOURCE_IS_READER (64)
#define EXEC_FLAG_NO_INTERRUPT (128)

#define PYEXEC_FILENAME_MAX (32)

typedef struct {
    int return_code;
    qn_obj_t exception;  // null when the run ended normally
    int exception_line;  // innermost traceback entry, -1 without one
    char exception_filename[PYEXEC_FILENAME_MAX + 1];
} pyexec_result_t;

// source is a vstr_t, a NUL-terminated file name or a qn_reader_t, as the flags say; result may be null.
// Returns 0, 1 (exception), 130 (KeyboardInterrupt), 0x100 | exit value (SystemExit) or 0x800 (reload).
int parse_compile_execute(const void *source, int input_kind, int exec_flags, pyexec_result_t *result);
int pyexec_file(const char *filename, pyexec_result_t *result);

// Run a prompt until it must return: 0 to switch prompts, else a code with 0x100 or 0x800 set.
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);

// For the prompts: appends a received byte to the text being collected. When the heap cannot take it,
// the text is dropped (giving its memory back), *failure is set to the exception and false returned.
bool pyexec_append_guarded(vstr_t *text, byte c, qn_obj_t *failure);

// A typed statement needs more lines: open brackets or triple quote, a trailing backslash, or a
// compound statement not yet ended by an empty line.
bool qn_repl_continue_with_input(const char *input);

// Tab completion of the word ending text[len - 1]: the bytes to insert from *completion, 0 for none, or -1
// after listing several candidates to print. After "import " it completes module names.
int qn_repl_autocomplete(const char *text, size_t len, const qn_print_t *print, const char **completion);
