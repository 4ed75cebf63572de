// Byte readers: the lexer and the compiled-bytecode loader read their input one byte at a time
// through qn_reader_t, over source held in memory or a file. Relies on the collected heap (py/misc.h).
#pragma once
#include "py/qnconfig.h"
#include "py/qstr.h"

// Returned by readbyte when the input is exhausted; every later call returns it again.
#define QN_READER_EOF ((qn_uint_t)(-1))

typedef struct _qn_reader_t {
    void *data;                          // the reader's own state
    qn_uint_t (*readbyte)(void *data);   // the next byte (0-255) or QN_READER_EOF
    void (*close)(void *data);           // releases the source and the state
} qn_reader_t;

// A reader over len bytes at buf. free_len: 0 when the caller keeps the buffer, QN_READER_EOF
// (all ones) when it is read-only data, otherwise the buffer is a heap block that close frees.
void qn_reader_new_mem(qn_reader_t *reader, const byte *buf, size_t len, size_t free_len);

// A reader over the file named by filename; raises OSError when the file cannot be opened.
// Provided by the file layer the firmware is built with.
void qn_reader_new_file(qn_reader_t *reader, qstr filename);
