// The text of the last program's uncaught exception, kept on the outer heap across teardowns and runs.
#pragma once

// The NUL-terminated text, or null.
const char *supervisor_prev_traceback(void);
// Takes ownership of text (a port_malloc block, or null), freeing the previous one.
void supervisor_set_prev_traceback(char *text);
