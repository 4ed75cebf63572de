// The disassembler: prints a raw code (and the raw codes defined inside it) as its prelude and one line
// per instruction: offset, source line, opcode name, operands. Relies on py/emitglue.h, py/qnprint.h.
#pragma once
#include "py/emitglue.h"
#include "py/qnprint.h"

// Names and constants are shown from the module's tables when constants is given, else as indexes.
void qn_bytecode_print(const qn_print_t *print, const qn_raw_code_t *rc, const qn_module_constants_t *constants);
// One function-data block of len bytes; returns the number of children its instructions refer to.
size_t qn_bytecode_print_fun_data(const qn_print_t *print, const byte *fun_data, size_t len,
                                  const qn_module_constants_t *constants);
