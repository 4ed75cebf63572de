// Starting and stopping one interpreter over memory its host provides. The board's run loop, the runner
// tool, the fuzzers, the compile and parse drivers and the test fixtures all come up and go down this way;
// they differ only in the memory they hand over and how much of the interpreter they need.
#pragma once
#include "py/qnconfig.h"

// How much of an interpreter a host brings up.
typedef enum {
    QN_INTERP_HEAP,  // the collected heap only
    QN_INTERP_QSTR,  // the heap and the interned strings (enough for the lexer and the settings reader)
    QN_INTERP_FULL,  // everything Python code needs: the state record, sys.modules, __main__, sys.path ['']
} qn_interp_parts_t;

// The memory of one interpreter. On the board the heap's first area (KORVY_HEAP_START_SIZE, default
// KORVY_HEAP_START_SIZE_DEFAULT) and the Python frame stack (KORVY_PYSTACK_SIZE, default
// KORVY_PYSTACK_SIZE_DEFAULT) come from the outer heap at the sizes settings.toml asks for; tools and
// tests pass static buffers of the sizes they need.
typedef struct _qn_interp_config_t {
    qn_interp_parts_t parts;
    // Start from an all-zero state record. The board does not: its mount table, working directory and
    // line-editor history outlive a run.
    bool clear_state;
    void *stack_top;     // the machine-stack top the recursion guard measures from
    size_t stack_limit;  // machine-stack bytes the interpreter may use below it
    void *heap;          // the heap's first area; the collector grows it by further areas as needed
    size_t heap_size;
    void *pystack;  // the Python frame stack, or null where no Python code runs
    size_t pystack_size;
} qn_interp_config_t;

void qn_interp_start(const qn_interp_config_t *config);
// Runs the finalisers of what is left on the heap, then drops the state, the interned strings and the
// heap; the memory itself goes back to the host. A heap the host already tore down is left alone.
void qn_interp_stop(void);
