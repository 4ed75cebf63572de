// Message texts on the console: the core's compressed texts (py/qntext.h) and printing one of them.
#pragma once
#include "py/qntext.h"

// Prints a message on the console (through the interpreter's standard output, format "%S").
void serial_write_compressed(qn_rom_error_text_t text);
