// The loader of compiled-bytecode files (.qnb): reads the interned-string table, the constant objects and
// the raw code tree of one module, verifying every function before any of it can run. Relies on
// py/emitglue.h and py/reader.h; the format is in py/qnb_format.h.
#pragma once
#include "py/emitglue.h"
#include "py/reader.h"

// Reads one file of size bytes from the reader into cm: fills cm->context->constants and sets cm->rc.
// The reader is closed in every case. A malformed file raises ValueError (and nothing of it is used).
void qn_raw_code_load(qn_reader_t *reader, size_t size, qn_compiled_module_t *cm);
// The same over len bytes in memory, which the caller keeps.
void qn_raw_code_load_mem(const byte *buf, size_t len, qn_compiled_module_t *cm);
// The same over the file named by filename (through the VFS).
void qn_raw_code_load_file(qstr filename, qn_compiled_module_t *cm);
