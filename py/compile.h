// The compiler's entry points: a parse tree becomes the raw code of a module (and of every function,
// class body, lambda and comprehension in it). Relies on py/parse.h and py/emitglue.h.
#pragma once
#include "py/emitglue.h"
#include "py/parse.h"

// Compiles the tree and fills cm (the caller provides cm->context with its module set). Frees the tree.
// Raises the first SyntaxError found, with a traceback entry at the offending line.
void qn_compile_to_raw_code(qn_parse_tree_t *parse_tree, qstr source_file, bool is_repl, qn_compiled_module_t *cm);

// Compiles the tree into a function object that runs the module in the current globals when called.
qn_obj_t qn_compile(qn_parse_tree_t *parse_tree, qstr source_file, bool is_repl);
